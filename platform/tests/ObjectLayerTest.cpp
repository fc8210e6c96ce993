// The object layer with its small test server library: registration by the regsvr program, objects made
// through the registry, their interfaces and lifetime, and the failures a host tells apart.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ComClient.h"
#include "platform/ComEntryPoints.h"
#include "platform/DataObject.h"
#include "platform/Registry.h"
#include "platform/ServerRegistration.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/tests/server/TestCounter.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened also gives an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}
using testing::ITestCounter;
using testing::kTestCounterClass;

class ObjectLayerTest : public ::testing::Test {
 protected:
  ObjectLayerTest() {
    // Points the system folder into the fixture's own root, where the bare-name test puts its copy
    // of the server.
    env_.Set("TESSERMAIL_SYSTEM_DIR", (root_.Path() / "system").string());
    // What an installation has in the classes root before any server registers.
    Registry classes(RootKey::HKEY_CLASSES_ROOT);
    // The second argument creates the key if it is missing. This entry is there before any
    // registration, so unregistering has to leave it in place.
    classes.OpenKey("\\.twf", true);
    classes.WriteString("", "TesserMail.Encrypted.File");
  }

  // The program run to its end, both outputs into output_: its exit status.
  int Regsvr(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TM_REGSVR_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ChildProcess child([&] {
      // Truncating leaves only the latest run in output_. Both outputs share this one open file
      // and its position, so neither overwrites the other.
      const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // As in a shell, 126 and 127 mark a program that never ran: here 126 for a failed
      // redirection, below 127 for a failed execv. Both lie apart from the statuses the tests
      // expect of regsvr.
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) return 126;
      std::vector<char*> items;
      for (std::string& item : argv) items.push_back(item.data());
      // execv needs a null pointer at the end of the list. The other pointers lead into argv,
      // which outlives the call.
      items.push_back(nullptr);
      ::execv(items[0], items.data());
      return 127;
    });
    return child.Wait();
  }

  // Creates the key if needed; the empty value name addresses the key's default value.
  static void SetDefault(const std::string& key, const std::string& value) {
    Registry classes(RootKey::HKEY_CLASSES_ROOT);
    classes.OpenKey(key, true);
    classes.WriteString("", value);
  }

  // The test server's DllCanUnloadNow while it is loaded; E_UNEXPECTED when it is not loaded.
  static HRESULT ServerCanUnloadNow(const std::string& path) {
    // RTLD_NOLOAD finds a library only if it is already loaded, so asking does not change the
    // answer. A handle found this way still counts as a reference, which the dlclose below gives
    // back.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return E_UNEXPECTED;
    const auto can_unload = reinterpret_cast<DllCanUnloadNowEntry>(::dlsym(handle, kDllCanUnloadNow));
    const HRESULT result = can_unload != nullptr ? can_unload() : E_FAIL;
    ::dlclose(handle);
    return result;
  }

  // Declared before output_, whose initialiser reads its path.
  testing::TFixtureRoot root_;
  testing::EnvScope env_;
  std::string output_ = (root_.Path() / "regsvr.out").string();
};

TEST_F(ObjectLayerTest, RegsvrRegistersTheServerAndTheUninstallersCallPutsTheHiveBack) {
  // Taken after the constructor has written its entry, so the comparison at the end covers that
  // entry as well as anything the server might leave behind.
  const std::string before = root_.RegistryDump();
  ASSERT_EQ(Regsvr({TM_TEST_SERVER_PATH}), 0) << FileText(output_);
  EXPECT_EQ(FileText(output_), std::string("DllRegisterServer in ") + TM_TEST_SERVER_PATH + " succeeded.\n");

  Registry classes(RootKey::HKEY_CLASSES_ROOT);
  const std::string key = "\\CLSID\\" + kTestCounterClass.Text();
  ASSERT_TRUE(classes.OpenKeyReadOnly(key));
  EXPECT_EQ(classes.ReadString(""), testing::kTestCounterDescription);
  ASSERT_TRUE(classes.OpenKeyReadOnly(key + "\\InprocServer32"));
  // The registry holds the normalised path, so the build's path is normalised before comparing.
  EXPECT_EQ(classes.ReadString(""), fs::path(TM_TEST_SERVER_PATH).lexically_normal().string());
  EXPECT_EQ(classes.ReadString("ThreadingModel"), "Apartment");
  ASSERT_TRUE(classes.OpenKeyReadOnly(std::string("\\") + testing::kTestCounterProgId + "\\CLSID"));
  EXPECT_EQ(classes.ReadString(""), kTestCounterClass.Text());

  // As the uninstaller starts it: silent, unregistering.
  ASSERT_EQ(Regsvr({"/s", "/u", TM_TEST_SERVER_PATH}), 0);
  EXPECT_EQ(FileText(output_), "");
  EXPECT_EQ(root_.RegistryDump(), before);
}

