#pragma once
// A program folder holding our Simple MAPI provider, a registry that says MAPI is installed, and a
// private mail store with two profiles and an address book; the binding is loaded for each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mail/MapiLibrary.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/MapiTestStore.h"
#include "platform/testing/ScriptedMapiDialogs.h"
#include "platform/testing/TempDir.h"

namespace tesser::testing {

// The library as libmapi32.so in folder, which becomes the program folder.
inline void InstallProvider(const std::string& library, const std::filesystem::path& folder) {
  std::filesystem::create_symlink(library, folder / kMapiLibraryName);
  Registry reg(RootKey::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(kCurrentVersionKey, true));
  reg.WriteString("exePath", folder.string());
}

inline void SetMapiValue(const std::string& value) {
  Registry reg(RootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kMapiSubsystemKey, true));
  reg.WriteString(kMapiValue, value);
}

// Our provider installed in the program folder and switched on, with two profiles (the default one
// without a password) and an address book.
inline void InstallMapi(const std::filesystem::path& folder, MapiTestStore& store) {
  InstallProvider(TM_MAPI32_PATH, folder);
  SetMapiValue("1");
  store.AddProfile("Work", "secret");
  store.AddProfile("Home", "");
  store.SetDefaultProfile("Home");
  store.AddAddress("Alice Example", "alice@example.com");
  store.AddAddress("Albert Other", "albert@example.org");
  store.AddAddress("Bob Builder", "bob@example.net");
  store.AddAddress("Box Owner", "[smtp:box]");
}

class MapiBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMapi(program.Path(), store);
    LoadMapiLibrary();
    ASSERT_TRUE(MapiAvailable());
  }

  void TearDown() override {
    SetMapiDialogHooks(nullptr);
    ReleaseMapiLibrary();
  }

  void UseDialogs() {
    const TesserMapiDialogHooks hooks = dialogs.Hooks();
    ASSERT_TRUE(SetMapiDialogHooks(&hooks));
  }

  std::string File(const std::string& name, const std::string& content) {
    const std::string path = files / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  TempDir program;
  TempDir files;
  MapiTestStore store;
  ScriptedMapiDialogs dialogs;
};

}  // namespace tesser::testing
