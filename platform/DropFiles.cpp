#include "platform/DropFiles.h"

#include <cstring>
#include <string_view>

namespace tesser {
namespace {

std::string_view BlockBytes(HDROP drop) {
  return {static_cast<const char*>(GlobalLock(drop)), GlobalSize(drop)};
}

// Calls visit(index, path) for each path of the list until it answers true; the number of paths visited.
template <class Visit>
std::uint32_t Walk(HDROP drop, const Visit& visit) {
  const std::string_view bytes = BlockBytes(drop);
  std::uint32_t count = 0;
  std::size_t from = 0;
  while (from < bytes.size() && count < kDropFilesCount - 1) {
    const std::size_t end = bytes.find('\0', from);
    // No NUL left, the empty path that ends the list, or a path too long to tell its length.
    if (end == std::string_view::npos || end == from || end - from >= kDropFilesCount) break;
    if (visit(count, bytes.substr(from, end - from))) return count + 1;
    ++count;
    from = end + 1;
  }
  return count;
}

}  // namespace

HDROP MakeDropFiles(const std::vector<std::string>& paths) noexcept {
  std::size_t size = 1;
  for (const std::string& path : paths) {
    if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
    size += path.size() + 1;
  }
  HDROP drop = GlobalAlloc(size);
  if (drop == nullptr) return nullptr;
  char* out = static_cast<char*>(GlobalLock(drop));
  for (const std::string& path : paths) {
    std::memcpy(out, path.data(), path.size());
    out += path.size() + 1;  // the block is zero-filled: the NULs are there
  }
  return drop;
}

std::uint32_t DragQueryFile(HDROP drop, std::uint32_t index, char* buffer, std::uint32_t size) noexcept {
  if (index == kDropFilesCount) return Walk(drop, [](std::uint32_t, std::string_view) { return false; });
  std::string_view found;
  bool there = false;
  Walk(drop, [&](std::uint32_t at, std::string_view path) {
    if (at != index) return false;
    found = path;
    return there = true;
  });
  if (buffer == nullptr) return there ? static_cast<std::uint32_t>(found.size()) : 0;
  if (size == 0) return 0;
  const std::size_t copied = found.size() < size - 1 ? found.size() : size - 1;
  if (copied > 0) std::memcpy(buffer, found.data(), copied);
  buffer[copied] = '\0';
  return static_cast<std::uint32_t>(copied);
}

std::vector<std::string> DroppedPaths(HDROP drop) {
  std::vector<std::string> paths;
  const std::uint32_t count = DragQueryFile(drop, kDropFilesCount, nullptr, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string path(DragQueryFile(drop, i, nullptr, 0) + std::size_t{1}, '\0');
    path.resize(DragQueryFile(drop, i, path.data(), static_cast<std::uint32_t>(path.size())));
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace tesser
