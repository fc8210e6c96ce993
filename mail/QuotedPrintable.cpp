/*
 * Turns text into quoted-printable lines and back. Encode gathers bytes up to a line end and hands
 * the paragraph to EncodeParagraph, which cuts it into pieces and appends them escaped; Decode
 * joins soft-broken lines again and writes the paragraph. Both work on a stream and a line list
 * that the caller owns, and neither empties its target first. DecodeQPText runs Decode on one line
 * and a memory stream.
 */
#include "mail/QuotedPrintable.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/MessagePump.h"

namespace tesser {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

[[noreturn]] void ParagraphTooLarge() { throw Exception("Paragraph is too large"); }

void AppendEncoded(std::string& out, std::string_view piece) {
  for (const char ch : piece) {
    // Unsigned, because a plain char may be negative and c >> 4 would then index before kHex.
    const auto c = static_cast<std::uint8_t>(ch);
    // Tab counts as a control character here: it becomes "=09", and "=" (0x3D) becomes "=3D".
    if (c < 32 || c == '=' || c >= 128) {
      out.push_back('=');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

// Replaces every "=XX" escape; the last character of a line is never read as one.
std::string DecodeEscapes(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '=' && i + 2 < line.size()) {
      const int high = HexValue(line[i + 1]);
      const int low = HexValue(line[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high << 4 | low));
        i += 2;
        continue;
      }
    }
    out.push_back(line[i]);
  }
  return out;
}

}  // namespace

void TQuotedPrintable::EncodeParagraph(std::string_view paragraph) {
  std::string line;
  while (true) {
    // Strictly shorter: 65 characters without a blank give one soft-broken line and then an empty
    // one, which Decode joins again.
    if (paragraph.size() < kLineLength) {
      line.clear();
      AppendEncoded(line, paragraph);
      lines_.push_back(line);
      return;
    }
    // Break before the last blank at or before offset kLineLength, else after kLineLength characters.
    std::size_t cut = kLineLength;
    // Stopping above 0 keeps cut at 1 or more, so the loop advances. The blank opens the next
    // piece, at offset 0, where it is not found again.
    for (std::size_t i = std::min(kLineLength, paragraph.size() - 1); i > 0; --i) {
      if (paragraph[i] == ' ') {
        cut = i;
        break;
      }
    }
    line.clear();
    AppendEncoded(line, paragraph.substr(0, cut));
    line.push_back('=');
    lines_.push_back(line);
    paragraph.remove_prefix(cut);
  }
}

void TQuotedPrintable::Encode() {
  stream_.SetPosition(0);
  std::string paragraph;
  std::uint8_t c = 0;
  bool pending = false;  // a paragraph (possibly empty) has begun
  auto next = [&](std::uint8_t& byte) {
    ProcessMessages();
    return stream_.Read(&byte, 1) == 1;
  };
  bool have = next(c);
  while (have) {
    pending = true;
    if (IsLineEnd(c)) {
      EncodeParagraph(paragraph);
      paragraph.clear();
      pending = false;
      have = next(c);
      if (have && IsLineEnd(c)) have = next(c);  // CR LF, LF CR, CR CR and LF LF end one paragraph
      continue;
    }
    // Accepts up to 24575 bytes; earlier paragraphs are already in lines_ when this raises.
    if (paragraph.size() + 1 >= kParagraphBuffer) ParagraphTooLarge();
    paragraph.push_back(static_cast<char>(c));
    have = next(c);
  }
  if (pending) EncodeParagraph(paragraph);
}

void TQuotedPrintable::Decode() {
  std::string paragraph;
  bool open = false;
  for (const std::string& raw : lines_) {
    // A final "=" is a soft break; it is dropped before the escapes are read.
    const bool soft = !raw.empty() && raw.back() == '=';
    const std::string line =
        DecodeEscapes(std::string_view(raw).substr(0, soft ? raw.size() - 1 : raw.size()));
    // Up to 24574 bytes pass, which leaves room for CR LF within kParagraphBuffer.
    if (paragraph.size() + line.size() >= kParagraphBuffer - 1) ParagraphTooLarge();
    paragraph += line;
    open = true;
    if (soft) continue;
    if (line.empty() || line.back() != '\x1A') paragraph += "\r\n";
    stream_.WriteBuffer(paragraph.data(), paragraph.size());
    paragraph.clear();
    open = false;
    ProcessMessages();
  }
  // The last line ended in a soft break, so its text goes out without CR LF.
  if (open && !paragraph.empty()) stream_.WriteBuffer(paragraph.data(), paragraph.size());
}

std::string DecodeQPText(std::string_view text, std::size_t maxLength) {
  std::vector<std::string> lines{std::string(text.substr(0, maxLength))};
  MemoryStream stream;
  TQuotedPrintable(stream, lines).Decode();
  const std::string decoded = stream.ToString();
  // Drops the CR LF that Decode adds and also stops at an escaped line end: "a=0Ab" gives "a".
  return decoded.substr(0, decoded.find_first_of("\r\n"));
}

}  // namespace tesser
