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

// Splits an address header incrementally: each piece is scanned once, whatever its length.
class AddressSplitter {
 public:
  explicit AddressSplitter(std::vector<std::string>& items) : items_(items) {}

  // Adds more text of the current header. Quote parity counts from the start of the pending item; the
  // kind of quote that masks commas depends on whether the pending text holds a double quote.
  void Append(std::string_view text) {
    const bool doubleMode = pendingHasDouble_ || text.find('"') != std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i] == '\t' ? ' ' : text[i];
      if (c == ',' && (doubleMode ? doubleQuotes_ : singleQuotes_) % 2 == 0) {
        Emit();
        continue;
      }
      if (c == '"') {
        ++doubleQuotes_;
        pendingHasDouble_ = true;
      }
      // An apostrophe inside a word, as in O'Brien, is a letter and quotes nothing.
      const bool letter =
          !pending_.empty() && IsWordByte(pending_.back()) && i + 1 < text.size() && IsWordByte(text[i + 1]);
      if (c == '\'' && !letter) ++singleQuotes_;
      pending_.push_back(c);
    }
  }

  // Ends the current header: what is left is the last item.
  void Finish() { Emit(); }

 private:
  void Emit() {
    const std::string_view item = TrimView(pending_);
    if (!item.empty()) items_.push_back(DecodeHeaderWords(item));
    pending_.clear();
    doubleQuotes_ = singleQuotes_ = 0;
    pendingHasDouble_ = false;
  }

  std::vector<std::string>& items_;
  std::string pending_;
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
  const std::string value = HeaderFieldText(lines, name);
  const std::string_view label = name.ends_with(':') ? name.substr(0, name.size() - 1) : name;
  if (SameText(label, "Content-Type") || SameText(label, "X-UIDL")) return value;
  return DecodeHeaderWords(value);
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
