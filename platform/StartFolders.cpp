/*
 * Finds the folders a program was started from, first by the path used to start it and then by its
 * real file, and looks for a registry folder among them in that order. The first answer is
 * computed once and kept, since it depends on the working folder at start.
 */
#include "platform/StartFolders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/PathNames.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// The folder of argv[0] when it names a path; "" otherwise.
std::string FolderStartedFrom() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string started_as;
  // Arguments in cmdline are separated by NUL bytes, so this reads argv[0] alone.
  std::getline(in, started_as, '\0');
  if (started_as.find('/') == std::string::npos) return "";
  std::error_code ec;
  fs::path path(started_as);
  if (path.is_relative()) path = fs::current_path(ec) / path;
  if (ec) return "";
  // Normalising is purely textual and leaves links unresolved: "bin/tool" started in /opt/x gives
  // "/opt/x/bin/".
  return JoinPath(path.lexically_normal().parent_path().string(), "");
}

const std::string& StartedFolder() {
  static const std::string folder = FolderStartedFrom();
  return folder;
}

// Taken before main, while the working folder is still the one the program was started in.
[[maybe_unused]] const bool kStartedFolderTaken = !StartedFolder().empty();

}  // namespace

std::vector<std::string> ProgramStartFolders() {
  std::vector<std::string> folders;
  if (!StartedFolder().empty()) folders.push_back(StartedFolder());
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::string folder = JoinPath(exe.parent_path().string(), "");
    // A program started directly, not through a link, usually yields the same folder twice.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}

std::string RegistryBesideProgram(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::error_code ec;
    const std::string registry = JoinPath(folder, "registry");
    if (fs::is_directory(registry, ec)) return registry;
  }
  return "";
}

}  // namespace tesser
