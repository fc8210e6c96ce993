#pragma once
// A test's own machine: a copy of a scenario folder in a TempDir, with the registry, the home and the
// XDG folders pointed into it for the fixture's life (the test main's values come back afterwards).
// A scenario folder holds any of
//
//   registry/HKCU.reg, registry/HKLM.reg   the hives
//   registry/drives.ini                    the drive table; Path=../drives/C reaches the copy below
//   drives/<letter>/...                    the drives' files
//
// and the comparisons below check what a test left against golden copies. Raises std::runtime_error
// when the scenario cannot be copied.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/TempDir.h"

namespace tesser::testing {

class TFixtureRoot {
 public:
  // An empty scenario path starts from empty folders.
  explicit TFixtureRoot(const std::filesystem::path& scenario = {});
  ~TFixtureRoot();
  TFixtureRoot(const TFixtureRoot&) = delete;
  TFixtureRoot& operator=(const TFixtureRoot&) = delete;

  const std::filesystem::path& Path() const { return dir_.Path(); }
  std::filesystem::path RegistryFolder() const { return Path() / "registry"; }
  std::filesystem::path Home() const { return Path() / "home"; }
  // drives/<letter>, the folder a scenario's drives.ini points the letter at.
  std::filesystem::path Drive(char letter) const;

  // Both hives in canonical form (HKCU, then HKLM).
  std::string RegistryDump() const;
  // The hives equal golden_folder's HKCU.reg and HKLM.reg (a missing file is an empty hive), compared in
  // canonical form so the golden copies may list keys in any order.
  ::testing::AssertionResult RegistryMatches(const std::filesystem::path& golden_folder) const;
  // The file below the root (relative path) holds exactly the golden file's bytes.
  ::testing::AssertionResult FileMatches(const std::string& relative,
                                         const std::filesystem::path& golden_file) const;

 private:
  void Point(const char* name, const std::filesystem::path& value);

  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tesser::testing
