#pragma once
// A fresh folder under the test run's private temp root, removed with its contents at the end of its scope.
#include <filesystem>
#include <string>

namespace tesser::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The private root that the test main made and pointed HOME, XDG_* and TESSERMAIL_REGISTRY into.
const std::filesystem::path& TestRoot();

}  // namespace tesser::testing
