/*
 * Makes a uniquely named folder below TestRoot, which must be set first; removal errors are
 * ignored because a destructor must not throw.
 */
#include "platform/testing/TempDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace tesser::testing {

TempDir::TempDir() {
  std::string pattern = (TestRoot() / "tmpXXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tesser::testing
