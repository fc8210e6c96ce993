/*
 * Pins the byte layout of the header kinds and the errors raised when a stream does not hold what
 * is asked for. The tests save a header through Save, in places alter the bytes, and load the
 * result into a fresh header. The kinds share a 24-byte prefix with length, kind and identifier,
 * which LoadFromStream checks before it reads the fields of the kind itself; offsets from 24 on
 * therefore belong to those fields.
 */
#include <gtest/gtest.h>

#include "platform/testing/ExpectError.h"

#include <vector>

#include "crypto/QORHeadr.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Save(const TQORHeader& h) {
  MemoryStream s;
  h.SaveToStream(s);
  return s.Bytes();
}

using testing::ExpectError;

TEST(KeyHeader, BytesForThreeSubkeys) {
  TKeyHeader h;
  h.SubkeyCount = 3;
  h.GeneratorSizes = 0x1C;  // members 2, 3 and 4: 127/97, 521/158, 607/273
  h.BlockSize = 2048;
  h.Granularity = 1;
  // Numbers are little-endian. Bytes 0 to 3 hold the total length 0x28 = 40, byte 13 the
  // identifier length 8 and bytes 14 to 21 the identifier. The key's own fields begin at 24, so
  // BlockSize 2048 = 0x0800 shows as 0, 8, 0, 0 from byte 32.
  const Bytes expected = {0x28, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 8, 'Q', 'O', 'R', '_', '_', '_',
                          '_',  '_', 0, 0, 3, 0, 0, 0, 0x1C, 0, 0, 0, 0, 8, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(Save(h), expected);

  MemoryStream s(expected);
  TKeyHeader read;
  read.LoadFromStream(s);
  EXPECT_EQ(read.SubkeyCount, 3);
  EXPECT_EQ(read.GeneratorSizes, 0x1C);
  EXPECT_EQ(read.BlockSize, 2048);
  EXPECT_EQ(read.Granularity, 1);
  EXPECT_EQ(s.Position(), 40);
}

TEST(Header, IdentifierMustBeginWithQOR) {
  struct Case {
    const char* id;
    bool accepted;
  };
  // The match is case-sensitive and covers the first three characters; the other five are free,
  // and a QOR further in does not count.
  for (const Case& c : {Case{"QOR_____", true}, Case{"QORxyz12", true}, Case{"QOX_____", false},
                        Case{"qor_____", false}, Case{"XQOR____", false}}) {
    TCiphertextHeader h;
    std::copy_n(c.id, 8, h.Prefix.Identifier.begin());
    MemoryStream s(Save(h));
    TCiphertextHeader read;
    if (c.accepted) {
      EXPECT_NO_THROW(read.LoadFromStream(s)) << c.id;
    } else {
      ExpectError<EQORHeaderBadPrefix>([&] { read.LoadFromStream(s); },
                                       std::string("Invalid header prefix ID: ") + c.id);
    }
  }
}

TEST(Header, IdentifierLengthIsClampedToThePrefix) {
  TCiphertextHeader h;
  Bytes bytes = Save(h);
  // The prefix has room for 8 characters, so a claim of 255 must be cut to 8 instead of reading on
  // into the bytes behind it.
  bytes[13] = 255;  // a hostile length byte
  MemoryStream s(bytes);
  TCiphertextHeader read;
  read.LoadFromStream(s);
  EXPECT_EQ(read.StoredIdentifier(), "QOR_____");

  bytes[13] = 2;  // too short to hold "QOR"
  MemoryStream shorter(bytes);
  ExpectError<EQORHeaderBadPrefix>([&] { read.LoadFromStream(shorter); }, "Invalid header prefix ID: QO");
}

TEST(Header, WrongKindRaisesAfterThePrefix) {
  MemoryStream s(Save(TCiphertextHeader()));
  TKeyHeader key;
  ExpectError<EQORHeaderWrongCode>([&] { key.LoadFromStream(s); }, "Not a key");
  // Only the prefix has been consumed when the kind turns out wrong; the fields behind it are
  // still unread.
  EXPECT_EQ(s.Position(), 24);

  MemoryStream k(Save(TKeyHeader()));
  TCiphertextHeader c;
  ExpectError<EQORHeaderWrongCode>([&] { c.LoadFromStream(k); }, "Not a ciphertext.");
  MemoryStream k2(Save(TKeyHeader()));
  TQORPowerTableHeader p;
  ExpectError<EQORHeaderWrongCode>([&] { p.LoadFromStream(k2); }, "Not a power table");
}

TEST(Header, ShortPrefixNamesTheClass) {
  MemoryStream s(Bytes(10, 0));
  TKeyHeader key;
  ExpectError<EQORHeaderStreamLoadFailure>([&] { key.LoadFromStream(s); }, "Error loading header: TKeyHeader");
  MemoryStream s2(Bytes(10, 0));
  TQORHeader bare;
  ExpectError<EQORHeaderStreamLoadFailure>([&] { bare.LoadFromStream(s2); }, "Error loading header: TQORHeader");
}

// A stream that takes nothing, as a full disk does.
class RefusingStream : public MemoryStream {
 public:
  std::size_t Write(const void*, std::size_t) override { return 0; }
};

TEST(Header, FailedSavesAndShortPrefixReadsNameTheClass) {
  RefusingStream full;
  ExpectError<EQORHeaderStreamSaveFailure>([&] { TKeyHeader().SaveToStream(full); },
                                           "Error saving header: TKeyHeader");
  ExpectError<EQORHeaderStreamSaveFailure>([&] { TCiphertextHeader().SaveToStream(full); },
                                           "Error saving header: TCiphertextHeader");
  MemoryStream short_prefix(Bytes(TQORHeader::PrefixSize - 1, 0));
  TQORPowerTableHeader table;
  // Called directly, ReadPrefix reports a short stream as EQORHeaderBadPrefix, while
  // LoadFromStream reports it as EQORHeaderStreamLoadFailure.
  ExpectError<EQORHeaderBadPrefix>([&] { table.ReadPrefix(short_prefix); },
                                   "Error loading header prefix: TQORPowerTableHeader");
}

TEST(CiphertextHeader, KeyIdAndLongerHeadersOfLaterWriters) {
  TCiphertextHeader plain;
  const Bytes without = Save(plain);
  ASSERT_EQ(without.size(), 52u);
  EXPECT_EQ(Bytes(without.begin() + 24, without.end()), Bytes(28, 0));

  TCiphertextHeader h;
  h.KeyID = "0badf00d";
  h.Prefix.Length = 60;  // a later writer with 8 more bytes
  Bytes bytes = Save(h);
  // The key ID is a length byte at 29 and its characters from 30, within the 28 bytes that stay
  // zero when no ID is set.
  EXPECT_EQ(bytes[24 + 5], 8);
  EXPECT_EQ(std::string(bytes.begin() + 30, bytes.begin() + 38), "0badf00d");
  // Save wrote 52 bytes although Length says 60, so the missing eight are added here. The reader
  // has to skip them by the stored length and stop at offset 60, on 0xEE.
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 0xEE});
  MemoryStream s(bytes);
  TCiphertextHeader read;
  read.LoadFromStream(s);
  EXPECT_EQ(read.KeyID, "0badf00d");
  std::uint8_t next = 0;
  s.ReadBuffer(&next, 1);
  EXPECT_EQ(next, 0xEE);
}

