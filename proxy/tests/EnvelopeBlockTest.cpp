/*
 * Checks how the recipient blocks at the head of an FMT2 message are written and read, using
 * streams in memory. A block is a 20-byte tag and three fields, each behind a 32-bit length; a tag
 * reading ***END*** closes the sequence. Some helpers fill blocks for the writer, others build the
 * same layout byte by byte, so the writer is held against an independent copy and the reader can
 * be given input the writer would refuse. A test that reads from the stream it wrote must first
 * set the position back to 0. Refusals are compared by their exact text, except for cut messages,
 * where only the exception type counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/ExpectError.h"
#include "proxy/EnvelopeBlock.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ExpectError;

// The last argument is the size of the sealed block, not its content. The bytes follow i * 7 + 1
// modulo 256, giving 1, 8, 15 and so on, so a shifted or reordered read shows up.
TEnvelopeRecipientBlock Block(std::string tag, std::string recipient, std::string sender,
                              std::size_t sealed) {
  Bytes bytes(sealed);
  for (std::size_t i = 0; i < sealed; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return {std::move(tag), std::move(recipient), std::move(sender), std::move(bytes)};
}

// Low byte first: 805 is 0x325 and becomes 25 03 00 00. Negative values keep their bit pattern, so
// -1 becomes four FF bytes.
Bytes Int32(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }
void Append(Bytes& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }

// The text is followed by one zero byte, and the padding value fills the rest. A text of exactly
// 20 characters leaves no room for the zero; a longer one must not be passed, since the copy would
// run past the tag.
Bytes Tag(std::string_view text, std::uint8_t padding = 0) {
  Bytes tag(20, padding);
  std::copy(text.begin(), text.end(), tag.begin());
  if (text.size() < 20) tag[text.size()] = 0;
  return tag;
}

// Every block up to the end tag; the stream then stands past the tag.
std::vector<TEnvelopeRecipientBlock> ReadAll(Stream& stream) {
  std::vector<TEnvelopeRecipientBlock> blocks;
  // One block is reused for each read and copied into the list. The reader returns false at the
  // end tag and throws on malformed input, so the loop ends either way.
  TEnvelopeRecipientBlock block;
  while (ReadEnvelopeRecipientBlock(stream, block)) blocks.push_back(block);
  return blocks;
}

TEST(EnvelopeBlock, WritesTheTagLengthsAndFieldsInOrder) {
  MemoryStream stream;
  WriteEnvelopeRecipientBlock(stream, Block("1a2b3c4d", "to@x", "from@yy", 3));
  WriteEnvelopeEndTag(stream);

  // The expected message is 46 bytes for the block (20 + 4 + 4 + 4 + 7 + 4 + 3) and 20 for the end
  // tag.
  Bytes expected = Tag("1a2b3c4d");
  Append(expected, Int32(4));
  Append(expected, "to@x");
  Append(expected, Int32(7));
  Append(expected, "from@yy");
  Append(expected, Int32(3));
  Append(expected, Bytes{1, 8, 15});
  Append(expected, Tag("***END***"));
  EXPECT_EQ(stream.Bytes(), expected);
  // The end tag's zero byte is written; the rest of its 20 bytes is padding.
  EXPECT_EQ(stream.Bytes()[expected.size() - 20 + 9], 0);
}

TEST(EnvelopeBlock, ReadsBackWhatWasWrittenAndStopsPastTheEndTag) {
  MemoryStream stream;
  // The blocks sit on the limits the format allows: sealed sizes 804 and 1, empty tag and
  // addresses, a 20-character tag without a terminating zero, and addresses of 100 characters.
  const std::vector<TEnvelopeRecipientBlock> written = {
      Block("aaaa0001", "a@x", "s@x", 804), Block("", "", "", 1),
      Block(std::string(20, 'k'), std::string(100, 'r'), std::string(100, 's'), 60)};
  for (const auto& block : written) WriteEnvelopeRecipientBlock(stream, block);
  WriteEnvelopeEndTag(stream);
  // Four bytes behind the end tag stand for the message body. The position check at the end shows
  // that the reader consumed the whole end tag and none of the body.
  stream.WriteBuffer("body", 4);
  stream.SetPosition(0);

  const auto read = ReadAll(stream);
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].KeyTag, written[i].KeyTag);
    EXPECT_EQ(read[i].RecipientAddress, written[i].RecipientAddress);
    EXPECT_EQ(read[i].SenderAddress, written[i].SenderAddress);
    EXPECT_EQ(read[i].SealedBlock, written[i].SealedBlock);
  }
  EXPECT_EQ(stream.Position(), stream.Size() - 4);
}

TEST(EnvelopeBlock, TagsCompareUpToTheirFirstZeroByte) {
  Bytes bytes = Tag("5e6f7a8b", 'G');  // garbage after the zero
  Append(bytes, Int32(1));
  Append(bytes, "r");
  Append(bytes, Int32(1));
  Append(bytes, "s");
  Append(bytes, Int32(2));
  Append(bytes, Bytes{9, 9});
  // The end tag is recognized despite the 'Z' bytes behind its zero, and all 20 bytes are
  // consumed, so the stream ends up at its end.
  Append(bytes, Tag("***END***", 'Z'));
  MemoryStream stream(bytes);

  const auto read = ReadAll(stream);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].KeyTag, "5e6f7a8b");
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(EnvelopeBlock, TheWriterRefusesWhatNoReaderWouldTake) {
  MemoryStream stream;
  // Each case breaks one limit by one: 21 characters for the tag, 101 for an address, 0 or 805
  // bytes for the sealed block. The address in the error text is cut to its first 100 characters.
  const std::pair<TEnvelopeRecipientBlock, std::string> cases[] = {
      {Block(std::string(21, 'k'), "r", "s", 1),
       "key ID " + std::string(21, 'k') + " does not fit an FMT2 key tag"},
      {Block("k", std::string(101, 'r'), "s", 1),
       "address longer than 100 characters: " + std::string(100, 'r') + "..."},
      {Block("k", "r", std::string(101, 's'), 1),
       "address longer than 100 characters: " + std::string(100, 's') + "..."},
      {Block("k", "r", "s", 0), "sealed session block of 0 bytes does not fit an FMT2 message"},
      {Block("k", "r", "s", 805), "sealed session block of 805 bytes does not fit an FMT2 message"},
  };
  for (const auto& [block, message] : cases) {
    ExpectError<EEnvelopeFormat>([&] { WriteEnvelopeRecipientBlock(stream, block); }, message);
    // The block is checked completely before its first byte goes out. A refused block must leave
    // the stream empty, even when the fault is in the last field.
    EXPECT_EQ(stream.Size(), 0);
  }
}

// One block and the end tag with the three lengths as given, each followed by as many bytes (at most
// 1000) as it claims.
Bytes Message(std::int32_t recipient, std::int32_t sender, std::int32_t sealed) {
  // Negative lengths get no bytes and huge ones 1000. A length just over its limit, such as 101 or
  // 805, is followed by all its bytes, so the refusal comes from the limit and not from a short
  // message.
  const auto claimed = [](std::int32_t length) {
    return static_cast<std::size_t>(std::clamp(length, 0, 1000));
  };
  Bytes bytes = Tag("k");
  Append(bytes, Int32(recipient));
  Append(bytes, std::string(claimed(recipient), 'r'));
  Append(bytes, Int32(sender));
  Append(bytes, std::string(claimed(sender), 's'));
  Append(bytes, Int32(sealed));
  Append(bytes, Bytes(claimed(sealed), 7));
  Append(bytes, Tag("***END***"));
  return bytes;
}

TEST(EnvelopeBlock, TheReaderRefusesLengthsOutsideTheirLimits) {
  const std::int32_t huge = 0x7FFFFFFF;
  const std::int32_t negative = -1;
  // The smallest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit an
  // int, so its negation would not be one either.
  const std::tuple<Bytes, std::string> cases[] = {
      {Message(101, 1, 1), "FMT2 recipient address length 101 outside 0..100"},
      {Message(negative, 1, 1), "FMT2 recipient address length -1 outside 0..100"},
      {Message(1, -2147483647 - 1, 1), "FMT2 sender address length -2147483648 outside 0..100"},
      {Message(1, huge, 1), "FMT2 sender address length 2147483647 outside 0..100"},
      {Message(1, 1, 0), "FMT2 sealed session block length 0 outside 1..804"},
      {Message(1, 1, 805), "FMT2 sealed session block length 805 outside 1..804"},
      {Message(1, 1, huge), "FMT2 sealed session block length 2147483647 outside 1..804"},
      {Message(1, 1, negative), "FMT2 sealed session block length -1 outside 1..804"},
  };
  for (const auto& [bytes, message] : cases) {
    MemoryStream stream(bytes);
    ExpectError<EEnvelopeFormat>([&] { ReadAll(stream); }, message);
  }
}

TEST(EnvelopeBlock, AMessageCutAnywhereBeforeItsEndTagIsRefused) {
  MemoryStream whole;
  WriteEnvelopeRecipientBlock(whole, Block("aaaa0001", "a@x", "s@x", 30));
  WriteEnvelopeRecipientBlock(whole, Block("bbbb0002", "b@x", "s@x", 40));
  WriteEnvelopeEndTag(whole);
  const Bytes& bytes = whole.Bytes();
  // The whole message is 68 + 78 + 20 = 166 bytes, so the lengths run from 0 to 165. That includes
  // cuts exactly between blocks, at 68 and 146, where everything before the cut is well formed.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    MemoryStream cut(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_THROW(ReadAll(cut), EEnvelopeFormat);
  }
}

TEST(EnvelopeBlock, ALengthBeyondTheBytesLeftIsRefusedBeforeReading) {
  // A sealed length within the limit that the message does not hold.
  Bytes bytes = Tag("k");
  Append(bytes, Int32(0));
  Append(bytes, Int32(0));
  Append(bytes, Int32(804));
  // One byte fewer than the 804 claimed. The length passes the limit check, so only the comparison
  // with the bytes left can refuse it.
  Append(bytes, Bytes(803, 1));
  MemoryStream stream(bytes);
  ExpectError<EEnvelopeFormat>([&] { ReadAll(stream); },
                               "FMT2 message ends inside sealed session block before its end tag");
}

TEST(EnvelopeBlock, WithoutAnEndTagTheReaderStopsAtTheEnd) {
  MemoryStream stream;
  // The message stops right after a complete block, so the reader fails while looking for the next
  // tag, and the error names the tag instead of a field.
  WriteEnvelopeRecipientBlock(stream, Block("aaaa0001", "a@x", "s@x", 5));
  stream.SetPosition(0);
  ExpectError<EEnvelopeFormat>([&] { ReadAll(stream); },
                               "FMT2 message ends inside a key tag before its end tag");
}

}  // namespace
}  // namespace tesser
