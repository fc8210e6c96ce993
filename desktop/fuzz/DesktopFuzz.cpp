// Fuzz target for the desktop's readers of outside files. The first byte chooses the code under test,
// the rest is its input:
//   odd         an archive entry name through the sink's check, with and without stored folders;
//   6           a signature file (".twx") as the verify dialog reads it: its blocks read, each signature
//               block parsed, its key chain checked, and its texts and key-chain tree made;
//   other even  an archive, by the byte / 2 modulo 3: 0 uuencoded, 1 ARJ, 2 ARC (so 0, 2 and 4): listed,
//               then every entry extracted into a private folder (1 MiB cap).
// A crash, a hang, an exception out of a reader (but ESignatureFile, the signature reader's refusal), a
// checked name that could leave its folder, a file written anywhere but the private folder, or a block,
// key block or key-chain tree past the signature reader's caps is a find.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ArcArchiveReader.h"
#include "desktop/ArjArchiveReader.h"
#include "desktop/DesktopFileSet.h"
#include "desktop/ExtractSink.h"
#include "desktop/SignatureFormat.h"
#include "desktop/SignatureInfo.h"
#include "desktop/SignatureReader.h"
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

std::size_t CountNodes(const tesser::TChainNode& node) {
  std::size_t count = 1;
  for (const auto& child : node.Children) count += CountNodes(child);
  return count;
}

void FuzzSignatureFile(std::string_view input) {
  using namespace tesser;
  MemoryStream in(input);
  try {
    TSignatureLineReader reader(in);
    std::vector<std::string> lines;
    std::size_t signatures = 0;
    while (!reader.AtEnd()) {
      const int kind = TDesktopFileSet::ReadSignatureBlock(reader, lines);
      if (lines.size() > kMaxBlockLines) std::abort();
      if (kind != 2) continue;
      if (++signatures > kMaxSignaturesPerFile) return;
      TSignatureInfo info;
      std::vector<std::string> values;
      TDesktopFileSet::ParseSignatureBlock(lines, info.Chain, info.Time, values);
      if (info.Chain.size() > kMaxKeyBlocksPerSignature) std::abort();
      for (const auto& block : info.Chain)
        if (block.size() > kMaxKeyBlockLines) std::abort();
      info.ChainBreak = TDesktopFileSet::VerifyKeyChain(info.Chain);
      if (info.ChainBreak >= static_cast<int>(info.Chain.size())) std::abort();
      SignatureHistoryLines(info);
      // Each block adds at most four nodes to the tree.
      if (CountNodes(SignatureChainTree(info)) > 1 + 4 * info.Chain.size()) std::abort();
    }
  } catch (const ESignatureFile&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 1)
    FuzzName(rest);
  else if (data[0] == 6)
    FuzzSignatureFile(rest);
  else
    FuzzArchive(data[0] / 2 % 3, rest);
  return 0;
}