TEST(CiphertextHeader, StoredLengthOutsideTheStreamRaisesTheStreamError) {
  // The saved stream has 52 bytes, so 53 is the smallest length that fails. The two largest values
  // would be negative as signed 32-bit numbers.
  for (std::uint32_t length : {0xFFFFFFFFu, 0x80000000u, 1000u, 53u}) {
    TCiphertextHeader h;
    h.Prefix.Length = length;
    MemoryStream s(Save(h));
    TCiphertextHeader read;
    EXPECT_THROW(read.LoadFromStream(s), EReadError) << length;
  }
  // A shorter stored length moves back by the difference, down to the start of the stream.
  for (std::uint32_t length : {48u, 0u}) {
    TCiphertextHeader h;
    h.Prefix.Length = length;
    MemoryStream s(Save(h));
    TCiphertextHeader read;
    read.LoadFromStream(s);
    EXPECT_EQ(s.Position(), length);
  }
}

TEST(PowerTableHeader, RoundTrip) {
  TQORPowerTableHeader h;
  h.TableSize = 123456;
  const Bytes bytes = Save(h);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(bytes[0], 28);
  // Byte 12 holds the kind: 1 here, 2 in a key header.
  EXPECT_EQ(bytes[12], 1);
  MemoryStream s(bytes);
  TQORPowerTableHeader read;
  read.LoadFromStream(s);
  EXPECT_EQ(read.TableSize, 123456);
}

}  // namespace
}  // namespace tesser
