// ocxhost, the scripting host: its script lines, the type library it prints, what it prints for each
// call and its status; and the control driven from outside in two installations of the unattended
// set-up, from a key exchange to a decrypted message.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "activex/TesserControl.h"
#include "activex/TesserOCXLibrary.h"
#include "activex/ocxhost/ScriptLine.h"
#include "engine/CryptoCom.h"
#include "platform/SharedBlock.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/FixtureRoot.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {
namespace {

namespace fs = std::filesystem;

// Runs two tables through ParseScriptLine. A name with arguments is a call, an equals sign makes
// it a put, and a leading "copy" names a member and a target file. Accepted lines must give the
// exact kind, name and arguments; refused ones must give a reason.
TEST(ScriptLineTest, CallsPutsCopiesAndBadLines) {
  struct Good {
    std::string line;
    TScriptLine::Kind kind;
    std::string name;
    std::vector<Variant> args;
  };
  using K = TScriptLine::Kind;
  // Covers blanks around the line, an equals sign without blanks, negative numbers as 32-bit
  // integers, and the escapes for quote, backslash, carriage return and line feed.
  const Good good[] = {
      {"SendMAPI", K::Call, "SendMAPI", {}},
      {"  GetRecipient 1 -2 \"\"  ", K::Call, "GetRecipient", {Variant(std::int32_t{1}), Variant(std::int32_t{-2}), Variant("")}},
      {"subject = \"a \\\"b\\\" \\\\ \\r\\n\"", K::Put, "subject", {Variant("a \"b\" \\ \r\n")}},
      {"Cursor=-5", K::Put, "Cursor", {Variant(std::int32_t{-5})}},
      {"copy QORMessage \"/tmp/m.QOR\"", K::Copy, "QORMessage", {Variant("/tmp/m.QOR")}},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.line);
    std::string why;
    const std::optional<TScriptLine> parsed = ParseScriptLine(g.line, why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_EQ(parsed->kind, g.kind);
    EXPECT_EQ(parsed->name, g.name);
    EXPECT_EQ(parsed->args, g.args);
  }
  // Among the refused lines are a number too large for 32 bits, a plus sign, an escape for tab and
  // a copy whose target is not a string. The last line is two characters over kMaxScriptLine.
  for (const std::string& bad : std::vector<std::string>{"= 1", "subject =", "subject = 1 2", "AddRecipient 1 \"open", "Add \"x\"y",
                                "AddRecipient 99999999999", "AddRecipient 1x", "GetAttach \"\\t\"",
                                "copy QORMessage", "copy QORMessage 5", "GetAttach +1",
                                "x " + std::string(kMaxScriptLine, 'a')}) {
    std::string why;
    // The text is cut to 40 characters to keep a failure report readable for the overlong line.
    EXPECT_FALSE(ParseScriptLine(bad, why)) << bad.substr(0, 40);
    EXPECT_FALSE(why.empty()) << bad.substr(0, 40);
  }
}

// The library in the system folder of a fixture, registered there.
class OcxHostTest : public ::testing::Test {
 protected:
  // Points the system folder at the fixture and puts a copy of the library there, so registration
  // and ocxhost work on that copy.
  OcxHostTest() {
    env_.Set("TESSERMAIL_SYSTEM_DIR", system_.string());
    fs::create_directories(system_);
    fs::copy_file(TM_TESSEROCX_PATH, system_ / kTesserOCXFileName);
  }

  // The entries of env have the form NAME=value, and the result is the exit status of the
  // registration program.
  int Register(const std::vector<std::string>& env = {}) {
    return RunProgram({TM_REGSVR_PATH, "/s", (system_ / kTesserOCXFileName).string()}, root_.Path() / "regsvr.out",
                      env);
  }

