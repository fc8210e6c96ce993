// Vellum32 as the mail client meets it: the value the manager writes names the library, exchext-host loads it
// from the system folder and plays the client, and the client program it starts is a stand-in that records
// its arguments.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "manager/OutlookRegistration.h"
#include "outlookext/tests/VellumTestSupport.h"
#include "platform/ExchangeExtension.h"
#include "platform/Registry.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::LogLines;

// Tests the built library from outside, mostly through exchext-host, which runs as a separate
// process and reads its commands from a file. SetUp builds the environment both sides share: a
// system folder with the library, the registered extension value and a shell script in place of
// the client. Results come back through the host's exit status and output, the log, and the
// arguments file the script writes. The last two tests do without the host and look at the library
// file itself.
const std::string kMarker = kTesserMarkerAddress;

class VellumPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Redirects the system folder into the test's own root, where the library is then copied as
    // Vellum32.dll.
    env_.Set("TESSERMAIL_SYSTEM_DIR", (machine_.Root() / "system").string());
    fs::create_directories(machine_.Root() / "system");
    fs::copy_file(TM_VELLUM_PATH, machine_.Root() / "system/Vellum32.dll");
    // The client's installer made its extensions key; the manager adds the values to it.
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    // The key must exist before the registration below, which refuses to create it and returns
    // false when it is missing.
    machine.OpenKey(kExchangeExtensionsKey, true);
    ASSERT_TRUE(RegisterExchangeExtension());
    // A stand-in client that records its arguments, one a line.
    fs::create_directories(machine_.Root() / "client");
    // The script writes to a temporary name and renames it at the end, so whoever waits for the
    // ".args" file finds it complete.
    std::ofstream(client_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.new\"\n"
                              "mv \"$0.args.new\" \"$0.args\"\n";
    // Without the execute permission the script could not be started as a program.
    fs::permissions(client_, fs::perms::owner_all);
    testing::TVellumMachine::SetClientPath(client_);
  }

  // exchext-host with the commands on its standard input; its status, its output in output_.
  int Host(const std::string& commands, const std::vector<std::string>& args = {}) {
    const std::string input = (machine_.Root() / "commands").string();
    std::ofstream(input, std::ios::trunc) << commands;
    // The shell is there only to redirect the input. After the script text, the host's path
    // becomes $0 and the rest "$@"; exec replaces the shell, so the status is the host's own. The
    // input path travels in the environment and needs no quoting.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"$TM_HOST_INPUT\"",
                                     TM_EXCHEXT_HOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProgram(argv, output_, {"TM_HOST_INPUT=" + input});
  }

  // Has to stay the first member: client_ and output_ are initialised from its Root().
  testing::TVellumMachine machine_;
  testing::EnvScope env_;
  std::string client_ = (machine_.Root() / "client/OUTLOOK.EXE").string();
  std::string output_ = (machine_.Root() / "host.out").string();
};

TEST_F(VellumPluginTest, TheHostLoadsTheRegisteredLibraryAndEachEventDoesItsWork) {
  ASSERT_EQ(Host("new 19\n"
                 "submit to:ann@example.test bcc:" +
                 kMarker +
                 "\n"
                 "submit to:" +
                 kMarker +
                 "\n"
                 "deliver Hello\n"),
            0)
      << testing::FileText(output_);
  // The host repeats each command with its result, followed for a submission by the message's
  // folder and for a delivery by its class.
  EXPECT_EQ(testing::FileText(output_),
            "install S_OK\n"
            "new 19 -> S_OK\n"
            "submit to:ann@example.test bcc:" +
                kMarker +
                " -> S_OK Sent Items\n"
                "submit to:" +
                kMarker +
                " -> S_FALSE Outbox\n"
                "deliver Hello -> S_FALSE IPM.Note.SecureMessage\n");
  // The started client runs on its own and may finish after the host has exited, so its file is
  // waited for.
  EXPECT_TRUE(testing::WaitUntil([&] { return fs::exists(client_ + ".args"); }));
  EXPECT_EQ(LogLines(testing::FileText(client_ + ".args")),
            (std::vector<std::string>{"-c", "IPM.Note.SecureMessage"}));

  const std::vector<std::string> log = LogLines(machine_.Log());
  // The records without the header's text and time, which follows each rule.
  std::vector<std::string> steps;
  // Drops the line after each rule, since the host runs on real time. From a rule, "Outlook
  // started - ..." and "Outlook DLL initialised successfully", the first and the last remain.
  for (std::size_t i = 0; i < log.size(); ++i)
    if (i == 0 || log[i - 1] != std::string(44, '-')) steps.push_back(log[i]);
  EXPECT_EQ(steps, (std::vector<std::string>{
                       std::string(44, '-'), "Outlook DLL initialised successfully", std::string(44, '-'),
                       "Secure message initiated", std::string(44, '-'), "ann@example.test", kMarker,
                       "TesserMail recipient found", "Got message ENTRYID", "Got message parent ENTRYID",
                       "Got SentMail ENTRYID", "Message handled correctly", std::string(44, '-'), kMarker,
                       "No TesserMail recipient found in message", std::string(44, '-'),
                       "New message retrieved - manipulation successful"}))
      << machine_.Log();
}

