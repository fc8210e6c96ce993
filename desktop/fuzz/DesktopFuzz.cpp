// Fuzz target for the desktop's readers of outside files. The first byte chooses the code under test,
// the rest is its input:
//   0  a uuencoded file: listed, then every entry extracted into a private folder (1 MiB cap);
//   1  an archive entry name through the sink's check, with and without stored folders.
// A crash, a hang, an exception out of a reader, a checked name that could leave its folder, or a file
// written anywhere but the private folder is a find.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/ExtractSink.h"
#include "desktop/UUArchiveReader.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own, removed at exit, with an empty target inside; the target's parent must stay as
// it is.
struct PrivateFolder {
  fs::path path;
  PrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "desktop-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& Parent() {
  static const PrivateFolder folder;
  return folder.path;
}

void FuzzUU(std::string_view input) {
  using namespace tesser;
  const fs::path target = Parent() / "target";
  fs::remove_all(target);
  fs::create_directory(target);
  MemoryStream in(input);
  TUUArchiveReader reader(in);
  std::size_t listed = 0;
  try {
    listed = reader.List().size();
  } catch (const EArchiveError&) {
    return;
  }
  TExtractSink sink(target.string(), true, 1 << 20);
  reader.Extract(nullptr, sink);
  if (sink.Written() > listed) std::abort();
  std::size_t beside = 0;
  for (const auto& entry : fs::directory_iterator(Parent())) beside += entry.path() != target;
  if (beside != 0) std::abort();
}

void FuzzName(std::string_view name) {
  using namespace tesser;
  for (const bool restore : {true, false}) {
    TSafeName safe;
    std::string why;
    if (!CheckEntryName(name, restore, safe, why)) continue;
    if (!restore && safe.Components.size() > 1) std::abort();
    if (safe.Components.empty() && !(safe.Folder && !restore)) std::abort();
    for (const std::string& part : safe.Components) {
      if (part.empty() || part == "." || part == ".." ||
          part.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        std::abort();
    }
    const std::string first = safe.Components.empty() ? std::string() : safe.Components.front();
    if (first.size() >= 2 && std::isalpha(static_cast<unsigned char>(first[0])) && first[1] == ':')
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 2) {
    case 0:
      FuzzUU(rest);
      break;
    default:
      FuzzName(rest);
      break;
  }
  return 0;
}
