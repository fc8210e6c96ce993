#pragma once
// The ".twx" signature file: its markers, tags and header texts, the caps its reader holds to, and the
// signing time's text form. A ".twx" arrives from anyone, so everything that reads one stays inside the
// caps below; past a cap the file is not a valid signature.
//
//   "// " + each of the three header lines
//   FILE-INFO / "Filename: " + name / "Filesize: " + size + " bytes" / INFO-END
//   per signature: DSA-SIGNATURE, FILE-XID1: FILE-XID2: FILE-XKEY: FILE-XDAT: DATA-XID1: DATA-XID2:
//   DATA-XKEY:, the chain's "DSA-PUBLIC-KEY" ... "KEY-END" blocks in chain order, SIGNATURE-END
// Every line ends CR LF. A signature text longer than 70 characters goes on in its XID2 line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

namespace tesser {

inline constexpr char kSignatureExtension[] = ".twx";
inline constexpr char kSignatureLineEnd[] = "\r\n";
inline constexpr char kSignatureComment[] = "//";

inline constexpr char kFileInfoMarker[] = "FILE-INFO";
inline constexpr char kInfoEndMarker[] = "INFO-END";
inline constexpr char kSignatureMarker[] = "DSA-SIGNATURE";
inline constexpr char kSignatureEndMarker[] = "SIGNATURE-END";

inline constexpr char kFilenameTag[] = "Filename:";
inline constexpr char kFilesizeTag[] = "Filesize:";
inline constexpr char kNameSignature1Tag[] = "FILE-XID1:";
inline constexpr char kNameSignature2Tag[] = "FILE-XID2:";
inline constexpr char kNameKeyTag[] = "FILE-XKEY:";
inline constexpr char kTimeTag[] = "FILE-XDAT:";
inline constexpr char kDataSignature1Tag[] = "DATA-XID1:";
inline constexpr char kDataSignature2Tag[] = "DATA-XID2:";
inline constexpr char kDataKeyTag[] = "DATA-XKEY:";

// Characters of a signature text on its first line.
inline constexpr std::size_t kSignatureFirstPart = 70;

// Caps of the reader.
inline constexpr std::int64_t kMaxSignatureFileSize = 8 << 20;
inline constexpr std::size_t kMaxSignatureLineLength = 4096;
inline constexpr std::size_t kMaxKeyBlockLines = 16;
inline constexpr std::size_t kMaxKeyBlocksPerSignature = 16;
inline constexpr std::size_t kMaxSignaturesPerFile = 256;
// The lines one block may keep: the eight value lines, the chain's blocks with their markers, the ends.
inline constexpr std::size_t kMaxBlockLines = 10 + kMaxKeyBlocksPerSignature * (kMaxKeyBlockLines + 2);

// The three lines the program writes after "// " at the head of a new signature file.
const std::vector<std::string>& SignatureHeaderLines();

// The signing time as a day count in the 23-character scientific form (a sign slot, one digit, ".",
// fourteen digits, "E", the exponent's sign and four digits) with the leading blank removed. Written and
// read the same whatever the locale.
std::string SignatureTimeText(TDateTime time);
// The number of a time text; nothing unless the whole text is a finite number.
std::optional<TDateTime> ParseSignatureTime(std::string_view text);

// The signing time as the verify dialogs show it: lower case.
std::string SignatureDateText(TDateTime time);

}  // namespace tesser