  // ocxhost with the script on its standard input; its output in output_.
  int Host(const std::string& script, const std::vector<std::string>& env = {}) {
    const fs::path file = root_.Path() / "script.txt";
    WriteFile(file, script);
    // The shell receives the two paths as $0 and $1, so they need no quoting of their own. With
    // exec ocxhost takes the shell's place, and its exit status is what comes back.
    return RunProgram({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", TM_OCXHOST_PATH, file.string()}, output_, env);
  }

  // Declared before system_ and output_, whose initial values are built from its path.
  TFixtureRoot root_;
  EnvScope env_;
  fs::path system_ = root_.Path() / "system";
  fs::path output_ = root_.Path() / "ocxhost.out";
};

TEST_F(OcxHostTest, TheTypeLibraryIsTheMemberTable) {
  ASSERT_EQ(Register(), 0) << FileText(root_.Path() / "regsvr.out");
  ASSERT_EQ(RunProgram({TM_OCXHOST_PATH, "--typelib"}, output_), 0) << FileText(output_);
  // The whole output is compared, so a change to the control's members also needs a change to the
  // stored text.
  EXPECT_EQ(FileText(output_), FileText(fs::path(TM_TEST_DATA_DIR) / "ocxhost-typelib.txt"));
}

TEST_F(OcxHostTest, EachCallPrintsItsResultOrItsFailureAndTheStatusSaysWhetherAllWent) {
  std::string file_error;
  // Opens no file in a control of its own to learn the error text, which the host's DecryptMessage
  // line must then repeat.
  try {
    TTesserControl control;
    control.DecryptMessage();
  } catch (const std::exception& e) {
    file_error = e.what();
  }
  ASSERT_EQ(Register(), 0);
  // Status 1 says that at least one line failed, yet the lines after it still ran. The script also
  // has a line ending in CR LF, an empty line that prints nothing, and a member name in lower
  // case.
  EXPECT_EQ(Host("AddRecipient 1 \"Bob:bob@b.test\"\n"
                 "GetRecipient 1 0 \"\"\n"
                 "GetRecipient 1 5 \"kept\"\r\n"
                 "\n"
                 "recipientcount 1\n"
                 "Cursor = -5\n"
                 "Cursor\n"
                 "Visible = 5\n"
                 "Visible\n"
                 "subject = \"a \\\"b\\\"\\r\\n\"\n"
                 "subject\n"
                 "DecryptMessage\n"
                 "RecipientCount \"1\"\n"
                 "AddRecipient 1\n"
                 "Nothing\n"
                 "copy KeysFile \"" + (root_.Path() / "keys").string() + "\"\n"
                 "ClearMessage\n"),
            1);
  // A call prints its result and then the string it may have changed: index 0 fills it in, while
  // index 5 fails and leaves "kept". Visible was given 5 and reads back as True, but the string
  // "1" is not taken for an integer. Names are printed as the script wrote them, and a failed call
  // shows its code and text.
  EXPECT_EQ(FileText(output_), "AddRecipient = True\n"
                               "GetRecipient = True, \"Bob:bob@b.test\"\n"
                               "GetRecipient = False, \"kept\"\n"
                               "recipientcount = 1\n"
                               "Cursor ok\n"
                               "Cursor = -5\n"
                               "Visible ok\n"
                               "Visible = True\n"
                               "subject ok\n"
                               "subject = \"a \\\"b\\\"\\r\\n\"\n"
                               "DecryptMessage failed 80004005: " + file_error + "\n"
                               "RecipientCount failed 80020005: Type mismatch.\n"
                               "AddRecipient failed 8002000E: Invalid number of parameters.\n"
                               "Nothing failed 80020006: Unknown name.\n"
                               "copy KeysFile failed 80004005: KeysFile names no file\n"
                               "ClearMessage ok\n");

  // A bad line stops the script: nothing after it runs.
  EXPECT_EQ(Host("AttachCount\nGetAttach \"open\nClearMessage\n"), 2);
  EXPECT_EQ(FileText(output_), "AttachCount = 0\nocxhost: line 2: a string without its closing quote\n");
  EXPECT_EQ(Host("AttachCount\n"), 0);
}

// Two installations of the unattended set-up, each with its own registry and logon block, the library
// registered in each.
class OcxHostInstallationsTest : public OcxHostTest {
 protected:
  struct Installation {
    std::string address;
    fs::path folder;
    std::vector<std::string> env;
  };

  OcxHostInstallationsTest() {
    for (Installation* each : {&alice_, &bob_}) {
      const std::string name = each->address.substr(0, each->address.find('@'));
      each->folder = root_.Path() / name;
      // The order matters, since the destructor takes the prefix from the second entry. The
      // process id in the prefix keeps test runs going on at the same time apart.
      each->env = {"TESSERMAIL_REGISTRY=" + (root_.Path() / (name + "-registry")).string(),
                   "TESSERMAIL_SHM_PREFIX=tmocx-" + std::to_string(::getpid()) + "-" + name + "-"};
      const fs::path out = root_.Path() / (name + "-setup.out");
      EXPECT_EQ(RunProgram({TM_SETUP_UNATTENDED_PATH, "--address", each->address, each->folder.string()}, out,
                           each->env),
                0)
          << FileText(out);
      // Registration runs with the installation's own environment, so the library is entered in
      // that registry.
      EXPECT_EQ(Register(each->env), 0) << FileText(root_.Path() / "regsvr.out");
    }
  }
  // A POSIX shared memory object outlives the processes that used it, so it is removed by name
  // here. The prefix, the part of the entry after the equals sign, is set first so that ObjectName
  // gives the name for that installation.
  ~OcxHostInstallationsTest() override {
    for (const Installation* each : {&alice_, &bob_}) {
      EnvScope scope;
      scope.Set("TESSERMAIL_SHM_PREFIX", each->env[1].substr(each->env[1].find('=') + 1));
      ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
    }
  }

  Installation alice_{"alice@a.test", {}, {}};
  Installation bob_{"bob@b.test", {}, {}};
};

// Three runs of ocxhost, each a process of its own, so nothing passes between them but files:
// Bob's key goes to Alice in bob.twk and the envelope comes back in message.QOR.
TEST_F(OcxHostInstallationsTest, AMessageComposedAndEncryptedInOneIsDecryptedInTheOther) {
  const std::string keys = (root_.Path() / "bob.twk").string();
  const std::string message = (root_.Path() / "message.QOR").string();
  // The getter returns the path of the key file in the control's folder; copy puts that file where
  // the next run can find it.
  ASSERT_EQ(Host("copy GetTWKeys \"" + keys + "\"\n", bob_.env), 0) << FileText(output_);
  EXPECT_EQ(FileText(output_), "copy GetTWKeys ok\n");

  // Alice takes in Bob's key before she composes, as the encryption needs it. CreateMessages
  // prints False, but the status is still 0, because a False result does not count as a failed
  // call.
  ASSERT_EQ(Host("QORMessage = \"" + keys + "\"\n"
                 "CreateMessages\n"
                 "ClearMessage\n"
                 "AddRecipient 1 \"Bob:bob@b.test\"\n"
                 "subject = \"Figures\"\n"
                 "bodytext = \"Line one\\r\\nLine two\"\n"
                 "EncryptMessageFor \"bob@b.test\"\n"
                 "copy QORMessage \"" + message + "\"\n",
                 alice_.env),
            0)
      << FileText(output_);
  EXPECT_EQ(FileText(output_), "QORMessage ok\n"
                               "CreateMessages = False\n"
                               "ClearMessage ok\n"
                               "AddRecipient = True\n"
                               "subject ok\n"
                               "bodytext ok\n"
                               "EncryptMessageFor = True\n"
                               "copy QORMessage ok\n");

  ASSERT_EQ(Host("QORMessage = \"" + message + "\"\n"
                 "DecryptMessage\n"
                 "bodytext\n"
                 "SenderAddr\n"
                 "Authentication\n",
                 bob_.env),
            0)
      << FileText(output_);
  const std::string out = FileText(output_);
  // Everything before the report is compared exactly.
  EXPECT_EQ(out.substr(0, out.find("Authentication")), "QORMessage ok\n"
                                                       "DecryptMessage = True\n"
                                                       "bodytext = \"Line one\\r\\nLine two\"\n"
                                                       "SenderAddr = \"alice@a.test\"\n");
  // Of the report only the beginning is looked for, in the escaped form in which ocxhost prints
  // line breaks.
  EXPECT_NE(out.find("Authentication = \"Received as Encrypted Message.\\r\\nSuccessfully Authenticated"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace tesser::testing
