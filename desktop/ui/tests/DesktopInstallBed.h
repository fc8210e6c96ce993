#pragma once
// An installation of the unattended set-up for the desktop's window and program tests: an Administrator
// whose empty password logs on without a dialog, WS.INI with its [DESKTOP] section, a private shared
// session name, and helpers to change settings and look into the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {

class DesktopInstallBed : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TESSERMAIL_SHM_PREFIX", ("tmdesk-" + std::to_string(::getpid()) + "-").c_str(), 1);
    install = dir / "install";
    ASSERT_EQ(
        RunProgram({TM_SETUP_UNATTENDED_PATH, "--address", "admin@example.test", install}, dir / "setup.out"),
        0)
        << FileText(dir / "setup.out");
    ini_path = install + "/WS.INI";
  }
  void TearDown() override {
    Registry registry;
    if (registry.OpenKey(kCurrentVersionKey, false)) registry.DeleteValue("exePath");
    ::unsetenv("TESSERMAIL_SHM_PREFIX");
  }

  void SetDesktop(const std::string& key, const std::string& value) {
    IniFile(ini_path).WriteString("DESKTOP", key, value);
  }

  // Every file below the folder (links too), relative to it, sorted.
  static std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  static void Touch(const std::string& path, const std::string& text = "data") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }

  TempDir dir;
  std::string install;
  std::string ini_path;
};

}  // namespace tesser::testing
