// Fuzz target for the desktop's readers of outside files. The first byte chooses the code under test,
// the rest is its input:
//   odd         an archive entry name through the sink's check, with and without stored folders;
//   even        an archive, by the byte / 2 modulo 3: 0 uuencoded, 1 ARJ, 2 ARC (so 0, 2 and 4): listed,
//               then every entry extracted into a private folder (1 MiB cap).
// A crash, a hang, an exception out of a reader, a checked name that could leave its folder, or a file
// written anywhere but the private folder is a find.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/ArcArchiveReader.h"
#include "desktop/ArjArchiveReader.h"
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

void FuzzArchive(int kind, std::string_view input) {
  using namespace tesser;
  const fs::path target = Parent() / "target";
  fs::remove_all(target);
  fs::create_directory(target);
  MemoryStream in(input);
  std::unique_ptr<TArchiveReader> reader_owner;
  if (kind == 0)
    reader_owner = std::make_unique<TUUArchiveReader>(in);
  else if (kind == 1)
    reader_owner = std::make_unique<TArjArchiveReader>(in);
  else
    reader_owner = std::make_unique<TArcArchiveReader>(in);
  TArchiveReader& reader = *reader_owner;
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
  if (data[0] % 2 == 1)
    FuzzName(rest);
  else
    FuzzArchive(data[0] / 2 % 3, rest);
  return 0;
}
