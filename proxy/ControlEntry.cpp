/*
 * Converts a TControlEntry to and from a fixed-size record: a block byte, two texts with a length
 * byte in front, and a filter byte. Both directions share the offsets below, so they stay in step.
 */
#include "proxy/ControlEntry.h"

#include <algorithm>

namespace tesser {
namespace {

// The offsets lie 101 apart, room for a length byte and 100 characters.
constexpr std::size_t kRouteToOffset = 1;
constexpr std::size_t kCopyToOffset = 102;
constexpr std::size_t kFilterOffset = 203;

std::string ReadShortText(const std::array<std::uint8_t, TControlEntry::RecordSize>& record,
                          std::size_t offset) {
  // A length byte above MaxAddressLength is cut down to it.
  const std::size_t length = std::min<std::size_t>(record[offset], TControlEntry::MaxAddressLength);
  return std::string(record.begin() + static_cast<std::ptrdiff_t>(offset + 1),
                     record.begin() + static_cast<std::ptrdiff_t>(offset + 1 + length));
}

void WriteShortText(std::array<std::uint8_t, TControlEntry::RecordSize>& record, std::size_t offset,
                    const std::string& text) {
  // Longer text is shortened without notice, so it does not survive a round trip.
  const std::size_t length = std::min(text.size(), TControlEntry::MaxAddressLength);
  record[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace

TControlEntry ReadRuleRecord(std::span<const std::uint8_t> record) {
  // A short record is padded with zeros and a long one is cut. With only 102 bytes, CopyTo comes
  // out empty and Filter 0.
  std::array<std::uint8_t, TControlEntry::RecordSize> full{};
  std::copy_n(record.begin(), std::min(record.size(), full.size()), full.begin());
  TControlEntry entry;
  entry.Block = full[0];
  entry.RouteTo = ReadShortText(full, kRouteToOffset);
  entry.CopyTo = ReadShortText(full, kCopyToOffset);
  entry.Filter = full[kFilterOffset];
  return entry;
}

std::array<std::uint8_t, TControlEntry::RecordSize> WriteRuleRecord(const TControlEntry& entry) {
  // Starting from zeros keeps the unused bytes behind each text at 0.
  std::array<std::uint8_t, TControlEntry::RecordSize> record{};
  record[0] = entry.Block;
  WriteShortText(record, kRouteToOffset, entry.RouteTo);
  WriteShortText(record, kCopyToOffset, entry.CopyTo);
  record[kFilterOffset] = entry.Filter;
  return record;
}

}  // namespace tesser
