/*
 * Checks how a key turns a set of generator sizes into ordered subkeys, fills them from input
 * bits, compares and copies them, stores them in a stream and derives an ID. Most tests build a
 * key, fill it through Randomise from a fixed seed, and use Save to view it as bytes. That byte
 * view includes tail bits, the unused bits of a subkey's last word, so comparing saved bytes is
 * stricter than Equals. Subkeys are numbered from 1, largest first, and bit 0 is the top bit of
 * word 0.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <set>

#include "crypto/Key.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace tesser {
namespace {

using testing::ExpectError;
using testing::RandomWords;
using testing::Words;
using testing::WordsOf;

// Each size is one bit of the set's byte: 127, 521 and 607 are 0x04, 0x08 and 0x10, which add up
// to 0x1C.
const TGeneratorSizes kStrong{gs127_97, gs521_158, gs607_273};  // 0x1C
const TGeneratorSizes kDefault{gs89_51, gs127_97, gs607_273};   // 0x16

// A key with random subkeys, tail bits included.
void Randomise(TKey& key, std::uint32_t seed) {
  // The output of mt19937 is fixed by the standard, so a seed names the same key on every
  // platform.
  std::mt19937 rng(seed);
  for (int i = 1; i <= key.SubkeyCount(); ++i)
    key.GetSubKey(i)->LoadWords(RandomWords(rng, key.GetSubKey(i)->BitCount()).data());
}

std::vector<std::uint8_t> Save(const TKey& key) {
  MemoryStream s;
  key.SaveToStream(s);
  return s.Bytes();
}

TEST(GeneratorSizes, SetsInUseAndSubkeyOrder) {
  EXPECT_EQ(kStrong.Byte(), 0x1C);
  EXPECT_EQ(kDefault.Byte(), 0x16);
  EXPECT_EQ((TGeneratorSizes{gs127_97, gs521_158, gs1279_418}).Byte(), 0x2C);
  // Bit 7 stands for no size, so a full byte counts seven members.
  EXPECT_EQ(CountGeneratorSizes(TGeneratorSizes::FromByte(0xFF)), 7);

  TKey key(kDefault);
  ASSERT_EQ(key.SubkeyCount(), 3);
  EXPECT_EQ(key.GetSubKey(1)->BitCount(), 607);
  EXPECT_EQ(key.GetSubKey(2)->BitCount(), 127);
  EXPECT_EQ(key.GetSubKey(3)->BitCount(), 89);
  // An index past the last subkey gives null and does not throw.
  EXPECT_EQ(key.GetSubKey(4), nullptr);
  EXPECT_EQ(key.TotalBits(), 823);
  EXPECT_EQ(key.BlockSize, 0);
  EXPECT_EQ(key.Granularity, gBit);
  EXPECT_EQ(KeyLargestSize(key), (TTrinomial{607, 273}));
  EXPECT_EQ(KeyFieldSize(TKey({gs2281_915, gs87_74})), 2281);
  EXPECT_EQ(KeyMidTap(TKey({gs2281_915, gs87_74})), 915);
}

TEST(Key, SetSizesRefusesSetsThatDoNotFitFiveSlots) {
  TKey key(kStrong);
  key.BlockSize = 2048;
  // These are seven members, six members, bit 7 alone, and bit 7 beside three valid members. A
  // refusal must leave the old sizes and subkeys in place, which is checked after each one.
  for (std::uint8_t byte : {0x7F, 0x7E, 0x80, 0x9C}) {
    ExpectError<EKey>([&] { key.SetSizes(TGeneratorSizes::FromByte(byte)); }, "Key sizes invalid");
    EXPECT_EQ(key.Sizes(), kStrong) << int{byte};
    EXPECT_EQ(key.SubkeyCount(), 3);
  }
  key.SetSizes(TGeneratorSizes::FromByte(0x1F));  // five members fit
  EXPECT_EQ(key.SubkeyCount(), 5);
  // The smallest size of the set comes last, here 87.
  EXPECT_EQ(key.GetSubKey(5)->BitCount(), 87);
}

TEST(Key, MakeFromTenBits) {
  TBitArray input(16);
  input.SetAsInteger(0xB5C0);  // 1011 0101 11..
  TKey key(kStrong);
  key.MakeFromBits(input, 10);

  const TSubKey& first = *key.GetSubKey(1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(first.GetBit(i), input.GetBit(i)) << i;
  // A single 1 follows the input, at bit 10, and the rest of the subkey is cleared.
  for (int i = 10; i < 607; ++i) EXPECT_EQ(first.GetBit(i), i == 10) << i;
  // The input goes to subkey 1 alone. The others get just a 1 at bit 0, which keeps them from
  // being all zero, so Validate accepts the key.
  for (int s = 2; s <= 3; ++s)
    for (int i = 0; i < key.GetSubKey(s)->BitCount(); ++i) EXPECT_EQ(key.GetSubKey(s)->GetBit(i), i == 0);
  EXPECT_NO_THROW(key.Validate());
}

TEST(Key, MakeFromBitsKeepsBitNMinusOneClear) {
  std::mt19937 rng(7);
  TBitArray input(700);
  input.LoadWords(RandomWords(rng, 700).data());
  TKey key(kStrong);
  Randomise(key, 1);                    // old contents must not survive in bits 0..n-1
  key.GetSubKey(1)->Words()[18] |= 1u;  // bit 607, a tail bit
  // 700 bits are more than the subkey can take: input fills bits 0 to 604, the closing 1 goes to
  // bit 605 and bit 606 stays 0. The last 95 input bits are dropped.
  key.MakeFromBits(input, 700);

  const TSubKey& first = *key.GetSubKey(1);
  for (int i = 0; i < 605; ++i) ASSERT_EQ(first.GetBit(i), input.GetBit(i)) << i;
  EXPECT_TRUE(first.GetBit(605));
  EXPECT_FALSE(first.GetBit(606));
  EXPECT_EQ(first.Words()[18] & 1u, 1u) << "tail bits are data and stay";

  // MakeFromBytes reads the first byte's most significant bit first.
  const std::uint8_t bytes[] = {0x80, 0x01};
  // The two bytes set bits 0 and 15, and the closing 1 lands at bit 16, just after the input.
  key.MakeFromBytes(bytes, 16);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(first.GetBit(i), i == 0 || i == 15 || i == 16) << i;
}

TEST(Key, MakeFromBitsWithNoBitsChangesNothing) {
  TKey key(kStrong);
  Randomise(key, 3);
  const TKey before(key);
  // An empty input is a silent no-op in the bit-array forms; the byte forms throw EKeyNoBits for
  // it.
  key.MakeFromBits(TBitArray(8), 0);
  key.SpreadBits(TBitArray(8), 0);
  EXPECT_EQ(Save(key), Save(before));
}

TEST(Key, SpreadBytesRoundRobin) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> bytes(152);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  TBitArray input(1216);
  for (int j = 0; j < 152; ++j) input.SetByte(j, bytes[static_cast<std::size_t>(j)]);

  TKey key(kStrong);
  key.SpreadBytes(bytes, 1216);

  // Which input bits each subkey takes: round-robin while all have room; once the 127-bit subkey holds
  // 125 bits the pointer still visits it, so the other two alternate, and once the 521-bit subkey is
  // full too the 607-bit one takes the rest of the input.
  std::vector<int> expected[3];
  // 125 full rounds over three subkeys use up input bits 0 to 374.
  for (int j = 0; j < 125; ++j)
    for (int s = 0; s < 3; ++s) expected[s].push_back(3 * j + s);
  // From bit 375 on, odd indexes go to the 607-bit subkey and even ones to the 521-bit subkey. The
  // latter needs 394 more to reach 519, so its last is 376 + 2 * 393 = 1162, and everything after
  // that goes to the first list.
  for (int i = 375; i < 1216; ++i) {
    const bool second_full = expected[1].size() == 519;
    expected[(i % 2 == 1 || second_full) ? 0 : 1].push_back(i);
  }
  ASSERT_EQ(expected[1].size(), 519u);
  ASSERT_EQ(expected[1].back(), 1162);

  for (int s = 0; s < 3; ++s) {
    const TSubKey& subkey = *key.GetSubKey(s + 1);
    // The closing 1 is expected right after the input, at bits 572, 519 and 125. For the two
    // smaller subkeys that is bit n - 2, the highest place it may take.
    const int filled = static_cast<int>(expected[s].size());
    for (int p = 0; p < filled; ++p)
      ASSERT_EQ(subkey.GetBit(p), input.GetBit(expected[s][static_cast<std::size_t>(p)])) << s << " " << p;
    // Every subkey ends with a 1 below bit n - 1.
    EXPECT_TRUE(subkey.GetBit(filled)) << s;
    for (int p = filled + 1; p < subkey.BitCount(); ++p) ASSERT_FALSE(subkey.GetBit(p)) << s << " " << p;
  }
  EXPECT_EQ(expected[2].size(), 125u);
  EXPECT_EQ(expected[0].size(), 572u);
}

TEST(Key, SpreadBitsStopsWhenEverySubkeyIsFull) {
  TBitArray ones(4096);
  for (int i = 0; i < 4096; ++i) ones.SetBit(i, true);
  TKey key({gs87_74, gs89_51});
  key.SpreadBits(ones, 4096);  // 176 bits fit; the rest is ignored
  for (int s = 1; s <= 2; ++s) {
    const TSubKey& subkey = *key.GetSubKey(s);
    // The closing 1 looks like the input here, so the run of ones reaches bit n - 2 and only bit n
    // - 1 is clear.
    for (int p = 0; p < subkey.BitCount() - 1; ++p) ASSERT_TRUE(subkey.GetBit(p));
    EXPECT_FALSE(subkey.GetBit(subkey.BitCount() - 1));
  }
}

TEST(Key, Errors) {
  // One failing call and the message it must carry. Every failure is caught as EKey, the common
  // base; the derived classes are checked after the loop.
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string message;
  };
  // Two bytes hold 16 bits, so asking for 17 reads past them, just as asking for 9 does with a
  // span of one byte.
  const std::uint8_t two[2] = {1, 2};
  const std::vector<Case> cases = {
      {"all-zero subkey",
       [] {
         TKey key(kStrong);
         key.GetSubKey(1)->SetBit(3, true);
         key.GetSubKey(2)->SetBit(3, true);
         key.GetSubKey(3)->Words()[3] = 1u;  // bit 127, a tail bit: bits 0..126 are still zero
         key.Validate();
       },
       "Subkey must not have all zero bits."},
      {"all-one subkey",
       [] {
         TKey key(kStrong);
         key.GetSubKey(1)->SetBit(0, true);
         // The last word is not all ones, so the check has to look at the 521 data bits and not at
         // whole words. Subkey 3 is still all zero, so the expected message also needs subkey 2 to
         // be judged first.
         for (int i = 0; i < 521; ++i) key.GetSubKey(2)->SetBit(i, true);  // tail bits stay zero
         key.Validate();
       },
       "Subkey must not have all one bits."},
      {"no bits", [&] { TKey(kStrong).MakeFromBytes(two, 0); }, "No bits specified for making key."},
      {"no bits to spread", [&] { TKey(kStrong).SpreadBytes(two, 0); }, "No bits specified for making key."},
      {"span too short", [&] { TKey(kStrong).MakeFromBytes(two, 17); },
       "Buffer access violation while making key."},
      {"spread span too short", [&] { TKey(kStrong).SpreadBytes(std::span(two, 1), 9); },
       "Buffer access violation while making key."},
      {"assign across sizes", [] { TKey(kStrong).Assign(TKey(kDefault)); }, "Incompatible key assignment."},
      {"subkey the key lacks", [] { TKey(kStrong).SetSubKey(4, TBitArray(127)); },
       "Incompatible key assignment."},
      {"largest size of an empty key", [] { KeyLargestSize(TKey()); }, "Key sizes empty"},
      {"ID of an empty key", [] { TKey().GetID(); }, "Key sizes empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError<EKey>(c.run, c.message);
  }
  // The exact classes of the tree.
  EXPECT_THROW(TKey(kStrong).Validate(), EKeyInvalidBitsZero);
  EXPECT_THROW(TKey(kStrong).MakeFromBytes(two, 0), EKeyNoBits);
  // The length is checked against the span before any bit is used: 17 bits need three bytes and
  // two are given.
  EXPECT_THROW(TKey(kStrong).MakeFromBytes(two, 17), EKeyBufferAccessViolation);
  EXPECT_THROW(TKey(kStrong).Assign(TKey(kDefault)), EKeyIncompatibleAssignment);
}

TEST(Key, CopyAssignAndEquals) {
  TKey key(kStrong);
  Randomise(key, 5);
  key.BlockSize = 2048;
  key.Granularity = gByte;
  const TKey copy(key);
  EXPECT_EQ(Save(copy), Save(key)) << "a copy carries the tail bits";
  EXPECT_TRUE(copy.Equals(key));

  TKey other(kStrong);
  other.Assign(key);
  EXPECT_TRUE(other.Equals(key));

  // Tail bits are not compared...
  other.GetSubKey(1)->Words()[18] ^= 1u;
  other.GetSubKey(2)->Words()[16] ^= 0x0000FF00u;  // bits 528..535
  EXPECT_TRUE(other.Equals(key));
  // ...but every data bit, the block size and the granularity are.
  other.GetSubKey(3)->SetBit(126, !other.GetSubKey(3)->GetBit(126));
  EXPECT_FALSE(other.Equals(key));
  // Assigning again undoes the previous change, so each comparison below differs in one property
  // only.
  other.Assign(key);
  other.BlockSize = 4096;
  EXPECT_FALSE(other.Equals(key));
  other.Assign(key);
  other.Granularity = gBit;
  EXPECT_FALSE(other.Equals(key));
  // Keys of different sizes compare as unequal, whereas Assign between them throws.
  EXPECT_FALSE(TKey(kDefault).Equals(TKey(kStrong)));
}

// ---- stream form

TEST(KeyStream, StrongKeyLayoutAndRoundTrip) {
  TKey key(kStrong);
  Randomise(key, 9);
  key.BlockSize = 2048;
  key.Granularity = gByte;
  const auto bytes = Save(key);
  // The header takes 40 bytes. Each subkey adds a 4-byte bit count and its words: 19 words for 607
  // bits make 80 bytes, 17 for 521 make 72 and 4 for 127 make 20.
  ASSERT_EQ(bytes.size(), 212u);  // 40 + 80 + 72 + 20
  // Header: three subkeys, sizes 0x1C, block size 2048, gByte.
  EXPECT_EQ(bytes[24], 3);
  EXPECT_EQ(bytes[28], 0x1C);
  // Integers are stored low byte first, so the second byte counts for 256.
  EXPECT_EQ(bytes[32] | bytes[33] << 8, 2048);
  EXPECT_EQ(bytes[36], 1);
  // The 607-bit subkey comes first, then 521 and 127.
  EXPECT_EQ(bytes[40] | bytes[41] << 8, 607);
  EXPECT_EQ(bytes[120] | bytes[121] << 8, 521);
  EXPECT_EQ(bytes[192] | bytes[193] << 8, 127);

  MemoryStream s(bytes);
  TKey loaded(kStrong);
  loaded.LoadFromStream(s);
  // The load must stop exactly at the end of the key, since a stream may go on with other data.
  EXPECT_EQ(s.Position(), 212);
  EXPECT_EQ(Save(loaded), bytes);

  MemoryStream again(bytes);
  TKey empty;  // a key without sizes takes the stored ones
  empty.LoadFromStream(again);
  EXPECT_EQ(empty.Sizes(), kStrong);
  EXPECT_EQ(Save(empty), bytes);
}

TEST(KeyStream, StoredSizesWinForPrivateAndPublicKeys) {
  TKey stored(kDefault);
  Randomise(stored, 13);
  stored.BlockSize = 4096;
  const auto bytes = Save(stored);

  TPrivateKey key(kStrong);
  int changes = 0;
  key.OnChange = [&](TPrPubKey& sender) {
    ++changes;
    EXPECT_EQ(&sender, &key);
  };
  MemoryStream s(bytes);
  key.LoadFromStream(s);
  // Taking over the stored sizes and then the subkeys counts as one change, not several.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(key.Sizes(), kDefault);
  EXPECT_TRUE(key.Equals(stored));
  EXPECT_EQ(Save(key), bytes);

  // A plain key keeps its own sizes: the stored 127-bit subkey does not fit its 521-bit slot.
  TKey plain(kStrong);
  MemoryStream t(bytes);
  ExpectError<EKeyStreamLoadFailure>([&] { plain.LoadFromStream(t); }, "Error loading key from stream.");
}

TEST(KeyStream, HostileStreamsAreRefused) {
  TKey good(kStrong);
  Randomise(good, 17);
  const auto bytes = Save(good);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  // Offsets in the saved form: 24 is the subkey count, 28 the size set, 36 the granularity and 40
  // the first bit count, whose low byte 0x5F turns 607 into 606 when it becomes 0x5E. With six
  // members and a count of 6 the two fields agree, so only the limit of five subkeys can refuse
  // the stream.
  const Case cases[] = {
      {"seven members", [](auto& b) { b[28] = 0x7F; }},
      {"six members and count 6", [](auto& b) { b[28] = 0x7E, b[24] = 6; }},
      {"bit 7", [](auto& b) { b[28] = 0x80; }},
      {"bit 7 beside three members", [](auto& b) { b[28] = 0x9C; }},
      {"granularity 2", [](auto& b) { b[36] = 2; }},
      {"subkey count differs", [](auto& b) { b[24] = 2; }},
      {"subkey bit count differs", [](auto& b) { b[40] = 0x5E; }},
      {"truncated", [](auto& b) { b.pop_back(); }},
      {"header only", [](auto& b) { b.resize(40); }},
      {"not a key", [](auto& b) { b[12] = 3; }},
      {"empty", [](auto& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a fresh copy, so the damage does not add up.
    auto spoilt = bytes;
    c.spoil(spoilt);
    int changes = 0;
    TPublicKey pub(kStrong);
    pub.OnChange = [&](TPrPubKey&) { ++changes; };
    MemoryStream s(spoilt);
    ExpectError<EKeyStreamLoadFailure>([&] { pub.LoadFromStream(s); }, "Error loading key from stream.");
    EXPECT_EQ(changes, 0) << "no change is reported for a failed load";

    // A key without sizes adopts the stored ones and has none of its own to disagree with, so bad
    // values must be refused for what they are.
    TKey empty;
    MemoryStream t(spoilt);
    ExpectError<EKeyStreamLoadFailure>([&] { empty.LoadFromStream(t); }, "Error loading key from stream.");
  }
}

TEST(KeyStream, SaveFailureIsReported) {
  struct FullStream : MemoryStream {
    // Reporting zero bytes written is how this stream signals that it is full.
    std::size_t Write(const void*, std::size_t) override { return 0; }
  } full;
  ExpectError<EKeyStreamSaveFailure>([&] { TKey(kStrong).SaveToStream(full); }, "Error saving key.");
}

// ---- key IDs

// The CRC-32 over the size byte, block size and granularity as 32-bit integers and the byte view of
// subkey 1, computed with zlib from the stream form.
std::string ReferenceID(const TKey& key) {
  const auto stream = Save(key);
  // The size byte widened to a 32-bit integer, low byte first.
  std::vector<std::uint8_t> data = {key.Sizes().Byte(), 0, 0, 0};
  // Block size and granularity are already stored as 4-byte integers, so their bytes are copied as
  // they stand.
  for (int offset : {32, 36}) data.insert(data.end(), stream.begin() + offset, stream.begin() + offset + 4);
  const int bytes = key.GetSubKey(1)->ByteCount();
  // The words of subkey 1 start at 44, after the header and its bit count. They are stored low
  // byte first while the byte view starts at the top byte, so each group of four is reversed: j =
  // 0 reads offset 47, j = 3 reads 44 and j = 4 reads 51.
  for (int j = 0; j < bytes; ++j)
    data.push_back(stream[static_cast<std::size_t>(44 + 4 * (j / 4) + 3 - j % 4)]);
  // Eight hex digits and the terminating zero; the format pads short values with leading zeros.
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", crc32(0, data.data(), static_cast<uInt>(data.size())));
  return text;
}

TEST(KeyID, IsTheCRCOfSizesBlockSizeGranularityAndSubkeyOne) {
  for (TGeneratorSizes sizes :
       {kStrong, kDefault, TGeneratorSizes{gs87_74}, TGeneratorSizes{gs2281_915, gs89_51}}) {
    TKey key(sizes);
    Randomise(key, sizes.Byte());
    key.BlockSize = 2048;
    key.Granularity = gByte;
    const std::string id = key.GetID();
    EXPECT_EQ(id.size(), 8u);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) {
      return std::isdigit(c) || (c >= 'a' && c <= 'f');
    })) << id;
    EXPECT_EQ(id, ReferenceID(key));
  }
}

TEST(KeyID, ChangesWithBlockSizeGranularityAndSubkeyOneOnly) {
  TKey key(kStrong);
  Randomise(key, 21);
  std::set<std::string> ids = {key.GetID()};
  key.BlockSize = 2048;
  ids.insert(key.GetID());
  key.Granularity = gByte;
  ids.insert(key.GetID());
  // The set drops duplicates, so three entries mean that each change gave a new ID.
  EXPECT_EQ(ids.size(), 3u);

  const std::string id = key.GetID();
  key.GetSubKey(2)->SetBit(5, !key.GetSubKey(2)->GetBit(5));
  key.GetSubKey(3)->SetBit(5, !key.GetSubKey(3)->GetBit(5));
  EXPECT_EQ(key.GetID(), id) << "only subkey 1 enters the ID";

  // Bit 607 of a 607-bit subkey is a tail bit inside the last byte of the byte view.
  key.GetSubKey(1)->Words()[18] ^= 1u;
  // 607 bits need 76 bytes, or 608 bits, so this one tail bit falls within the bytes the CRC
  // covers.
  EXPECT_NE(key.GetID(), id);
}

TEST(KeyID, TailBitsBeyondTheLastByteDoNotCount) {
  TKey key({gs127_97, gs521_158});  // subkey 1 has 521 bits: 66 bytes, 17 words
  Randomise(key, 23);
  const std::string id = key.GetID();
  auto& last = key.GetSubKey(1)->Words()[16];  // bits 512..543
  // The 66 bytes end at bit 527, so the last 16 bits of the word lie outside the ID. The second
  // flip restores each bit, so one bit is tested at a time.
  for (int bit = 528; bit <= 543; ++bit) {
    last ^= 1u << (31 - bit % 32);
    EXPECT_EQ(key.GetID(), id) << bit;
    last ^= 1u << (31 - bit % 32);
  }
  // Bits 521 to 527 are tail bits too, but they share byte 65 with data bit 520 and therefore
  // count.
  for (int bit = 521; bit <= 527; ++bit) {
    last ^= 1u << (31 - bit % 32);
    EXPECT_NE(key.GetID(), id) << bit;
    last ^= 1u << (31 - bit % 32);
  }
}

}  // namespace
}  // namespace tesser
