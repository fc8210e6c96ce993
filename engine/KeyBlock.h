#pragma once
// Key text blocks, the form in which public keys travel between installations.
//
// "QOR-PUBLIC-KEY", then tagged lines: KELD-QOR-PKYN (owner/key ID), PKYA (addresses, only when there
// are any), PKYE (expiry dd/mm/yyyy), PKYR (key ID), the key letters (PKY1 low, PKY2 high; letters
// 201 on in PKY3 and PKY4 once a string has more than 232), VERS (version "-" class), XID1 and XID2
// (the certification signature, 70 characters, then the rest) and XDSA (the certifier's key ID),
// the last three even when empty; then "KEY-END".
//
// "DSA-PUBLIC-KEY", then ten untagged lines: owner, key ID, expiry, version (with its class, as VERS),
// addresses, the DSA public key text, signature, signing name, signature ID, signing address; then
// "KEY-END".
//
// Key files (".twk") hold any number of such blocks; KeyFileBlocks is the one walker over them.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeyTables.h"

namespace tesser {

inline constexpr char QORKeyBlockMarker[] = "QOR-PUBLIC-KEY";
// A returned certification travels in a block of its own, read as a QOR block.
inline constexpr char QORKeySignUpdateMarker[] = "QOR-KEY-SIGN-UPDATE";
inline constexpr char DSAKeyBlockMarker[] = "DSA-PUBLIC-KEY";
inline constexpr char KeyBlockEnd[] = "KEY-END";
inline constexpr std::size_t DSAKeyBlockLines = 10;

// A key ID that may come from outside and become a table key: 1 to 20 of [0-9A-Za-z-].
bool IsValidKeyId(std::string_view key_id);

// The class carried by a version text: the digit after its first "-", which is then removed with the
// "-"; without a "-", a leading digit. Anything else, and a class above 4, gives 0.
int TakeKeyClass(std::string& version);
// The group of an imported key: 0 "Version 3.0", 1 "Personal", 2 "Group", 3 "Organisation",
// 4 "Secure Channel"; other classes count as 0.
std::string KeyGroupOfClass(int key_class);

// The ID of the public key in the split letter form, or "" unless the letters are "A".."P", of equal
// length, and make up exactly one public key that the public-key component loads.
std::string KeyIdOfPublicKeyLetters(std::string_view low, std::string_view high);

// The class a stored key's group stands for: the tables keep the group, not the class. Groups
// outside the table give 0.
int KeyClassOfGroup(std::string_view group);

// The texts that key blocks and the key header lines of mail share.
// Expiry as "dd/mm/yyyy".
std::string KeyExpiryText(TDateTime expires);
// The version with the class of the record's group as its "-" suffix, unless it already holds a "-".
std::string KeyVersionText(const TKeyRecord& record);
// One line of key letters: its tag ("PKY1" to "PKY4") and its letters, a view into the given strings.
struct TKeyLetterLine {
  std::string_view Tag;
  std::string_view Letters;
};
// PKY1 (low) and PKY2 (high) with the whole strings while neither has more than 232 letters; else
// their first 200 letters there and every letter after in PKY3 and PKY4, so no key is cut short.
std::vector<TKeyLetterLine> KeyLetterLines(std::string_view low, std::string_view high);

// Appends the QOR block of a record whose block 1 opened to the split letters. The class that a
// version without "-" gets is the one of the record's group.
void AppendQORKeyBlock(std::vector<std::string>& list, const TKeyRecord& record, std::string_view low,
                       std::string_view high);
// Appends the DSA block of a record whose block 1 opened to the key text.
void AppendDSAKeyBlock(std::vector<std::string>& list, const TKeyRecord& record, std::string_view key_text);

// The fields of one DSA key to import, named so that no caller swaps them.
struct TDSAKeyImport {
  std::string DisplayName;  // owner + "/" + key ID
  std::string KeyText;      // the DSA public key text
  std::string SigningAddress;
  std::string CertifierId;  // the signature's key ID; the key's own ID for a root key
  std::string SigningName;
  std::string Signature;
  std::string Addresses;
  std::string Version;
  std::string Expiry;  // day/month/year
  std::string KeyId;
};

// The fields from the ten lines of a DSA block (the lines between the marker and "KEY-END"); nothing
// when there are fewer than ten.
std::optional<TDSAKeyImport> DSAKeyImportFromBlock(std::span<const std::string> lines);

// --- Key files ---------------------------------------------------------------------------------------
enum class TKeyBlockKind { QOR, DSA };

struct TKeyFileBlock {
  TKeyBlockKind Kind = TKeyBlockKind::QOR;
  // The lines between the marker and the end, a trailing CR dropped. Tags in them are read by the
  // caller with its own TTagCase.
  std::vector<std::string> Lines;
  // DSA blocks: the fields by role, for ImportDSAKey.
  std::optional<TDSAKeyImport> DSA;
};

struct TKeyFileWalk {
  std::vector<TKeyFileBlock> Blocks;  // in file order; empty blocks left out
  std::size_t ShortDSABlocks = 0;     // DSA blocks of fewer than ten lines: skipped whole
};

// Walks the lines of a key file. A marker ("QOR-PUBLIC-KEY", "QOR-KEY-SIGN-UPDATE", "DSA-PUBLIC-KEY")
// or "KEY-END" is a whole line as written, trailing CR and blanks aside; a marker starts a block and
// drops what was gathered. A block ends at "KEY-END" or at the file's last line, which belongs to it.
// Lines before the first marker, and lines after a "KEY-END" that no marker follows, form a block of
// the last marker's kind (QOR before any). Never raises but for memory.
TKeyFileWalk KeyFileBlocks(std::span<const std::string> lines);

// A key file bigger than this is refused unread.
inline constexpr std::size_t MaxKeyFileSize = std::size_t{8} << 20;
// The lines of a key file, split at LF with a trailing CR dropped; no empty last line for a final line
// break. nullopt when the file cannot be read or is bigger than MaxKeyFileSize.
std::optional<std::vector<std::string>> ReadKeyFileLines(const std::string& path);

}  // namespace tesser
