#pragma once
// The tag reader of key text: key header lines of mail ("KELD-QOR-PKYN: ...") and the lines of a
// "QOR-PUBLIC-KEY" block. A tag with its colon may stand anywhere in a line, so the "KELD-QOR-" prefix
// is not required; the value is the rest of the line after the colon, trimmed.
#include <span>
#include <string>
#include <string_view>

namespace tesser {

enum class TTagCase {
  Ignore,  // tags are found in the upper-cased line: "kELD-qor-pkyn:" counts
  Exact,   // tags count only as written
};

struct TKeyTags {
  std::string Name;          // PKYN: owner + "/" + key ID
  std::string Addresses;     // PKYA: comma-separated
  std::string ExtraAddress;  // PKYI: one more address, put in front of the others
  std::string Expiry;        // PKYE: day/month/year
  std::string KeyId;         // PKYR
  std::string Low;           // PKY1: low letters
  std::string High;          // PKY2: high letters
  std::string Low2;          // PKY3: low letters 201 on; several lines are joined
  std::string High2;         // PKY4: high letters 201 on
  std::string Version;       // VERS
  std::string Signature1;    // XID1: signature characters 1 to 70
  std::string Signature2;    // XID2: the rest of the signature
  std::string CertifierId;   // XDSA: key ID of the certifying key
  std::string OwnKeyId;      // XREF: the own key a returned certification is for
};

// The values of the tags in the lines. A line yields at most one tag: the one whose "TAG:" stands
// leftmost. A tag given twice keeps its last value, but for PKY3, whose values are joined. IDL2 is
// recognised and dropped.
TKeyTags ReadKeyTags(std::span<const std::string> lines, TTagCase match);

// Drops characters up to blank (control characters too) at both ends.
std::string_view TrimKeyText(std::string_view text);

}  // namespace tesser
