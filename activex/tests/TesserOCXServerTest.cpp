// The library "TesserOCX.ocx" as hosts and the set-up meet it: registered by regsvr from the system
// folder, made by its programmatic identifier or class, its interfaces and lifetime, and what it exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "activex/ITesserOCX.h"
#include "activex/TesserOCXLibrary.h"
#include "platform/ComClient.h"
#include "platform/ComEntryPoints.h"
#include "platform/DataObject.h"
#include "platform/Registry.h"
#include "platform/SystemFolder.h"
#include "platform/testing/EnvScope.h"
#include "platform/testing/FixtureRoot.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {
namespace {

namespace fs = std::filesystem;

// Every "\" of a path doubled, as the hive text writes values.
std::string HiveText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Gives each test its own root folder and registry, with the library already in the system folder
// but not yet registered: a test that makes the control calls Regsvr first.
class TesserOCXServerTest : public ::testing::Test {
 protected:
  TesserOCXServerTest() {
    // Set before SystemFolder() is asked, so that the path in library_ lies below this test's
    // root.
    env_.Set("TESSERMAIL_SYSTEM_DIR", (root_.Path() / "system").string());
    // copy_file makes no parent folders, so the system folder must exist before the copy below.
    fs::create_directories(root_.Path() / "system");
    // No separator is added, so SystemFolder() has to end with one.
    library_ = SystemFolder() + kTesserOCXFileName;
    // The set-up copies the library into the system folder and registers it there.
    fs::copy_file(TM_TESSEROCX_PATH, library_);
    // Stands in the registry before the control is registered, so it must still be there after the
    // control is unregistered.
    Registry classes(RootKey::HKEY_CLASSES_ROOT);
    classes.OpenKey("\\.twf", true);
    classes.WriteString("", "TesserMail.Encrypted.File");
  }
  // The body runs before the members are destroyed, so libraries are let go while the root folder
  // and the environment still exist.
  ~TesserOCXServerTest() override { FreeUnusedLibraries(); }

  // Runs regsvr as a program of its own and gives its exit code, 0 for success; its output goes to
  // regsvr.out for the failure message.
  int Regsvr(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TM_REGSVR_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, root_.Path() / "regsvr.out");
  }

  TFixtureRoot root_;
  EnvScope env_;
  std::string library_;
};

TEST_F(TesserOCXServerTest, RegsvrWritesTheControlsKeysOnceAndTheUninstallersCallTakesThemAway) {
  // Taken after the constructor, so it holds the ".twf" key; the last check compares against it.
  const std::string before = root_.RegistryDump();
  ASSERT_EQ(Regsvr({library_}), 0) << FileText(root_.Path() / "regsvr.out");
  std::string expected = FileText(fs::path(TM_TEST_DATA_DIR) / "registered-HKLM.reg");
  // The expected hive cannot know this run's folder, so it holds placeholders. 9 is the length of
  // "@LIBRARY@", and 8 below that of "@FOLDER@"; each loop ends when no placeholder is left.
  for (std::size_t at; (at = expected.find("@LIBRARY@")) != std::string::npos;)
    expected.replace(at, 9, HiveText(library_));
  for (std::size_t at; (at = expected.find("@FOLDER@")) != std::string::npos;)
    expected.replace(at, 8, HiveText(fs::path(library_).parent_path().string()));
  const fs::path golden = root_.Path() / "golden";
  fs::create_directories(golden);
  WriteFile(golden / "HKLM.reg", expected);
  EXPECT_TRUE(root_.RegistryMatches(golden));

  // A second registration adds nothing.
  ASSERT_EQ(Regsvr({library_}), 0);
  EXPECT_TRUE(root_.RegistryMatches(golden));

  // The file name is written out here, so the call works only if kTesserOCXFileName, under which
  // the copy was made, is the same.
  ASSERT_EQ(Regsvr({"/s", "/u", SystemFolder() + "TesserOCX.ocx"}), 0);
  EXPECT_EQ(root_.RegistryDump(), before);
}

TEST_F(TesserOCXServerTest, TheControlIsMadeByNameAndClassWithItsInterfacesOnly) {
  ASSERT_EQ(Regsvr({"/s", library_}), 0);
  // The programmatic identifier and the text of the class must lead to the same kind of object.
  for (const std::string& name : {std::string(kTesserOCXProgId), kTesserOCXClass.Text()}) {
    SCOPED_TRACE(name);
    ComPtr<ITesserOCX> control;
    std::string why;
    ASSERT_EQ(CreateInstance(name, control, &why), S_OK) << why;
    ComPtr<IDispatch> dispatch;
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(control.As(dispatch), S_OK);
    EXPECT_EQ(control.As(unknown), S_OK);
    // Compared as IUnknown pointers: IDispatch must be served by the control itself and not by a
    // helper object.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.Get()), static_cast<IUnknown*>(control.Get()));
    for (const Guid& other : {IDataObject::Iid, IClassFactory::Iid, ITesserOCXEvents::Iid, ITypeInfo::Iid}) {
      // Starts as a non-null address, so the null check below proves that a refusal clears the
      // pointer.
      void* none = &none;
      EXPECT_EQ(control->QueryInterface(other, &none), E_NOINTERFACE) << other.Text();
      EXPECT_EQ(none, nullptr);
    }
    VARIANT_BOOL added = VARIANT_FALSE;
    EXPECT_EQ(control->AddRecipient(1, "Bob:bob@b.test", &added), S_OK);
    EXPECT_EQ(added, VARIANT_TRUE);
  }
}

TEST_F(TesserOCXServerTest, TheLastReleaseFreesTheControlAndItsFolder) {
  ASSERT_EQ(Regsvr({"/s", library_}), 0);
  ComPtr<ITesserOCX> control;
  ASSERT_EQ(CreateInstance(kTesserOCXClass, control), S_OK);
  ComPtr<IDispatch> second;
  // A second reference to the same object, so that the first Reset below is not the last release.
  ASSERT_EQ(control.As(second), S_OK);
  std::string folder;
  ASSERT_EQ(control->GetAttach(-1, &folder), S_OK);
  ASSERT_TRUE(fs::is_directory(folder)) << folder;

  // RTLD_NOLOAD gives a handle only if the library is already loaded, so can_unload asks the very
  // copy that made the control. The handle counts as a use of the library and needs the dlclose at
  // the end.
  void* handle = ::dlopen(library_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  const auto can_unload = reinterpret_cast<DllCanUnloadNowEntry>(::dlsym(handle, kDllCanUnloadNow));
  // One reference remains: the object, its folder and the library's refusal to unload must all
  // outlast this.
  control.Reset();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(can_unload(), S_FALSE);
  // The last reference goes, which must delete the folder and let the library report S_OK.
  second.Reset();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(can_unload(), S_OK);
  ::dlclose(handle);
}

TEST_F(TesserOCXServerTest, TheLibraryExportsTheFourEntryPointsOnly) {
  const fs::path listing = root_.Path() / "nm.out";
  // Lists the dynamic symbols the library itself defines, leaving out those it imports.
  ASSERT_EQ(RunProgram({"nm", "-D", "--defined-only", library_}, listing), 0) << FileText(listing);
  std::istringstream lines(FileText(listing));
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (name.empty()) continue;  // a line without an address
    names.push_back(name);
  }
  // Sorted so that the comparison does not hang on the order of the listing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                             "DllUnregisterServer"}));
}

}  // namespace
}  // namespace tesser::testing
