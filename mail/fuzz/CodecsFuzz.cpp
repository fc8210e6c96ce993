// Fuzz target: any bytes as the lines of an encoded part, through each decoder: base64 line by line and
// as single lines, quoted-printable text and paragraphs, uuencoded lines and "begin" lines. Decoders
// refuse with their own errors ("Invalid Character", "Paragraph is too large"); a crash, a hang or any
// other exception is a find.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/Base64.h"
#include "mail/MailErrors.h"
#include "mail/QuotedPrintable.h"
#include "mail/UUCode.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }

  // The decoders' own refusals are project exceptions; anything else escapes as a find.
  const auto quietly = [](auto decode) {
    try {
      decode();
    } catch (const Exception&) {
    }
  };
  quietly([&] {
    TBase64Decoder base64;
    std::string out;
    for (const std::string& line : lines) base64.Add(line, out);
    base64.Finish(out);
  });
  for (const std::string& line : lines) {
    quietly([&] { DecodeBase64Line(line); });
    quietly([&] { DecodeQPText(line); });
    quietly([&] { UUDecodeLine(line); });
    if (IsUUBeginLine(line)) UUBeginFileName(line);
  }
  quietly([&] {
    MemoryStream decoded;
    std::vector<std::string> qp = lines;
    TQuotedPrintable(decoded, qp).Decode();
  });
  return 0;
}
