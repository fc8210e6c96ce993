#pragma once
// Routing controls: recipient-table rows of key type "CTL", keyed by an address, by "*@" + a domain or
// by "*@*". Block 1 of a row holds the inbound rule and block 2 the outbound one, each a 204-byte rule
// record kept unsealed:
//   offset   0, 1 byte     Block (nonzero: the address is blocked)
//   offset   1, 101 bytes  RouteTo: a length byte and up to 100 characters (the address that replaces it)
//   offset 102, 101 bytes  CopyTo: the same form (a further recipient)
//   offset 203, 1 byte     Filter (nonzero: the message is silently dropped for the address)
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tesser {

struct TControlEntry {
  static constexpr std::size_t RecordSize = 204;
  static constexpr std::size_t MaxAddressLength = 100;

  std::uint8_t Block = 0;
  std::string RouteTo;
  std::string CopyTo;
  std::uint8_t Filter = 0;

  bool operator==(const TControlEntry&) const = default;
};

// The entry of a rule record. Bytes missing from a short record read as zero, and a length byte above
// 100 counts as 100.
TControlEntry ReadRuleRecord(std::span<const std::uint8_t> record);
// The rule record of an entry; texts are cut to 100 characters.
std::array<std::uint8_t, TControlEntry::RecordSize> WriteRuleRecord(const TControlEntry& entry);

}  // namespace tesser
