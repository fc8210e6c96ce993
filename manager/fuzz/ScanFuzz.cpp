// Fuzz target: read any bytes as a message with the content scanner's decoder, scan them by a profile
// that bans, filters and scores, and rewrite them by the scan's part marks. The marks of a scan must
// always be taken by the rewrite, and a message with nothing removed must come out as it went in; the
// decoder's offsets must never go backwards nor past the input. Anything else is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "manager/ContentScanner.h"
#include "manager/MimeDecode2.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Decode(std::string_view bytes) {
  using namespace tesser;
  TMimeDecode2 decoder;
  MemoryStream input(bytes), output;
  std::int64_t last = 0;
  const auto offset_ok = [&](TMimeDecode2& d) {
    Check(d.LineOffset() >= last && d.LineOffset() <= static_cast<std::int64_t>(bytes.size()));
    last = d.LineOffset();
  };
  decoder.OnPartHeaderEnd = [&](TMimeDecode2& d) {
    offset_ok(d);
    d.SetOutputStream(&output);
  };
  decoder.OnPartLine = [&](TMimeDecode2& d, const char*, std::size_t length) {
    offset_ok(d);
    Check(length <= TMimeDecode2::kMaxLine);
  };
  decoder.OnPartEnd = offset_ok;
  decoder.DecodeStream(input);
  Check(decoder.PeakBufferSize() <= TMimeDecode2::kMaxLine + 2);
}

void ScanAndRewrite(std::string_view bytes) {
  using namespace tesser;
  TContentScanner scanner;
  scanner.BannedFiles() = {".EXE", "APPLICATION/X-MSDOWNLOAD", "BANNED.TXT"};
  scanner.FilterFiles() = {".VCF", "IMAGE/PNG", ""};
  scanner.TextPhrases() = {"secret", "TOP SECRET", ""};
  scanner.TextPhraseWeight() = {"60", "heavy", "10"};
  MemoryStream input(bytes);
  scanner.ScanStream(input);
  MemoryStream output;
  try {
    scanner.RewriteMessage(input, output);
  } catch (const EContentScanError&) {
    std::abort();
  }
  if (!scanner.Changed()) Check(output.ToString() == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Decode(bytes);
  ScanAndRewrite(bytes);
  return 0;
}
