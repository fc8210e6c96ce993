// Runs the mail codecs on hex-encoded inputs, one per stdin line, for the cross-check against python3.
// Usage: mail_codec_cli MODE; each output line is the hex result, or "ERR <text>".
#include <iostream>
#include <string>
#include <vector>

#include "mail/Base64.h"
#include "mail/HeaderWords.h"
#include "mail/QuotedPrintable.h"
#include "mail/UUCode.h"
#include "mail/tests/tools/Hex.h"

namespace {

using tesser::testing::FromHex;
using tesser::testing::ToHex;

// A CR LF at the end closes the last line and adds no empty one: "a\r\n\r\nb\r\n" gives "a", ""
// and "b". Empty input gives no lines, and a lone CR or LF stays inside its line.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    // After a last line without CR LF this passes the size, which ends the loop.
    from = end + 2;
  }
  return lines;
}

std::string Run(const std::string& mode, const std::string& input) {
  using namespace tesser;
  if (mode == "b64enc") return EncodeBase64Bytes(input);
  if (mode == "b64dec") return DecodeBase64Line(input);
  if (mode == "uuenc") return UUEncodeLine(input);
  if (mode == "uudec") return UUDecodeLine(input);
  if (mode == "words") return DecodeHeaderWords(input);
  if (mode == "qpenc") {
    MemoryStream stream(input);
    std::vector<std::string> lines;
    TQuotedPrintable(stream, lines).Encode();
    std::string text;
    // Every line gets a CR LF, the last included, which is the form SplitCrLf takes apart for
    // qpdec.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }
  if (mode == "qpdec") {
    std::vector<std::string> lines = SplitCrLf(input);
    MemoryStream stream;
    TQuotedPrintable(stream, lines).Decode();
    return stream.ToString();
  }
  // main catches this for each input, so an unknown mode prints one ERR line per input line.
  throw std::invalid_argument("unknown mode " + mode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mail_codec_cli b64enc|b64dec|uuenc|uudec|words|qpenc|qpdec\n";
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    try {
      // The hex text is complete before anything is printed, so an exception leaves no partial
      // line and output stays in step with input. Bad hex such as "zz" throws in FromHex and ends
      // up here too.
      std::cout << ToHex(Run(argv[1], FromHex(line))) << '\n';
    } catch (const std::exception& e) {
      std::cout << "ERR " << e.what() << '\n';
    }
  }
  return 0;
}
