#include "mail/Headers.h"

#include <algorithm>

#include "mail/HeaderWords.h"
#include "mail/MailText.h"

namespace tesser {
namespace {

std::string WithColon(std::string_view name) {
  std::string label(name);
  if (label.empty() || label.back() != ':') label.push_back(':');
  return label;
}

bool IsContinuation(std::string_view line) {
  return line.find(':') == std::string_view::npos ||
         (!line.empty() && (line.front() == ' ' || line.front() == '\t'));
}

// The text after the header's colon and the one character after it.
std::string_view ValueAfterColon(std::string_view line, std::size_t colon) {
  return line.substr(std::min(line.size(), colon + 2));
}

// Letters and digits; bytes of 128 and above are parts of letters in some character set.
bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 128;
}

// Splits an address header incrementally: each piece is scanned once, whatever its length. An item is
// kept as views of the lines it lies in (they outlive the splitter), so a long item on one line is not
// copied before it is decoded.
class AddressSplitter {
 public:
  explicit AddressSplitter(std::vector<std::string>& items) : items_(items) {}

  // Adds more text of the current header. Quote parity counts from the start of the pending item; the
  // kind of quote that masks commas depends on whether the pending text holds a double quote.
  void Append(std::string_view text) {
    const bool doubleMode = pendingHasDouble_ || text.find('"') != std::string_view::npos;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i] == '\t' ? ' ' : text[i];
      if (c == ',' && (doubleMode ? doubleQuotes_ : singleQuotes_) % 2 == 0) {
        Keep(text.substr(start, i - start));
        Emit();
        start = i + 1;
        continue;
      }
      if (c == '"') {
        ++doubleQuotes_;
        pendingHasDouble_ = true;
      }
      // An apostrophe inside a word, as in O'Brien, is a letter and quotes nothing.
      const bool letter =
          last_ != '\0' && IsWordByte(last_) && i + 1 < text.size() && IsWordByte(text[i + 1]);
      if (c == '\'' && !letter) ++singleQuotes_;
      last_ = c;
    }
    Keep(text.substr(start));
  }

  // Ends the current header: what is left is the last item.
  void Finish() { Emit(); }

 private:
  void Keep(std::string_view part) {
    if (!part.empty()) parts_.push_back(part);
  }

  void Emit() {
    // Tabs read as blanks; an item in one piece without any is decoded where it lies.
    if (parts_.size() == 1 && parts_.front().find('\t') == std::string_view::npos) {
      const std::string_view item = TrimView(parts_.front());
      if (!item.empty()) items_.push_back(DecodeHeaderWords(item));
    } else if (!parts_.empty()) {
      std::string joined;
      for (const std::string_view part : parts_) joined.append(part);
      std::replace(joined.begin(), joined.end(), '\t', ' ');
      const std::string_view item = TrimView(joined);
      if (!item.empty()) items_.push_back(DecodeHeaderWords(item));
    }
    parts_.clear();
    last_ = '\0';
    doubleQuotes_ = singleQuotes_ = 0;
    pendingHasDouble_ = false;
  }

  std::vector<std::string>& items_;
  std::vector<std::string_view> parts_;
  char last_ = '\0';  // the item's last character so far, a tab read as a blank; NUL before the first
  std::size_t doubleQuotes_ = 0;
  std::size_t singleQuotes_ = 0;
  bool pendingHasDouble_ = false;
};

}  // namespace

std::string HeaderFieldText(const TmsHeaders& lines, std::string_view name) {
  const std::string label = WithColon(name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!StartsWithText(lines[i], label)) continue;
    std::string value = Trim(ValueAfterColon(lines[i], label.size() - 1));
    for (std::size_t next = i + 1; next < lines.size() && IsContinuation(lines[next]); ++next) {
      value.push_back(' ');
      value.append(TrimView(lines[next]));
    }
    return value;
  }
  return {};
}

std::string HeaderFieldValue(const TmsHeaders& lines, std::string_view name) {
  const std::string_view label = name.ends_with(':') ? name.substr(0, name.size() - 1) : name;
  if (SameText(label, "Content-Type") || SameText(label, "X-UIDL")) return HeaderFieldText(lines, name);
  // A header on one line is decoded straight from it: a line may be as long as the message, and the
  // decoded text is at most a field long.
  const std::string with_colon = WithColon(name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!StartsWithText(lines[i], with_colon)) continue;
    if (i + 1 < lines.size() && IsContinuation(lines[i + 1])) break;
    return DecodeHeaderWords(TrimView(ValueAfterColon(lines[i], with_colon.size() - 1)));
  }
  return DecodeHeaderWords(HeaderFieldText(lines, name));
}

std::vector<std::string> GetHeaderAddressList(const TmsHeaders& lines, std::string_view name) {
  const std::string label = WithColon(name);
  std::vector<std::string> items;
  AddressSplitter splitter(items);
  std::size_t i = 0;
  while (i < lines.size()) {
    if (!StartsWithText(lines[i], label)) {
      ++i;
      continue;
    }
    splitter.Append(ValueAfterColon(lines[i], label.size() - 1));
    for (++i; i < lines.size() && IsContinuation(lines[i]); ++i) splitter.Append(lines[i]);
    splitter.Finish();
  }
  return items;
}

void DeleteHeader(TmsHeaders& lines, std::string_view name) {
  const std::string label = WithColon(name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!StartsWithText(lines[i], label)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !lines[end].empty() &&
           (lines[end].front() == ' ' || lines[end].front() == '\t'))
      ++end;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    return;
  }
}

}  // namespace tesser
