/*
 * Turns public key records into blocks of text lines and key files back into such blocks. On the
 * way out the two Append functions take a record with its already opened key text and add one
 * complete block, from marker to end line, to the caller's list. On the way in ReadKeyFileLines
 * cuts a file into lines and KeyFileBlocks groups them; DSA blocks are also split into fields by
 * position, while the tags of QOR lines are left to the caller. The class helpers convert between
 * the digit in a version text and the group name through one table.
 */
#include "engine/KeyBlock.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "crypto/QORCrypt.h"
#include "engine/TextForms.h"
#include "platform/DateTime.h"
#include "platform/TextWidth.h"

namespace tesser {
namespace {

constexpr std::size_t kShortLetters = 232;    // letters per string that fit one line each
constexpr std::size_t kLettersPerLine = 200;  // otherwise: 200 in the first line of each string
constexpr std::size_t kSignatureFirstPart = 70;

// The index is the class, so the order is part of the format: "Group" at index 2 is written as
// "-2" and read back from it. The upper bound 4 in TakeKeyClass and KeyGroupOfClass has to follow
// the size of this table.
constexpr std::array<const char*, 5> kGroups = {"Version 3.0", "Personal", "Group", "Organisation",
                                                "Secure Channel"};

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The line as a marker compares: trailing CR and blanks dropped, case kept.
std::string_view MarkerText(std::string_view line) {
  // Only the end is trimmed, so an indented marker counts as an ordinary line.
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

bool AreKeyLetters(std::string_view letters) {
  return std::all_of(letters.begin(), letters.end(), [](char c) { return c >= 'A' && c <= 'P'; });
}

}  // namespace

bool IsValidKeyId(std::string_view key_id) {
  if (key_id.empty() || key_id.size() > TKeyRecordWidth::KeyId) return false;
  for (const char c : key_id) {
    // Explicit ranges keep the answer independent of the locale, which isalnum would not.
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string KeyIdOfPublicKeyLetters(std::string_view low, std::string_view high) {
  if (low.size() != high.size() || !AreKeyLetters(low) || !AreKeyLetters(high)) return {};
  try {
    MemoryStream stream;
    LetterPairsToStream(stream, low, high);
    // Writing left the position at the end, and the load has to start at the first byte.
    stream.SetPosition(0);
    TQORCrypto crypto;
    crypto.PublicKey().LoadFromStream(stream);
    // Bytes left over mean that the letters hold more than one key, so the ID would not stand for
    // the whole text.
    if (stream.Position() != stream.Size()) return {};
    return crypto.PublicKey().GetID();
  } catch (const std::exception&) {
    return {};
  }
}

// The text changes only when a digit follows the first dash: "3.0-2" gives 2 and becomes "3.0",
// "3.0-7" loses its suffix too but gives 0, and "3.0-x" stays as it is and gives 0. Without a
// dash, "3.0" gives 3.
int TakeKeyClass(std::string& version) {
  const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : -1; };
  int key_class = 0;
  const std::size_t dash = version.find('-');
  if (dash == std::string::npos) {
    key_class = version.empty() ? -1 : digit(version.front());
  } else if (dash + 1 < version.size() && digit(version[dash + 1]) >= 0) {
    key_class = digit(version[dash + 1]);
    version.erase(dash, 2);
  } else {
    key_class = -1;
  }
  return key_class >= 0 && key_class <= 4 ? key_class : 0;
}

std::string KeyGroupOfClass(int key_class) {
  return kGroups[key_class >= 0 && key_class <= 4 ? static_cast<std::size_t>(key_class) : 0];
}

std::string KeyExpiryText(TDateTime expires) { return FormatDateTime("dd/mm/yyyy", expires); }

std::string KeyVersionText(const TKeyRecord& record) {
  // A suffix that is already there wins over the group, so a version does not end up with two
  // classes.
  if (record.Version.find('-') != std::string::npos) return record.Version;
  return record.Version + "-" + std::to_string(KeyClassOfGroup(record.GroupName));
}

std::vector<TKeyLetterLine> KeyLetterLines(std::string_view low, std::string_view high) {
  // One long string is enough to split both: with 233 letters each, the lines hold 200, 200, 33
  // and 33.
  if (low.size() <= kShortLetters && high.size() <= kShortLetters) return {{"PKY1", low}, {"PKY2", high}};
  const auto rest = [](std::string_view letters) {
    // The min keeps substr from throwing when one string is shorter than 200: 150 low letters
    // beside 240 high ones give an empty PKY3.
    return letters.substr(std::min(letters.size(), kLettersPerLine));
  };
  return {{"PKY1", low.substr(0, kLettersPerLine)},
          {"PKY2", high.substr(0, kLettersPerLine)},
          {"PKY3", rest(low)},
          {"PKY4", rest(high)}};
}

int KeyClassOfGroup(std::string_view group) {
  // Starts at 1 because 0 is also the answer for a group that is not in the table.
  for (std::size_t key_class = 1; key_class < kGroups.size(); ++key_class)
    if (group == kGroups[key_class]) return static_cast<int>(key_class);
  return 0;
}

void AppendQORKeyBlock(std::vector<std::string>& list, const TKeyRecord& record, std::string_view low,
                       std::string_view high) {
  const std::string tag = "KELD-QOR-";
  list.emplace_back(QORKeyBlockMarker);
  list.push_back(tag + "PKYN:" +
                 (record.OwnerName.empty() ? record.DisplayName : record.OwnerName + "/" + record.KeyId));
  if (!record.Addresses.empty()) list.push_back(tag + "PKYA:" + record.Addresses);
  list.push_back(tag + "PKYE:" + KeyExpiryText(record.Expires));
  list.push_back(tag + "PKYR:" + record.KeyId);
  for (const TKeyLetterLine& line : KeyLetterLines(low, high))
    list.push_back(tag + std::string(line.Tag) + ":" + std::string(line.Letters));
  list.push_back(tag + "VERS:" + KeyVersionText(record));
  const std::string_view signature = record.Signature;
  list.push_back(tag + "XID1:" + std::string(signature.substr(0, kSignatureFirstPart)));
  // A signature of 100 characters is split into 70 and 30; with 40, the min keeps substr inside
  // the text and XID2 is empty.
  list.push_back(tag +
                 "XID2:" + std::string(signature.substr(std::min(signature.size(), kSignatureFirstPart))));
  list.push_back(tag + "XDSA:" + CutToWidth(record.SignatureId, TKeyRecordWidth::SignatureId));
  list.emplace_back(KeyBlockEnd);
}

// Without tags the order of the lines is the format: DSAKeyImportFromBlock takes the fields by the
// same positions, so an empty field must still occupy its line.
void AppendDSAKeyBlock(std::vector<std::string>& list, const TKeyRecord& record, std::string_view key_text) {
  list.emplace_back(DSAKeyBlockMarker);
  list.push_back(record.OwnerName);
  list.push_back(record.KeyId);
  list.push_back(KeyExpiryText(record.Expires));
  // With its class, as a QOR block carries it: an imported key keeps only the version, and its group
  // would be lost on the next import.
  list.push_back(KeyVersionText(record));
  list.push_back(record.Addresses);
  list.emplace_back(key_text);
  list.push_back(record.Signature);
  list.push_back(record.SigningName);
  list.push_back(record.SignatureId);
  list.push_back(record.SigningAddress);
  list.emplace_back(KeyBlockEnd);
}

std::optional<TDSAKeyImport> DSAKeyImportFromBlock(std::span<const std::string> lines) {
  // Ten is a minimum: further lines are ignored for the fields, though KeyFileBlocks still keeps
  // them in Lines.
  if (lines.size() < DSAKeyBlockLines) return std::nullopt;
  TDSAKeyImport key;
  key.DisplayName = lines[0] + "/" + lines[1];
  key.KeyId = lines[1];
  key.Expiry = lines[2];
  key.Version = lines[3];
  key.Addresses = lines[4];
  key.KeyText = lines[5];
  key.Signature = lines[6];
  key.SigningName = lines[7];
  key.CertifierId = lines[8];
  key.SigningAddress = lines[9];
  return key;
}

TKeyFileWalk KeyFileBlocks(std::span<const std::string> lines) {
  TKeyFileWalk walk;
  TKeyBlockKind kind = TKeyBlockKind::QOR;
  std::vector<std::string> gathered;
  // Closes the block gathered so far. With nothing gathered there is no block, so a "KEY-END"
  // directly after a marker adds nothing.
  const auto finish = [&] {
    if (gathered.empty()) return;
    TKeyFileBlock block;
    block.Kind = kind;
    if (kind == TKeyBlockKind::DSA) {
      // The fields are taken before the lines are moved into the block below; afterwards gathered
      // no longer holds them.
      block.DSA = DSAKeyImportFromBlock(gathered);
      if (!block.DSA) {
        ++walk.ShortDSABlocks;
        gathered.clear();
        return;
      }
    }
    block.Lines = std::move(gathered);
    // A moved-from vector has no specified content, so it is emptied before the next block is
    // gathered.
    gathered.clear();
    walk.Blocks.push_back(std::move(block));
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view marker = MarkerText(lines[i]);
    if (marker == QORKeyBlockMarker || marker == QORKeySignUpdateMarker || marker == DSAKeyBlockMarker) {
      gathered.clear();
      kind = marker == DSAKeyBlockMarker ? TKeyBlockKind::DSA : TKeyBlockKind::QOR;
      continue;
    }
    const bool end = marker == KeyBlockEnd;
    if (!end) gathered.emplace_back(WithoutLineEnd(lines[i]));
    if (end || i + 1 == lines.size()) finish();
  }
  return walk;
}

std::optional<std::vector<std::string>> ReadKeyFileLines(const std::string& path) {
  // Binary mode keeps the size found by seeking equal to the number of bytes that read delivers.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg reports failure as -1. The size is checked before the buffer is allocated, so an
  // oversized file costs no memory.
  if (size < 0 || static_cast<std::uint64_t>(size) > MaxKeyFileSize) return std::nullopt;
  in.seekg(0, std::ios::beg);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), size)) return std::nullopt;
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    lines.emplace_back(WithoutLineEnd(rest.substr(0, end)));
    // Stepping over the LF makes "a\n" one line, while "a\n\n" gives "a" and an empty line.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return lines;
}

}  // namespace tesser
