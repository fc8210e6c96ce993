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

struct z_stream_s;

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

// The deflate settings of "LZH". Every setting expands alike, so they are free: the fastest found whose
// output of word text stays below gpg's message of the same file (mail_gpg_bench, BM_SpisDeflate: zlib's
// levels 1 to 5 come out 1.19 to 1.01 times gpg's size, level 6 0.95; level 4 with lazy matching up to
// 16 and chains of 64, 0.98 in a little over half the time of level 6).
struct TSpisDeflateSettings {
  int Level;
  int GoodLength;
  int MaxLazy;
  int NiceLength;
  int MaxChain;
};
inline constexpr TSpisDeflateSettings SpisDeflateSettings{4, 4, 16, 64, 64};

// Starts a zlib deflate stream with those settings; false when zlib cannot.
bool SpisDeflateInit(z_stream_s& z);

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