TEST_F(VellumPluginTest, OnlyClientBuildThirteenKeepsTheExtension) {
  // The host's exit status mirrors Install: 0 when the extension is kept, 1 when it is refused.
  for (const auto& [build, status, text] : std::vector<std::tuple<std::string, int, std::string>>{
           {"13", 0, "install S_OK\n"}, {"12", 1, "install S_FALSE\n"}, {"14", 1, "install S_FALSE\n"}}) {
    EXPECT_EQ(Host("", {"--build", build}), status) << build;
    EXPECT_EQ(testing::FileText(output_), text) << build;
  }
}

TEST_F(VellumPluginTest, WithoutTheRegisteredValueTheHostLoadsNothing) {
  RemoveExchangeExtension();
  EXPECT_EQ(Host("new 19\n"), 1);
  EXPECT_EQ(testing::FileText(output_),
            "exchext-host: no value \"TesserMail Secure Message\" in the client's extensions key\n");
  // The key missing: the manager writes nothing, and nothing is loaded either.
  Registry(RootKey::HKEY_LOCAL_MACHINE).DeleteKey(kExchangeExtensionsKey);
  // Registration reports the missing key with false instead of making it, so a machine without the
  // client's key stays unchanged.
  EXPECT_FALSE(RegisterExchangeExtension());
  EXPECT_EQ(Host("new 19\n"), 1);
}

TEST_F(VellumPluginTest, FailuresReachTheUserOnTheClientsWindow) {
  // Removed after SetUp and before the host starts, so the library meets the missing path while it
  // loads its settings.
  Registry(RootKey::HKEY_LOCAL_MACHINE).DeleteKey(kOutlookAppPathKey);
  ASSERT_EQ(Host("new 19\n"
                 "fail CopyMessages MAPI_E_DECLINE_COPY\n"
                 "submit bcc:" +
                 kMarker +
                 "\n"
                 "fail SetProps E_FAIL\n"
                 "deliver x\n"),
            0)
      << testing::FileText(output_);
  // The first box comes from loading and has no "dialog" prefix, because it does not go through
  // the client's window. The later two do, and each appears before the result of its command.
  EXPECT_EQ(testing::FileText(output_),
            "TesserMail Error: Could not initiate TesserMail forms\n"
            "install S_OK\n"
            "new 19 -> S_FALSE\n"
            "fail CopyMessages MAPI_E_DECLINE_COPY -> S_OK\n"
            "dialog TesserMail Error: Cannot store submitted message to Sent Mail\n"
            "submit bcc:" +
                kMarker +
                " -> S_OK Outbox\n"
                "fail SetProps E_FAIL -> S_OK\n"
                "dialog TesserMail Error: Cannot initiate TesserMail forms for incoming message\n"
                "deliver x -> S_FALSE IPM.Note\n");
  const std::vector<std::string> log = LogLines(machine_.Log());
  for (const std::string line :
       {"ERROR - Registry open failed", "ERROR - MoveToSentMail CopyMessages failed - MAPI_E_DECLINE_COPY",
        "ERROR - ChangeMessageClass Cannot set properties MESSAGE_CLASS"})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  // No arguments file means that the client was not started, in line with the S_FALSE for "new
  // 19".
  EXPECT_FALSE(fs::exists(client_ + ".args"));
}

TEST_F(VellumPluginTest, SettingsLoadAtTheFirstEntryPointCallOncePerProcess) {
  // A copy of its own, so this process loads it afresh whatever ran before.
  const std::string library = (machine_.Root() / "Vellum32-once.dll").string();
  fs::copy_file(TM_VELLUM_PATH, library);
  // RTLD_NOW resolves all symbols here, so a missing one fails at this call and not later at first
  // use.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  // Loading runs nothing: no settings read, no log written.
  EXPECT_FALSE(fs::exists(machine_.LogPath()));
  const auto entry = reinterpret_cast<ExchEntryPointFunction>(::dlsym(handle, kExchEntryPoint));
  ASSERT_NE(entry, nullptr);
  // The client asks once per context: each call gives a new object with one reference.
  for (int context = 0; context < 3; ++context) {
    IExchExt* extension = entry();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->AddRef(), 2u);
    EXPECT_EQ(extension->Release(), 1u);
    // Back to zero in each round: the object is freed, yet the settings stay loaded for the next
    // call.
    EXPECT_EQ(extension->Release(), 0u);
  }
  const std::vector<std::string> log = LogLines(machine_.Log());
  // Three calls but one line: the settings belong to the process, not to the object created by
  // each call.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Outlook DLL initialised successfully"), 1) << machine_.Log();
  ::dlclose(handle);
}

TEST_F(VellumPluginTest, TheLibraryExportsExchEntryPointOnly) {
  // Lists the dynamic symbols the library itself defines; those it only imports are left out.
  ASSERT_EQ(testing::RunProgram({"nm", "-D", "--defined-only", TM_VELLUM_PATH}, output_), 0)
      << testing::FileText(output_);
  std::set<std::string> names;
  for (const std::string& line : LogLines(testing::FileText(output_))) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A line holds address, type and name. A name may carry a version after "@", which is cut off;
    // without one, find gives npos and the whole name is kept.
    if (fields >> address >> type >> name) names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(names, std::set<std::string>{"ExchEntryPoint"});
}

}  // namespace
}  // namespace tesser
