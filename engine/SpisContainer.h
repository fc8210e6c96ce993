#pragma once
// The "SPIS" container in which messages and archives are compressed before encryption.
//
// Header, 21 bytes: "SPIS", 0x1A, the method letters ("LZH": zlib-coded, "NON": stored), the container
// version (1), the original size and the coded size (uint32 little-endian) and the CRC-32 of the original.
// Then the coded data. A receiver tells a container from an uncompressed body by the leading "SPIS".
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ESpisContainer, Exception);

enum class TSpisMethod { Stored, Deflated };

struct TSpisHeader {
  static constexpr std::size_t Size = 21;
  static constexpr std::uint8_t Version = 1;

  TSpisMethod Method = TSpisMethod::Stored;
  std::uint32_t OriginalSize = 0;
  std::uint32_t CodedSize = 0;
  std::uint32_t CRC = 0;
};

// zlib's level for "LZH". Every level expands alike, so the level is free: the fastest whose output of
// word text stays below gpg's message of the same file (mail_gpg_bench, BM_SpisDeflateLevel: levels 1 to 5
// come out 1.19 to 1.01 times gpg's size, 6 at 0.95), and several times as fast as 9.
inline constexpr int SpisDeflateLevel = 6;

// True when the bytes begin with the four letters "SPIS".
bool BeginsWithSpis(std::span<const std::uint8_t> bytes);

// Percent of the input handled so far, 0..100.
using TSpisProgress = std::function<void(int percent)>;

// A container of the data. Deflated data that does not come out smaller is stored instead.
// Inputs of 4 GiB or more raise ESpisContainer.
std::vector<std::uint8_t> SpisCompress(std::span<const std::uint8_t> data, TSpisMethod method,
                                       const TSpisProgress& progress = {});

// Reads and checks the header at the start of the bytes (ESpisContainer when it is no container).
TSpisHeader ReadSpisHeader(std::span<const std::uint8_t> bytes);
// The 21 bytes of a header.
void WriteSpisHeader(const TSpisHeader& header, std::span<std::uint8_t, TSpisHeader::Size> out);

// Expands the container at the start of the bytes into output (replacing its contents) and returns the
// bytes consumed (21 + coded size), so the caller finds what follows. Refuses, with ESpisContainer and
// output empty: an unknown version or method, a coded size beyond the input, an original size above
// max_original, coded data that does not expand to exactly the original size, and a wrong CRC.
std::size_t SpisExpand(std::span<const std::uint8_t> container, std::size_t max_original,
                       std::vector<std::uint8_t>& output);

}  // namespace tesser
