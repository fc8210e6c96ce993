#pragma once
// Inputs and outside programs shared by the benchmarks that compare us with gpg: large files of random
// bytes or of word text made from a seeded generator, and a program run with its output thrown away.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace tesser::bench {

// The size of a comparison's input: quick for a short run, full when TM_BENCH_FULL is set (to anything
// but "0"), as in `TM_BENCH_FULL=1 ./tm bench`.
inline std::uint64_t BenchSize(std::uint64_t full, std::uint64_t quick) {
  const char* full_run = std::getenv("TM_BENCH_FULL");
  return full_run && *full_run && std::string(full_run) != "0" ? full : quick;
}

// size bytes: head, then random bytes drawn from rng.
inline void WriteRandomFile(const std::filesystem::path& path, std::uint64_t size, const std::string& head,
                            std::mt19937_64& rng) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::vector<std::uint64_t> block(1 << 17);
  for (std::uint64_t done = head.size(); done < size; done += block.size() * 8) {
    for (auto& w : block) w = rng();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, size - done)));
  }
}

// size bytes: head, then lines of words drawn unevenly from words (the first ones most often), each line
// ended by line_end: about as compressible as office documents and correspondence.
inline void WriteWordText(const std::filesystem::path& path, std::uint64_t size, const std::string& head,
                          const std::vector<std::string>& words, const std::string& line_end,
                          std::mt19937_64& rng) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string line;
  std::uint64_t written = head.size();
  while (written < size) {
    line.clear();
    while (line.size() < 68) {
      const double u = std::generate_canonical<double, 32>(rng);
      line += words[static_cast<std::size_t>(u * u * static_cast<double>(words.size()))];
      line += ' ';
    }
    line += line_end;
    const auto take = std::min<std::uint64_t>(line.size(), size - written);
    out.write(line.data(), static_cast<std::streamsize>(take));
    written += take;
  }
}

// Starts argv (argv[0] found in PATH) with its output and errors thrown away; its process id, or -1.
inline pid_t SpawnQuiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

}  // namespace tesser::bench
