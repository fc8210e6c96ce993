/*
 * Translates between Windows paths and host paths over the drive table. ToHost picks the drive,
 * walks the remaining names one at a time under its folder, then checks that the result with links
 * resolved is still inside. ToWin goes the other way by comparing path text only, choosing the
 * deepest drive folder that holds the path. Both use IsInside for containment.
 */
#include "platform/WinPath.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

[[noreturn]] void Refuse(std::string_view path, const std::string& why) {
  throw EWinPath("Refused path \"" + std::string(path) + "\": " + why);
}

// Whether path lies in folder (or is it), both already free of "." and "..".
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a final "/" of the folder
    // Whole components are compared, so "/data/ab" is not inside "/data/a", as a plain text prefix
    // test would claim.
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

WinPath::WinPath() : drives_(DriveTable::Load()) {}

std::string WinPath::ToHost(std::string_view win_path) const {
  if (win_path.find('\0') != std::string_view::npos) Refuse("(NUL)", "it holds a NUL byte");
  std::string_view rest = win_path;
  const DriveInfo* drive = nullptr;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = drives_.Find(rest[0]);
    if (!drive) Refuse(win_path, "there is no drive " + std::string(1, UpperAscii(rest[0])) + ":");
    // What remains must be empty or start with a separator: "C:" alone means the drive's folder,
    // while "C:name" is refused.
    rest.remove_prefix(2);
    if (!rest.empty() && !IsSeparator(rest.front()))
      Refuse(win_path, "it is relative to a drive's current folder");
  } else if (!rest.empty() && IsSeparator(rest.front())) {
    drive = drives_.FirstFixed();
    if (!drive) Refuse(win_path, "there is no fixed drive");
  } else {
    Refuse(win_path, "it is not an absolute path");
  }
  if (drive->path.empty()) Refuse(win_path, "the drive has no folder");

  std::string host = drive->path;
  // Each turn drops any run of separators and takes one name, so "\a\\b\" yields "a" and "b", and
  // the empty name after the last separator ends the loop.
  while (!rest.empty()) {
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end);
    if (name.empty()) break;
    if (name == "." || name == "..") Refuse(win_path, "it holds \".\" or \"..\"");
    // Each name is matched against the folder found so far, so the order from the top down
    // matters.
    host = ResolveExisting(host, name);
  }

  // Links are followed as far as the path exists: wherever they lead must still be on the drive.
  std::error_code ec;
  // The drive's folder is resolved as well, since it may itself be reached through a link;
  // comparing a resolved path with an unresolved folder would then refuse valid paths.
  const fs::path folder = fs::weakly_canonical(drive->path, ec);
  if (ec) Refuse(win_path, "the drive's folder cannot be resolved: " + ec.message());
  const fs::path resolved = fs::weakly_canonical(host, ec);
  if (ec) Refuse(win_path, "it cannot be resolved: " + ec.message());
  if (!IsInside(resolved, folder))
    Refuse(win_path, "it leads out of drive " + std::string(1, drive->letter) + ":");
  // The resolved form serves only the check; the caller gets the path with its links as they
  // stand.
  return host;
}

std::optional<std::string> WinPath::ToWin(std::string_view host_path) const {
  // Normalizing is done on the text alone, so links are not followed and the path must be spelled
  // below the drive's folder as the table has it.
  const fs::path path = fs::path(host_path).lexically_normal();
  const DriveInfo* best = nullptr;
  std::size_t best_depth = 0;
  for (const DriveInfo& d : drives_.Drives()) {
    if (d.path.empty()) continue;
    const fs::path folder = fs::path(d.path).lexically_normal();
    if (!IsInside(path, folder)) continue;
    const auto depth = static_cast<std::size_t>(std::distance(folder.begin(), folder.end()));
    // Depth counts components. With C: on "/d" (2) and D: on "/d/x" (3), "/d/x/y" goes to D: and
    // becomes "D:\y". On equal depth the earlier drive stays.
    if (!best || depth > best_depth) {
      best = &d;
      best_depth = depth;
    }
  }
  if (!best) return std::nullopt;
  std::string win = std::string(1, best->letter) + ":\\";
  const fs::path relative = path.lexically_relative(fs::path(best->path).lexically_normal());
  bool first = true;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    // The folder itself gives the relative path ".", which is skipped and leaves just "X:\"; an
    // empty part comes from a trailing slash.
    if (name.empty() || name == ".") continue;
    if (!first) win += '\\';
    win += name;
    first = false;
  }
  return win;
}

}  // namespace tesser
