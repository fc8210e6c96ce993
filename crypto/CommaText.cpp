/*
 * Splits a text in one left-to-right pass, with the position p moving past one item and then its
 * separator on each round. The input is first cut at a zero character, and each item is copied
 * out, so the result does not depend on the caller's buffer.
 */
#include "crypto/CommaText.h"

namespace tesser {
namespace {

// The text ends at its first zero character, as a C string would.
std::string_view UpToNul(std::string_view text) {
  const auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view input) {
  const std::string_view text = UpToNul(input);
  std::vector<std::string> items;
  std::size_t p = 0;
  auto skip_blanks = [&] {
    while (p < text.size() && IsBlank(text[p])) ++p;
  };
  skip_blanks();
  while (p < text.size()) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < text.size()) {
        // A quote mark ends the item unless another follows it; a text that ends before the
        // closing mark keeps what was gathered so far.
        if (text[p] == '"') {
          if (p + 1 < text.size() && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < text.size() && !IsBlank(text[p]) && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skip_blanks();
    // At most one comma is taken per item, so "a,,b" gives "a", "" and "b", while "a," gives just
    // "a".
    if (p < text.size() && text[p] == ',') {
      ++p;
      skip_blanks();
    }
  }
  return items;
}

}  // namespace tesser
