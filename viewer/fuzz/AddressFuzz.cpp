// Fuzz target: the address scanner and the recipient routines over any bytes. The first byte picks the
// form and the window size; the addresses found in the whole text must equal those found window by
// window, and splitting then formatting must not fail.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/AddressText.h"
#include "viewer/Getaddrs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool exchange = (control & 1) != 0;

  TAddressList whole;
  ScanBufferForAddresses(text.data(), text.size(), whole, exchange);
  const std::size_t window = kScanOverlap + 1 + (control >> 1) * 3;
  std::size_t at = 0;
  TAddressList windowed;
  ScanChunksForAddresses(
      [&](char* buffer, std::size_t wanted) {
        const std::size_t n = std::min<std::size_t>({wanted, text.size() - at, std::size_t{1} + control % 97u});
        text.copy(buffer, n, at);
        at += n;
        return n;
      },
      window, windowed, exchange);
  if (whole != windowed) std::abort();
  for (const std::string& address : whole)
    if (address.size() > kMaxAddressLength || address.find('@') == std::string::npos) std::abort();

  std::vector<std::string> items;
  SplitAddressText(text, items, (control & 2) != 0 ? TAddressForm::NameAddress : TAddressForm::Display);
  if (items.empty()) std::abort();  // the appended separator always ends one
  const std::string header = FormatAddressHeader("TO:", items);
  if (header.empty()) std::abort();
  return 0;
}
