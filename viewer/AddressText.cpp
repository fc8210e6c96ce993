/*
 * Turns typed recipient text into items and items into a header value. SplitAddressText sorts
 * characters into name, address and other text, and Item writes the result in the form asked for.
 * The name:address form is what RecipientNamePart and RecipientAddressPart take apart again, and
 * FormatAddressHeader builds its lines from those two parts. No state is kept between calls.
 */
#include "viewer/AddressText.h"

namespace tesser {
namespace {

// Drops control characters and blanks at both ends.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string Item(std::string_view name, std::string_view address, TAddressForm form) {
  if (form == TAddressForm::NameAddress) return std::string(name) + ":" + std::string(address);
  if (name.empty()) return std::string(address);
  return "\"" + std::string(name) + "\" <" + std::string(address) + ">";
}

// The header's view of a name: quoted when it holds "." and no double quote of its own.
std::string HeaderName(std::string_view name) {
  // A name with a double quote of its own stays as it is, because quotes around it would be closed
  // early by the inner one.
  if (name.find('.') != std::string_view::npos && name.find('"') == std::string_view::npos)
    return "\"" + std::string(name) + "\"";
  return std::string(name);
}

}  // namespace

std::string RecipientDisplayText(std::string_view name, std::string_view address) {
  // Handled before Item, which would add empty brackets: "Ann" <> instead of "Ann".
  if (!name.empty() && address.empty()) return "\"" + std::string(name) + "\"";
  return Item(name, address, TAddressForm::Display);
}

std::string RecipientNamePart(std::string_view item) {
  const std::size_t colon = item.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(item.substr(0, colon));
}

std::string RecipientAddressPart(std::string_view item) {
  const std::size_t colon = item.find(':');
  return std::string(colon == std::string_view::npos ? item : item.substr(colon + 1));
}

void SplitAddressText(std::string_view text, std::vector<std::string>& items, TAddressForm form) {
  enum class State { Outside, Quoted, Bracket };
  State state = State::Outside;
  std::string name;
  std::string address;
  std::string other;
  const auto end_item = [&] {
    std::string_view n = Trimmed(name);
    std::string_view a = Trimmed(address);
    const std::string_view o = Trimmed(other);
    if (a.empty())
      a = o;
    else if (n.empty())
      n = o;
    items.push_back(Item(n, a, form));
    name.clear();
    address.clear();
    other.clear();
  };
  const auto take = [&](char c) {
    switch (c) {
      case '\r':
      case '\n':
        return;
      case '"':
        state = state == State::Quoted ? State::Outside : State::Quoted;
        return;
      case '>':
        state = State::Outside;
        return;
      case '<':
        state = State::Bracket;
        return;
      case ',':
      case ';':
        end_item();
        return;
      default:
        (state == State::Quoted ? name : state == State::Bracket ? address : other).push_back(c);
    }
  };
  for (const char c : text) take(c);
  // Closes the last item, which has no separator of its own; empty text therefore still yields one
  // empty item.
  take(';');
}

std::string FormatAddressHeader(std::string_view label, const std::vector<std::string>& items) {
  if (items.empty()) return {};
  constexpr std::size_t kNameColumn = 9;
  // "TO:" has 3 characters and gets 9 - 3 = 6 blanks. The comparison comes first because the
  // unsigned subtraction would wrap for a longer label.
  std::string value(label.size() < kNameColumn ? kNameColumn - label.size() : 0, ' ');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) value += "\r\n" + std::string(10, ' ');
    value += HeaderName(RecipientNamePart(items[i])) + " <" + RecipientAddressPart(items[i]) + ">";
    if (i + 1 < items.size()) value += ',';
  }
  return value;
}

}  // namespace tesser
