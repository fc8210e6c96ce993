#pragma once
// Quoted-printable: a stream of text to lines and back.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mail/MailText.h"
#include "platform/Stream.h"

namespace tesser {

// Encodes a stream into lines or decodes lines into a stream; owns neither.
class TQuotedPrintable {
 public:
  // Longest paragraph (text between line ends) each direction accepts.
  static constexpr std::size_t kParagraphBuffer = 24576;
  // Longest encoded line before a soft break, without the "=".
  static constexpr std::size_t kLineLength = 65;

  TQuotedPrintable(Stream& stream, std::vector<std::string>& lines) : stream_(stream), lines_(lines) {}

  // Reads the whole stream from position 0 and appends the encoded lines. A CR or LF (with one directly
  // following CR or LF) ends a paragraph; a line end at the very end of the stream adds no line.
  // Raises "Paragraph is too large" for a paragraph of kParagraphBuffer bytes or more.
  void Encode();

  // Decodes every line and writes the bytes at the stream's position. A line ending in "=" continues
  // the paragraph; any other line ends it with CR LF (none after a final Ctrl-Z). Raises "Paragraph is
  // too large" when a paragraph would reach kParagraphBuffer - 1 bytes.
  void Decode();

 private:
  void EncodeParagraph(std::string_view paragraph);

  Stream& stream_;
  std::vector<std::string>& lines_;
};

// Decodes one text (cut to maxLength characters) and returns the first line of the result.
std::string DecodeQPText(std::string_view text, std::size_t maxLength = kMaxFieldLength);

}  // namespace tesser
