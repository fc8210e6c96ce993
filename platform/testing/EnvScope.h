/*
 * Each Set records the value it replaces, and the destructor replays those records backwards.
 */
#pragma once
// Sets environment variables for one test and puts the old values back afterwards.
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesser::testing {

class EnvScope {
 public:
  EnvScope() = default;
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;
  ~EnvScope() {
    // Newest first, so a name set twice ends at its first value: from A=1, Set to 2 and then 3
    // saves 1 and 2, and undoing writes 2, then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

  void Set(const std::string& name, const std::string& value) {
    const char* old = ::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // nullopt marks a variable that was unset, which differs from one set to "".
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tesser::testing
