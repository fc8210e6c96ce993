#pragma once
// ARJ and ARC fixture archives, made at test time by the real arj and arc over a small tree: random
// bytes, long runs (with 0x90 among them), short text, long text, and files that arc packs and squeezes.
// Each archive is checked to hold the methods it is meant to, so a change in a tool cannot quietly skip
// a decoder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/tests/ArchiveBed.h"
#include "desktop/tests/OutsideTools.h"

namespace tesser::testing {

// Runs a fixed command in folder; fails the test when it does not succeed.
inline std::string RunIn(const std::string& folder, const std::string& command) {
  const auto result = RunTool("cd '" + folder + "' && " + command);
  EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
  return result.output;
}

inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(gen() & 0xFF));
  return bytes;
}

// Words in a random order: text that LZ and LZW codes shrink well.
inline std::string LongText(std::size_t words, unsigned seed) {
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta",  "mail",
                                       "proxy", "key",  "table", "header", "window\n"};
  std::mt19937 gen(seed);
  std::string text;
  for (std::size_t i = 0; i < words; ++i) text += std::string(kWords[gen() % 10]) + ' ';
  return text;
}

// Random bytes with runs between them: arc packs them.
inline std::string PackableBytes() {
  std::mt19937 gen(2);
  std::string bytes;
  for (int i = 0; i < 400; ++i) {
    for (int j = 0; j < 6; ++j) bytes.push_back(static_cast<char>(gen() & 0xFF));
    bytes.append(8, static_cast<char>(gen() & 0xFF));
  }
  return bytes;
}

// A few symbols of skewed frequency: arc squeezes them.
inline std::string SqueezableText() {
  static const char kAlphabet[] = "aaaaaaaabbbbccd";
  std::mt19937 gen(3);
  std::string text;
  for (int i = 0; i < 600; ++i) text.push_back(kAlphabet[gen() % 15]);
  return text;
}

inline std::string Runs() {
  return std::string(5000, 'a') + std::string(300, '\x90') + std::string(7000, 'b');
}

// The files of the ARJ tree, by stored name, and their bytes.
inline std::vector<std::pair<std::string, std::string>> ArjFiles() {
  return {{"long.txt", LongText(20000, 1)},
          {"rand.bin", RandomBytes(3000, 4)},
          {"sub/deeper/runs.bin", Runs()},
          {"sub/short.txt", "hello there, short text\n"}};
}

// ARC holds no folders.
inline std::vector<std::pair<std::string, std::string>> ArcFiles() {
  return {{"long.txt", LongText(20000, 1)},   {"pk.bin", PackableBytes()},
          {"rand.bin", RandomBytes(3000, 4)}, {"runs.bin", Runs()},
          {"short.txt", "short text\n"},      {"sq.txt", SqueezableText()}};
}

inline void WriteFiles(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) WriteText((folder / name).string(), bytes);
}

// The methods `arj l` shows for the archive's entries.
inline std::set<int> ArjMethods(const std::string& folder, const std::string& archive) {
  std::istringstream lines(RunIn(folder, "arj l '" + archive + "'"));
  std::set<int> methods;
  std::string line;
  int dashes = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("------------", 0) == 0) {
      ++dashes;
      continue;
    }
    if (dashes != 1) continue;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty() && line.back() >= '0' && line.back() <= '9') methods.insert(line.back() - '0');
  }
  return methods;
}

// The stowage words `arc v` shows ("--" for stored).
inline std::set<std::string> ArcStowage(const std::string& folder, const std::string& archive) {
  std::istringstream lines(RunIn(folder, "arc v '" + archive + "'"));
  std::set<std::string> kinds;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, length, stowage;
    if (words >> name >> length >> stowage && name != "Name" && name.rfind("====", 0) != 0 && name != "Total")
      kinds.insert(stowage);
  }
  return kinds;
}

// Replaces the first occurrence of from in bytes by to (same length); for ARJ, the header holding it
// gets its CRC-32 again. False when from is not there.
inline bool Patch(std::string& bytes, const std::string& from, const std::string& to, bool arj_crc) {
  const std::size_t at = bytes.find(from);
  if (at == std::string::npos || from.size() != to.size()) return false;
  bytes.replace(at, from.size(), to);
  if (!arj_crc) return true;
  for (std::size_t start = at; start-- > 0;) {
    if (static_cast<unsigned char>(bytes[start]) != 0x60 ||
        static_cast<unsigned char>(bytes[start + 1]) != 0xEA)
      continue;
    const std::size_t size = static_cast<unsigned char>(bytes[start + 2]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(bytes[start + 3])) << 8;
    if (start + 4 + size <= at) continue;
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data() + start + 4);
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
    for (int i = 0; i < 4; ++i) bytes[start + 4 + size + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    return true;
  }
  return false;
}

}  // namespace tesser::testing
