/*
 * Converts a logon record to and from its fixed 172-byte block. Both directions use the offsets in
 * the header, with one helper pair for the length-prefixed texts and explicit shifts for the time,
 * so the layout does not depend on the host's byte order. The password is wiped when a record is
 * cleared or destroyed.
 */
#include "engine/SessionRecord.h"

#include <algorithm>
#include <bit>

#include "platform/SecureWipe.h"
#include "platform/TextWidth.h"

namespace tesser {
namespace {

void PutText(std::span<std::uint8_t, TSessionRecord::Size> out, std::size_t offset, const std::string& text) {
  // The cut keeps the length within its byte and the text within its field: a full password
  // occupies 81 to 161 and ends just before the padding.
  const std::string cut = CutToWidth(text, TSessionRecord::MaxText);
  out[offset] = static_cast<std::uint8_t>(cut.size());
  std::copy(cut.begin(), cut.end(), out.begin() + offset + 1);
}

std::string GetText(std::span<const std::uint8_t, TSessionRecord::Size> in, std::size_t offset) {
  // The length byte comes from outside the program, so a value of 200 is read as 80 and the copy
  // stays inside the field.
  const std::size_t length = std::min<std::size_t>(in[offset], TSessionRecord::MaxText);
  const auto first = in.begin() + offset + 1;
  return std::string(first, first + length);
}

}  // namespace

TSessionRecord::~TSessionRecord() { WipeString(Password); }

void TSessionRecord::Clear() {
  Name.clear();
  WipeString(Password);
  Time = 0;
}

std::array<std::uint8_t, TSessionRecord::Size> TSessionRecord::ToBytes() const {
  // Starts zeroed, which gives the padding and the unused tail of each text a fixed value.
  std::array<std::uint8_t, Size> out{};
  PutText(out, NameOffset, Name);
  PutText(out, PasswordOffset, Password);
  const auto bits = std::bit_cast<std::uint64_t>(Time);
  // The lowest byte goes to offset 164 and the highest to 171; FromBytes shifts them back in the
  // same order.
  for (int i = 0; i < 8; ++i) out[TimeOffset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return out;
}

TSessionRecord TSessionRecord::FromBytes(std::span<const std::uint8_t, Size> bytes) {
  TSessionRecord record;
  record.Name = GetText(bytes, NameOffset);
  record.Password = GetText(bytes, PasswordOffset);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes[TimeOffset + i]) << (8 * i);
  record.Time = std::bit_cast<TDateTime>(bits);
  return record;
}

}  // namespace tesser
