/*
 * Builds a private folder tree, redirects the process environment into it and compares what is
 * left there with golden copies. The constructor copies the scenario, adds the folders it lacks
 * and then calls Point for each variable; Point saves the old value that the destructor puts back.
 * The environment belongs to the whole process, so fixtures with overlapping lives must end in the
 * reverse order of their making.
 */
#include "platform/testing/FixtureRoot.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/AsciiText.h"
#include "platform/Registry.h"
#include "platform/RegistryHive.h"

namespace tesser::testing {
namespace {

namespace fs = std::filesystem;

// nullopt means the file could not be opened; an empty file gives "". FileMatches reports the
// first as a failure, CanonicalHive treats both alike.
std::optional<std::string> FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string CanonicalHive(const fs::path& file, const char* root_name) {
  const std::optional<std::string> text = FileText(file);
  return RegistryHive::Parse(text ? *text : std::string(), root_name, file.string()).CanonicalText();
}

}  // namespace

TFixtureRoot::TFixtureRoot(const fs::path& scenario) {
  std::error_code ec;
  if (!scenario.empty()) {
    // Links stay links: a scenario may hold them on purpose.
    fs::copy(scenario, Path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) throw std::runtime_error("cannot copy scenario " + scenario.string() + ": " + ec.message());
  }
  // Runs after the copy, so folders the scenario brought along are kept with their files and only
  // missing ones are made.
  for (const char* sub : {"registry", "home", "config", "data", "cache", "runtime"}) {
    fs::create_directories(Path() / sub, ec);
    if (ec) throw std::runtime_error("cannot make " + (Path() / sub).string() + ": " + ec.message());
  }
  // The XDG rules want the runtime folder open to its owner alone, mode 0700.
  fs::permissions(Path() / "runtime", fs::perms::owner_all, fs::perm_options::replace, ec);
  // The throws above all come before the first Point: a constructor that throws gets no destructor
  // call, so nothing would restore the variables.
  Point("TESSERMAIL_REGISTRY", RegistryFolder());
  Point("HOME", Home());
  Point("XDG_CONFIG_HOME", Path() / "config");
  Point("XDG_DATA_HOME", Path() / "data");
  Point("XDG_CACHE_HOME", Path() / "cache");
  Point("XDG_RUNTIME_DIR", Path() / "runtime");
}

TFixtureRoot::~TFixtureRoot() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

void TFixtureRoot::Point(const char* name, const fs::path& value) {
  const char* old = ::getenv(name);
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  ::setenv(name, value.c_str(), 1);
}

// The letter is put in upper case, so 'c' and 'C' both give drives/C; file names here are
// case-sensitive.
fs::path TFixtureRoot::Drive(char letter) const {
  return Path() / "drives" / std::string(1, UpperAscii(letter));
}

std::string TFixtureRoot::RegistryDump() const {
  return Registry(RootKey::HKEY_CURRENT_USER).CanonicalText() +
         Registry(RootKey::HKEY_LOCAL_MACHINE).CanonicalText();
}

::testing::AssertionResult TFixtureRoot::RegistryMatches(const fs::path& golden_folder) const {
  // Joined in the same order as RegistryDump, HKCU before HKLM; the two texts could not match
  // otherwise.
  const std::string expected = CanonicalHive(golden_folder / "HKCU.reg", "HKEY_CURRENT_USER") +
                               CanonicalHive(golden_folder / "HKLM.reg", "HKEY_LOCAL_MACHINE");
  const std::string actual = RegistryDump();
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the registry differs from " << golden_folder.string() << "\n--- expected\n"
         << expected << "--- actual\n"
         << actual;
}

::testing::AssertionResult TFixtureRoot::FileMatches(const std::string& relative,
                                                     const fs::path& golden_file) const {
  const std::optional<std::string> expected = FileText(golden_file);
  if (!expected) return ::testing::AssertionFailure() << "no golden file " << golden_file.string();
  const std::optional<std::string> actual = FileText(Path() / relative);
  if (!actual) return ::testing::AssertionFailure() << "no file " << relative;
  if (*actual == *expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << relative << " differs from " << golden_file.string() << "\n--- expected\n"
         << *expected << "\n--- actual\n"
         << *actual;
}

}  // namespace tesser::testing
