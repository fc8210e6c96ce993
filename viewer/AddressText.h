#pragma once
// Recipient texts as the user types them ("Joe Bloggs <joe@example.com>; ann@example.org") split into
// items, and the To and Cc header values formed from items. Shared by the viewer and the control.
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

// The two forms of a recipient item.
enum class TAddressForm {
  Display,     // "\"name\" <address>", or the bare address when there is no name
  NameAddress  // name + ":" + address, as sending takes it
};

// Reads the text with ";" appended, character by character, outside, inside double quotes or inside
// angle brackets. CR and LF are skipped; "," and ";" end an item in every state, so every separator
// adds one (a trailing one an item with an empty address). Quoted text is the name, bracketed text the
// address, other text the address when none is bracketed, else the name when none is quoted. The items
// are appended to items.
void SplitAddressText(std::string_view text, std::vector<std::string>& items, TAddressForm form);

// The display form of one recipient: the address alone without a name, the quoted name alone without an
// address (SplitAddressText reads it back as a name), else "\"name\" <address>".
std::string RecipientDisplayText(std::string_view name, std::string_view address);

// The name and the address of a name:address item: the text before the first ":" (empty when there is
// none) and the text after it (the whole item when there is none).
std::string RecipientNamePart(std::string_view item);
std::string RecipientAddressPart(std::string_view item);

// A header value for name:address items behind a header label such as "To: ": "" for no items;
// otherwise blanks so that the first name stands at column 11 (9 minus the label's length, none for a
// long label), then name <address> per item, later items on lines of their own indented by 10 blanks,
// every item but the last ending ">,". A name holding "." and no double quote is quoted.
std::string FormatAddressHeader(std::string_view label, const std::vector<std::string>& items);

}  // namespace tesser