TEST_F(ObjectLayerTest, ObjectsAreMadeByClassInEitherCaseAndByProgrammaticIdentifier) {
  ASSERT_EQ(RegisterServerFile(TM_TEST_SERVER_PATH, false).Status, 0);
  const std::string upper = kTestCounterClass.Text();
  // The text form of the class, its lower-case copy and the programmatic identifier must all lead
  // to the same class.
  std::string lower = upper;
  for (char& c : lower) c = LowerAscii(c);
  for (const std::string& name : {upper, lower, std::string(testing::kTestCounterProgId)}) {
    ComPtr<ITestCounter> counter;
    std::string why;
    ASSERT_EQ(CreateInstance(name, counter, &why), S_OK) << name << ": " << why;
    // Each name must give a new object: the total starts at 0, becomes 2, and then 2 + 3 = 5 on
    // the same object.
    EXPECT_EQ(counter->Add(2), 2) << name;
    EXPECT_EQ(counter->Add(3), 5) << name;
  }
  // A class key written in lower case, as the set-up program writes its handler's.
  Registry classes(RootKey::HKEY_CLASSES_ROOT);
  // The key written by the registration has to go first; otherwise the creation below could
  // succeed through it and prove nothing about the lower-case one.
  ASSERT_TRUE(classes.DeleteKey("\\CLSID\\" + upper));
  SetDefault("\\CLSID\\" + lower + "\\InprocServer32", TM_TEST_SERVER_PATH);
  ASSERT_TRUE(classes.OpenKeyReadOnly("\\CLSID"));
  // Shows that only the lower-case key is left, so the lookup by Guid has to match it regardless
  // of case.
  ASSERT_EQ(classes.GetKeyNames(), std::vector<std::string>{lower});
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(CreateInstance(kTestCounterClass, counter), S_OK);
  EXPECT_EQ(counter->Add(1), 1);
}

