/*
 * Cuts mail text into head, body and lines, picks values out of it and decodes a Base64 block into
 * a stream. The line loops rest on one pair: LineEnd finds where a line stops and LineEndAt how
 * many characters its line end takes, so CR LF, CR and LF are treated alike. The splits return
 * views into the caller's text, which has to outlive them, while header values, addresses and list
 * entries are strings of their own.
 */
#include "proxy/EnvelopeHelpers.h"

#include <array>
#include <cstdint>

#include "engine/KeyTags.h"
#include "mail/Base64.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

// The length of the line end at position (0 when none starts there).
std::size_t LineEndAt(std::string_view text, std::size_t position) {
  if (position >= text.size()) return 0;
  // CR LF counts as one line end of length 2; taken as two it would look like an empty line and
  // end a head too early.
  if (text[position] == '\r') return position + 1 < text.size() && text[position + 1] == '\n' ? 2 : 1;
  return text[position] == '\n' ? 1 : 0;
}

// The end of the line that starts at position: the offset of its line end, or text.size().
std::size_t LineEnd(std::string_view text, std::size_t position) {
  const std::size_t end = text.find_first_of("\r\n", position);
  return end == std::string_view::npos ? text.size() : end;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Sextets collected into whole bytes; a fill or the end flushes a short group.
class TSextetCollector {
 public:
  explicit TSextetCollector(Stream& output) : output_(output) {}
  void Put(char c) {
    bits_ = bits_ << 6 | Base64CharValue(c);
    if (++count_ == 4) Flush();
  }
  void Flush() {
    // Four sextets give 3 bytes, three give 2, two give 1, and a lone one gives none and is
    // dropped. The shift moves a short group to the top of 24 bits: "TQ" is 19 and 16, so bits_ is
    // 0x4D0, shifted by 12 it is 0x4D0000, and the one byte is 0x4D, "M".
    const std::size_t bytes = count_ * 6 / 8;
    std::array<std::uint8_t, 3> out{};
    const std::uint32_t bits = bits_ << (6 * (4 - count_));
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(bits >> (16 - 8 * i));
    if (bytes > 0) output_.WriteBuffer(out.data(), bytes);
    bits_ = 0;
    count_ = 0;
  }

 private:
  Stream& output_;
  std::uint32_t bits_ = 0;
  std::size_t count_ = 0;
};

}  // namespace

TMailSplit SplitAtEmptyLine(std::string_view text) {
  std::size_t position = 0;
  std::size_t head_end = 0;
  while (position < text.size()) {
    const std::size_t end = LineEnd(text, position);
    const std::size_t next = end + LineEndAt(text, end);
    // In "A", CR LF, CR LF, "B" the second line starts and ends at offset 3, so the head is "A"
    // and the body begins at 5.
    if (end == position) return {text.substr(0, head_end), text.substr(next), true};
    head_end = end;
    position = next;
  }
  return {text.substr(0, head_end), {}, false};
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t end = LineEnd(text, position);
    lines.push_back(text.substr(position, end - position));
    position = end + LineEndAt(text, end);
  }
  return lines;
}

std::string GetHeaderValue(std::string_view text, std::string_view key) {
  // The key is compared as a plain prefix, so it has to bring its colon: "To" would also match
  // "Topic:". A folded continuation line is not joined to the value.
  for (const std::string_view line : SplitLines(SplitAtEmptyLine(text).Head))
    if (StartsWithNoCase(line, key)) return std::string(TrimKeyText(line.substr(key.size())));
  return {};
}

std::string ExtractEnvelopeAddress(std::string_view text) {
  const std::string upper = UpperAscii(text);
  for (const std::string_view command : {"RCPT TO:", "MAIL FROM:"}) {
    // The offset found in the upper-case copy is applied to the original text, so UpperAscii has
    // to keep the length.
    const std::size_t at = upper.find(command);
    if (at != std::string::npos) {
      text = TrimKeyText(text.substr(at + command.size()));
      break;
    }
  }
  // "<" is cut before ":" is sought: "<@relay:joe@host>" becomes "@relay:joe@host>", then
  // "joe@host>", and the cut at ">" leaves "joe@host".
  for (const char mark : {'<', ':'}) {
    const std::size_t at = text.find(mark);
    if (at != std::string_view::npos) text.remove_prefix(at + 1);
  }
  text = text.substr(0, text.find('>'));
  return std::string(TrimKeyText(text));
}

std::string RemoveQuotes(std::string_view text) {
  std::string result;
  for (const char c : TrimKeyText(text))
    if (c != '"') result += c;
  return result;
}

void AppendTextToList(std::vector<std::string>& list, std::string_view text, std::size_t max_length) {
  // The limit applies before the split, so a line it falls into is kept as a shortened entry.
  for (const std::string_view line : SplitLines(text.substr(0, max_length))) list.emplace_back(line);
}

std::string ListText(const std::vector<std::string>& list) {
  std::size_t size = 0;
  for (const std::string& line : list) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : list) text.append(line).append("\r\n");
  return text;
}

std::size_t DecodeBase64Block(std::string_view text, std::size_t position, Stream& output,
                              const TDecodeProgress& progress) {
  TSextetCollector decoder(output);
  std::size_t lines = 0;
  position = std::min(position, text.size());
  while (position < text.size()) {
    std::size_t start = position;
    while (start < text.size() && IsBlank(text[start])) ++start;
    const std::size_t end = LineEnd(text, start);
    // Blanks that run to the end of the text are not an empty line; the offset returned is then
    // text.size().
    if (end == start && start < text.size()) break;  // an empty line
    if (text.substr(start, 2) == "--") break;        // the boundary after a block without its empty line
    for (std::size_t i = start; i < end; ++i) {
      if (IsBase64Char(text[i]))
        decoder.Put(text[i]);
      else if (text[i] == '=')
        decoder.Flush();
    }
    position = end + LineEndAt(text, end);
    if (++lines % DecodeProgressLines == 0 && progress) progress(output);
  }
  // A block that ends without its fill still has a short group waiting here.
  decoder.Flush();
  return position;
}

}  // namespace tesser
