/*
 * Converts recipient fields between one string and lists. FieldLines cuts at line ends only, while
 * DisplayItems parses recipients with SplitAddressText; JoinedItems uses a comma, which that
 * parser takes as a separator.
 */
#include "viewer/ComposeFields.h"

#include "mail/MailText.h"
#include "viewer/AddressText.h"

namespace tesser {

std::vector<std::string> FieldLines(const std::string& field) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // At a CR LF the piece between the two characters is empty and is dropped as blank. Setting at
  // to size + 1 after the last piece ends the loop.
  while (at <= field.size()) {
    std::size_t end = field.find_first_of("\r\n", at);
    if (end == std::string::npos) end = field.size();
    if (!TrimView(std::string_view(field).substr(at, end - at)).empty()) lines.push_back(field.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> DisplayItems(const std::string& field) {
  std::vector<std::string> items;
  SplitAddressText(field, items, TAddressForm::Display);
  // SplitAddressText adds an item for the end of the text, so even an empty field arrives here
  // with one.
  std::erase_if(items, [](const std::string& item) { return TrimView(item).empty(); });
  return items;
}

std::string JoinedItems(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += ",";
    joined += item;
  }
  return joined;
}

}  // namespace tesser
