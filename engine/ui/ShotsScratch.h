#pragma once
// What the suite's shots programs render on: an environment variable set for a while, a temporary
// folder that goes with its contents, and an installation made of both, so a person's own installation
// is never touched.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Exception.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser {

// Sets an environment variable for the lifetime of the guard; the old value comes back.
class EnvGuard {
 public:
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A folder that goes with its contents. Raises Exception when it cannot be made.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw Exception("Cannot make a folder for the pictures");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An installation for the time of a rendering: a scratch folder that a registry of its own names as
// the program folder, and a session block of its own. Raises Exception when it cannot be made.
class TShotsInstallation {
 public:
  explicit TShotsInstallation(const std::string& name)
      : folder_(name.c_str()),
        registry_("TESSERMAIL_REGISTRY", (folder_.Path() / "registry").string()),
        block_("TESSERMAIL_SHM_PREFIX", name + "-" + std::to_string(::getpid()) + "-") {
    Registry registry;
    if (!registry.OpenKey(kCurrentVersionKey, true)) throw Exception("Cannot write the pictures' registry");
    registry.WriteString("exePath", folder_.Path().string() + "/");
  }
  const std::filesystem::path& Path() const { return folder_.Path(); }

 private:
  ScratchFolder folder_;
  EnvGuard registry_;
  EnvGuard block_;
};

}  // namespace tesser
