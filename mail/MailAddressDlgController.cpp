/*
 * Moves a mail address into two editable UTF-8 texts and back. SetAddress keeps a copy of the
 * address and of each text as first shown; OKButtonClick compares the fields with those copies and
 * writes back only what differs. SetAddress therefore has to run before the fields are edited.
 */
#include "mail/MailAddressDlgController.h"

#include "mail/MailText.h"

namespace tesser {
namespace {

// The length of the UTF-8 character that starts at text[at], or 0 when none starts there.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned minimum = 0;
  unsigned value = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end of a sequence cut short.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3F);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  return value < minimum || value > 0x10FFFF || surrogate ? 0 : length;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The text as the field shows it: UTF-8 as it is, anything else read as Latin-1.
std::string Shown(std::string_view text) {
  // Decided for the whole text: one invalid sequence makes every byte read as Latin-1.
  if (IsUtf8(text)) return std::string(text);
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8.push_back(c);
    } else {
      // Byte E9 becomes C3 A9: its top two bits go into the first byte, its low six into the
      // second.
      utf8.push_back(static_cast<char>(0xC0 | byte >> 6));
      utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return utf8;
}

}  // namespace

void TMailAddressDlgController::SetAddress(const TmsMailAddress& address) {
  address_.Assign(address);
  nameText = shownName_ = Shown(address_.Name());
  addressText = shownAddress_ = Shown(address_.Address());
}

void TMailAddressDlgController::OKButtonClick() {
  // Writing an untouched Latin-1 name back would turn its E9 into C3 A9, so equal texts are
  // skipped.
  if (nameText != shownName_) address_.SetName(CutToFieldUtf8(nameText));
  if (addressText != shownAddress_) address_.SetAddress(CutToFieldUtf8(addressText));
}

}  // namespace tesser
