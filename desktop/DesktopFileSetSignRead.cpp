/*
 * Reads signature files back in two steps. ReadSignatureBlock cuts the next block out of the line
 * stream and tells its kind, and ParseSignatureBlock splits the lines of a signature block into
 * signatures, key ids, time and key blocks. Both throw ESignatureFile when a size limit is passed,
 * which bounds the memory a file can claim.
 */
#include <array>

#include "desktop/DesktopFileSet.h"
#include "desktop/SignatureFormat.h"
#include "engine/KeyBlock.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

bool IsBlockMarker(std::string_view line) {
  const std::string_view word = TrimBlanks(line);
  return word == kFileInfoMarker || word == kInfoEndMarker || word == kSignatureMarker ||
         word == kSignatureEndMarker;
}

// The trimmed text after the tag when the line starts with it.
bool TakeTagged(std::string_view line, std::string_view tag, std::string& value) {
  if (!line.starts_with(tag)) return false;
  value = std::string(TrimBlanks(line.substr(tag.size())));
  return true;
}

}  // namespace

// Returns 1 for a file information block, 2 for a signature block and 0 at the end of the file or
// when a block is not closed by its own end marker. Lines before the first marker are skipped.
int TDesktopFileSet::ReadSignatureBlock(TSignatureLineReader& file, std::vector<std::string>& lines) {
  lines.clear();
  std::string line;
  for (;;) {
    if (!file.ReadLine(line)) return 0;
    if (IsBlockMarker(line)) break;
  }
  lines.emplace_back(TrimBlanks(line));
  while (file.ReadLine(line)) {
    if (line.starts_with(kSignatureComment)) continue;
    if (lines.size() >= kMaxBlockLines) throw ESignatureFile("A block of the signature file is too long");
    if (IsBlockMarker(line)) {
      lines.emplace_back(TrimBlanks(line));
      break;
    }
    lines.push_back(line);
  }
  if (lines.front() == kFileInfoMarker && lines.back() == kInfoEndMarker && lines.size() > 1) return 1;
  if (lines.front() == kSignatureMarker && lines.back() == kSignatureEndMarker && lines.size() > 1) return 2;
  return 0;
}

// On return values holds the name signature, its key id, the contents signature and its key id, in
// that order. The result is false if either contents value is empty or the time cannot be read;
// time is then left unchanged, while values and key_blocks are already filled.
bool TDesktopFileSet::ParseSignatureBlock(const std::vector<std::string>& lines,
                                          std::vector<TKeyBlockLines>& key_blocks, TDateTime& time,
                                          std::vector<std::string>& values) {
  key_blocks.clear();
  std::array<std::string, 7> parts;  // XID1, XID2, XKEY, XDAT of the name; XID1, XID2, XKEY of the contents
  static constexpr std::array<const char*, 7> kTags = {
      kNameSignature1Tag, kNameSignature2Tag, kNameKeyTag, kTimeTag,
      kDataSignature1Tag, kDataSignature2Tag, kDataKeyTag};
  bool in_key = false;
  for (const std::string& line : lines) {
    const std::string_view word = TrimBlanks(line);
    if (word == kSignatureMarker || word == kSignatureEndMarker) {
      in_key = false;
      continue;
    }
    if (in_key) {
      // Key lines are data: a tag inside a key's owner name must not become a value.
      if (word == KeyBlockEnd) {
        in_key = false;
      } else {
        if (key_blocks.back().size() >= kMaxKeyBlockLines)
          throw ESignatureFile("A key block of the signature file is too long");
        key_blocks.back().push_back(line);
      }
      continue;
    }
    if (word == DSAKeyBlockMarker) {
      if (key_blocks.size() >= kMaxKeyBlocksPerSignature)
        throw ESignatureFile("A signature of the signature file has too many key blocks");
      key_blocks.emplace_back();
      in_key = true;
      continue;
    }
    // A tag that occurs twice keeps its last value.
    for (std::size_t i = 0; i < kTags.size(); ++i)
      if (TakeTagged(word, kTags[i], parts[i])) break;
  }
  // Joins the halves that AddSplitSignature wrote on separate lines.
  values = {parts[0] + parts[1], parts[2], parts[4] + parts[5], parts[6]};
  const std::optional<TDateTime> when = ParseSignatureTime(parts[3]);
  if (values[2].empty() || values[3].empty() || !when) return false;
  time = *when;
  return true;
}

}  // namespace tesser
