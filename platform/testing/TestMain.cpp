// Test main for every test program: keeps tests away from the user's home and settings by pointing
// HOME, the XDG folders and the registry root into a private temp folder removed at exit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/testing/TempDir.h"

namespace tesser::testing {
namespace {
std::filesystem::path g_root;
}

const std::filesystem::path& TestRoot() { return g_root; }

}  // namespace tesser::testing

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "tesser-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    fprintf(stderr, "cannot make a temp folder\n");
    return 2;
  }
  tesser::testing::g_root = pattern;
  const fs::path& root = tesser::testing::g_root;
  for (const char* sub : {"home", "config", "data", "cache", "runtime", "registry"})
    fs::create_directories(root / sub);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  setenv("TESSERMAIL_REGISTRY", (root / "registry").c_str(), 1);
  setenv("TMPDIR", root.c_str(), 1);
  // Tests never reach the developer's desktop: programs they start see no display unless a test gives
  // them one of its own (a private Xvfb), so the proxy stays headless as it is in CI.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");

  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return result;
}
