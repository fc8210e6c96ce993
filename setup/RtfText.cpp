/*
 * Turns RTF bytes into UTF-8 text in one forward pass. ReadRtfFile loads the bytes and RtfToText
 * gives them to a Reader, whose loop sends braces to the group stack, backslashes to Control and
 * other characters to Text. Control takes one symbol or control word and leaves words to Word.
 * Whether something is written depends on the innermost group's skip flag and on the count of
 * fallback characters still to be dropped.
 */
#include "setup/RtfText.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <vector>

namespace tesser {
namespace {

// Groups whose text is not part of the document.
constexpr std::array<std::string_view, 12> kSkippedDestinations{
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "listtable", "listoverridetable",
    "themedata", "datastore", "generator"};

// Code 0x2014, the em dash, takes the three-byte branch and becomes E2 80 94.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Surrogate halves have no valid UTF-8 form, so the replacement character stands in for them.
    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += "\xEF\xBF\xBD";
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Group {
  bool skip = false;
  int uc = 1;  // characters that follow a \uN as its fallback
};

class Reader {
 public:
  // The bottom group stands for the text outside all braces. It is never popped, so groups_.back()
  // is valid even when closing braces outnumber opening ones.
  explicit Reader(std::string_view rtf) : in_(rtf.substr(0, kRtfCap)) { groups_.push_back({}); }

  std::string Run() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_++];
      if (c == '{') {
        Open();
      } else if (c == '}') {
        if (groups_.size() > 1) groups_.pop_back();
      } else if (c == '\\') {
        Control();
      } else if (c == '\r' || c == '\n') {
        // Line ends in the source are not text.
      } else {
        Text(static_cast<unsigned char>(c));
      }
    }
    return out_;
  }

 private:
  void Open() {
    // Copying the parent makes skip and uc carry inward; closing the group brings the outer values
    // back. A group beyond the depth limit is still pushed, so that its closing brace matches.
    Group group = groups_.back();
    if (groups_.size() >= static_cast<std::size_t>(kRtfDepth)) group.skip = true;
    groups_.push_back(group);
  }

  void Text(std::uint32_t code) {
    if (pending_fallback_ > 0) {
      --pending_fallback_;
      return;
    }
    if (!groups_.back().skip) AppendUtf8(out_, code);
  }

  void Control() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      if (c == '\'') {
        // For \'e9 the digits give 14 * 16 + 9 = 233, the letter U+00E9. Without two hex digits
        // nothing more is consumed, and what follows is read as ordinary input.
        const int hi = pos_ < in_.size() ? HexDigit(in_[pos_]) : -1;
        const int lo = pos_ + 1 < in_.size() ? HexDigit(in_[pos_ + 1]) : -1;
        if (hi >= 0 && lo >= 0) {
          pos_ += 2;
          Text(static_cast<std::uint32_t>(hi * 16 + lo));  // the Latin-1 range of the usual code page
        }
      } else if (c == '*') {
        groups_.back().skip = true;
      } else if (c == '~') {
        Text(0xA0);
      } else if (c == '\\' || c == '{' || c == '}') {
        Text(static_cast<unsigned char>(c));
      } else if (c == '\r' || c == '\n') {
        Emit("\n");
      }
      return;
    }
    std::string word;
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) && word.size() < 32)
      word += in_[pos_++];
    bool has_number = false;
    long number = 0;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
      // Digits after the ninth are read but not counted, which keeps number within a 32-bit long.
      if (digits++ < 9) number = number * 10 + (in_[pos_] - '0');
      has_number = true;
      ++pos_;
    }
    if (negative) number = -number;
    // One blank ends a control word and belongs to it; a second blank is text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    Word(word, has_number, number);
  }

  void Word(const std::string& word, bool has_number, long number) {
    for (std::string_view skipped : kSkippedDestinations)
      if (word == skipped) {
        groups_.back().skip = true;
        return;
      }
    if (word == "par" || word == "line" || word == "sect" || word == "page") {
      Emit("\n");
    } else if (word == "tab") {
      Emit("\t");
    } else if (word == "uc" && has_number) {
      // The limit of 8 keeps a huge number from swallowing the text that follows.
      groups_.back().uc = number < 0 ? 0 : static_cast<int>(number > 8 ? 8 : number);
    } else if (word == "u" && has_number) {
      if (!groups_.back().skip) AppendUtf8(out_, static_cast<std::uint32_t>(number < 0 ? number + 65536 : number));
      pending_fallback_ = groups_.back().uc;
    } else if (word == "emdash") {
      Text(0x2014);
    } else if (word == "endash") {
      Text(0x2013);
    } else if (word == "bullet") {
      Text(0x2022);
    } else if (word == "lquote" || word == "rquote") {
      Text('\'');
    } else if (word == "ldblquote" || word == "rdblquote") {
      Text('"');
    }
  }

  void Emit(std::string_view text) {
    // A break or tab ends the wait for fallback characters, so a missing one does not cost the
    // next paragraph its first letter.
    pending_fallback_ = 0;
    if (!groups_.back().skip) out_ += text;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<Group> groups_;
  int pending_fallback_ = 0;
  std::string out_;
};

}  // namespace

std::string RtfToText(std::string_view rtf) { return Reader(rtf).Run(); }

bool ReadRtfFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes(kRtfCap, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the cap leaves the buffer partly filled; gcount cuts off the unused zero
  // bytes.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  text = RtfToText(bytes);
  return true;
}

}  // namespace tesser
