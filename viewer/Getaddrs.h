#pragma once
// The address harvester: finds the address books of known mail programs on drive C: and takes every
// e-mail address out of them, or out of any file the user picks.
//
// Files are read in windows of kScanWindow bytes that overlap by kScanOverlap, so a file of any size is
// scanned in bounded memory; no address is longer than kMaxAddressLength characters, and a longer
// candidate is never taken, so an address across a window border is found exactly once. Only regular
// files are read.
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "platform/AsciiText.h"

namespace tesser {

class TFileFind;

struct TAddressLess {
  bool operator()(const std::string& a, const std::string& b) const { return LessTextAscii(a, b); }
};
// Addresses sorted, and kept once, ignoring ASCII case.
using TAddressList = std::set<std::string, TAddressLess>;

inline constexpr std::size_t kMaxAddressLength = 254;
inline constexpr std::size_t kScanOverlap = kMaxAddressLength + 1;
inline constexpr std::size_t kScanWindow = std::size_t{1} << 20;

// Shows the harvester's progress text and lets the window system run; "" at the end.
using THarvestStatus = std::function<void(const std::string&)>;

// Adds every address of the buffer to result, in lower case. An address is the run of address
// characters (A-Z, a-z, 0-9, "-", "_", ".") on both sides of an "@", holding no "..", with at least
// one character on each side. In Exchange form only a run right after ":" counts (as in "SMTP:"
// entries); a run at the buffer's start has nothing before it and does not.
void ScanBufferForAddresses(const char* buffer, std::size_t length, TAddressList& result, bool exchange);

// Reads the bytes that read hands over (its count, 0 at the end) in windows of window bytes (more than
// kScanOverlap) and adds their addresses as ScanBufferForAddresses of the whole would.
void ScanChunksForAddresses(const std::function<std::size_t(char*, std::size_t)>& read, std::size_t window,
                            TAddressList& result, bool exchange);

// The addresses of a file. False, adding nothing, when it is not a regular file (a FIFO or a device is
// never opened for reading) or cannot be opened; a read error ends the scan with what was found, false.
bool ScanFileForAddresses(const std::string& path, TAddressList& result, bool exchange);

// Searches drive C: of the finder's drive table from "C:\" for the address books of known mail
// programs, in order, and adds the addresses of every file found: "Checking Outlook" "*.WAB",
// "Checking Pegasus" "*.pmr", "Checking Netscape" "Address.HTM", "Checking Outlook Express"
// "ABook.NAB", "Checking Eudora" "nndbase.txt" (each file announced as "Process Book " + its number
// from 1), then "Checking MS Exchange" "*.PAB" in Exchange form. A folder that cannot be entered ends
// only that pattern's search, keeping what it found. The status is "" at the end.
void HarvestAddresses(const THarvestStatus& status, TFileFind& finder, TAddressList& result);

}  // namespace tesser