TEST_F(ObjectLayerTest, AnotherInterfaceGivesNoPointerAndTheLastReleaseFreesTheObject) {
  ASSERT_EQ(RegisterServerFile(TM_TEST_SERVER_PATH, false).Status, 0);
  // Starts as a non-null pointer, so that the null check below proves the failed call cleared it.
  void* other = &other;
  EXPECT_EQ(CreateInstance(kTestCounterClass, IDataObject::Iid, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  ComPtr<ITestCounter> counter;
  ASSERT_EQ(CreateInstance(kTestCounterClass, counter), S_OK);
  ComPtr<IDataObject> none;
  EXPECT_EQ(counter.As(none), E_NOINTERFACE);
  EXPECT_FALSE(none);
  // Going to IUnknown and back must end at the same object, and each step adds a reference of its
  // own.
  ComPtr<IUnknown> same;
  ASSERT_EQ(counter.As(same), S_OK);
  ComPtr<ITestCounter> again;
  ASSERT_EQ(same.As(again), S_OK);
  EXPECT_EQ(again.Get(), counter.Get());

  // The library stays while an object lives; the last Release frees the object, and then it may go.
  EXPECT_EQ(FreeUnusedLibraries(), 1u);
  EXPECT_EQ(ServerCanUnloadNow(TM_TEST_SERVER_PATH), S_FALSE);
  counter.Reset();
  same.Reset();
  // Two of the three pointers are gone, but again still holds the object, so the server must
  // refuse to unload.
  EXPECT_EQ(ServerCanUnloadNow(TM_TEST_SERVER_PATH), S_FALSE);
  again.Reset();
  // S_OK here also shows that the failed requests for IDataObject left no object behind.
  EXPECT_EQ(ServerCanUnloadNow(TM_TEST_SERVER_PATH), S_OK);
  EXPECT_EQ(FreeUnusedLibraries(), 0u);
  // E_UNEXPECTED is this helper's own sign that the library is no longer loaded.
  EXPECT_EQ(ServerCanUnloadNow(TM_TEST_SERVER_PATH), E_UNEXPECTED) << "still loaded";
}

TEST_F(ObjectLayerTest, EachFailureHasItsOwnResultAndMessage) {
  const std::string missing = (root_.Path() / "missing.so").string();
  const Guid unregistered = MakeGuid("{00000000-1111-2222-3333-444444444444}");
  const Guid no_library = MakeGuid("{00000000-1111-2222-3333-555555555555}");
  const Guid no_entry = MakeGuid("{00000000-1111-2222-3333-666666666666}");
  // Two broken registrations: one names a file that does not exist, the other a real library that
  // lacks the object entry point. The third class is left without any key.
  SetDefault("\\CLSID\\" + no_library.Text() + "\\InprocServer32", missing);
  SetDefault("\\CLSID\\" + no_entry.Text() + "\\InprocServer32", TM_MAPI32_PATH);
  struct Case {
    Guid class_id;
    HRESULT result;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {unregistered, REGDB_E_CLASSNOTREG, "Class " + unregistered.Text() + " is not registered"},
           {no_library, E_MODULE_NOT_FOUND, "Cannot load " + missing + ": "},
           {no_entry, CO_E_ERRORINDLL, std::string(TM_MAPI32_PATH) + " has no entry point DllGetClassObject"},
       }) {
    ComPtr<ITestCounter> counter;
    std::string why;
    EXPECT_EQ(CreateInstance(c.class_id, counter, &why), c.result) << c.message;
    EXPECT_FALSE(counter);
    // Only the beginning is compared, because a failed load is followed by the system loader's own
    // text.
    EXPECT_EQ(why.substr(0, c.message.size()), c.message);
  }
  ComPtr<ITestCounter> counter;
  std::string why;
  // A name that is neither a class nor a known identifier has its own result, apart from that of a
  // well-formed but unregistered class.
  EXPECT_EQ(CreateInstance("TesserMail.Nothing", counter, &why), CO_E_CLASSSTRING);
  EXPECT_EQ(why, "\"TesserMail.Nothing\" names no registered class");

  // regsvr: a missing file, a library without the entry point, a bad command line; /s keeps it quiet.
  EXPECT_EQ(Regsvr({missing}), 3);
  // rfind with position 0 tests for a prefix; the loader's reason follows it.
  EXPECT_EQ(FileText(output_).rfind("LoadLibrary(\"" + missing + "\") failed: ", 0), 0u) << FileText(output_);
  EXPECT_EQ(Regsvr({"/u", TM_MAPI32_PATH}), 4);
  EXPECT_EQ(FileText(output_), std::string(TM_MAPI32_PATH) +
                                   " was loaded, but the entry point DllUnregisterServer was not found.\n");
  // The switch silences the text but must not change the exit status, which a silent caller
  // depends on.
  EXPECT_EQ(Regsvr({"/s", TM_MAPI32_PATH}), 4);
  EXPECT_EQ(FileText(output_), "");
  EXPECT_EQ(Regsvr({}), 2);
  EXPECT_EQ(FileText(output_), "usage: regsvr [/s] [/u] <file>\n");
}

TEST_F(ObjectLayerTest, ABareLibraryNameIsFoundInTheSystemFolder) {
  fs::create_directories(root_.Path() / "system");
  // The copy is placed where the fixture's system folder setting points. No registration runs in
  // this test; the key is written by hand with a name that has no folder.
  fs::copy_file(TM_TEST_SERVER_PATH, root_.Path() / "system/TestServer.dll");
  SetDefault("\\CLSID\\" + kTestCounterClass.Text() + "\\InprocServer32", "TestServer.dll");
  // Checks the resolved path by itself, so that a later success cannot come from a library found
  // elsewhere.
  EXPECT_EQ(InprocServerPath(kTestCounterClass), (root_.Path() / "system/TestServer.dll").string());
  ComPtr<ITestCounter> counter;
  std::string why;
  ASSERT_EQ(CreateInstance(kTestCounterClass, counter, &why), S_OK) << why;
  EXPECT_EQ(counter->Add(7), 7);
}

}  // namespace
}  // namespace tesser
