#pragma once
// The bytes of a file as a test sees them: "" for a file that cannot be read.
#include <fstream>
#include <iterator>
#include <string>

namespace tesser::testing {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tesser::testing
