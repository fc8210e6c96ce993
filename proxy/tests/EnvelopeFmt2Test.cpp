// Multi-recipient "FMT2" messages written and opened by the engine; the layout is read back by hand and
// the sealed parts opened with the recipients' private keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/QORSec.h"
#include "engine/SpisContainer.h"
#include "engine/TextForms.h"
#include "engine/TrustStamp.h"
#include "platform/SHA1.h"
#include "proxy/EnvelopeBlock.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {
namespace {

constexpr char kBob[] = "bob@x.example";
constexpr char kCarol[] = "carol@y.example";
constexpr char kNoKeyText[] = "You do not have the required QOR Private Key to decrypt this message.";

const std::string kMessage =
    "From: Bob <bob@x.example>\r\nTo: carol@y.example\r\nSubject: plans\r\n\r\n"
    "The plans, as promised. The plans, as promised. The plans, as promised.\r\n";

// An FMT2 message taken apart by hand.
struct Parsed {
  std::string marker;
  std::vector<Bytes> tags;  // all 20 bytes
  // Each entry belongs to the tag at the same index in tags; its KeyTag is that tag up to the
  // first zero byte.
  std::vector<TEnvelopeRecipientBlock> blocks;
  Bytes end_tag;
  Bytes body;
};

// Reads four bytes, low byte first. The top byte is made unsigned before the shift so that a value
// of 128 or more does not shift into the sign bit of an int.
std::int32_t Int32At(const Bytes& b, std::size_t at) {
  return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                   (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

// Walks the layout without using the block reader, so an error shared by writer and reader would
// still be noticed. It checks no lengths and therefore expects a whole message with an end tag.
Parsed Parse(const Bytes& b) {
  Parsed parsed;
  parsed.marker.assign(b.begin(), b.begin() + 4);
  std::size_t at = 4;
  const auto take = [&](std::size_t n) {
    Bytes part(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return part;
  };
  for (;;) {
    Bytes tag = take(20);
    // The tag is read as a zero-terminated string, so this works for tags of at most 19
    // characters.
    if (std::string(reinterpret_cast<const char*>(tag.data())) == "***END***") {
      parsed.end_tag = tag;
      break;
    }
    TEnvelopeRecipientBlock block;
    block.KeyTag = reinterpret_cast<const char*>(tag.data());
    // The offset moves past the length first, and the subtraction then gives the place where the
    // length stood. For the first block, the length is read at 24, after 4 bytes of marker and 20
    // of tag, and the field is taken from 28 on.
    block.RecipientAddress = ToText(take(static_cast<std::size_t>(Int32At(b, (at += 4) - 4))));
    block.SenderAddress = ToText(take(static_cast<std::size_t>(Int32At(b, (at += 4) - 4))));
    block.SealedBlock = take(static_cast<std::size_t>(Int32At(b, (at += 4) - 4)));
    parsed.tags.push_back(tag);
    parsed.blocks.push_back(block);
  }
  parsed.body.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.end());
  return parsed;
}

// Opens a sealed block with the private key of the pair, without the engine, so the contents can
// be checked byte by byte. The output stream is the first argument of Decrypt.
Bytes OpenSealed(const Bytes& sealed, const TestKeyPair& pair) {
  TQORCrypto receiver;
  MemoryStream key(pair.PrivateKey);
  receiver.PrivateKey().LoadFromStream(key);
  MemoryStream cipher(sealed);
  MemoryStream plain;
  receiver.Decrypt(plain, cipher);
  return plain.Bytes();
}

Bytes OpenBody(const Bytes& body, std::span<const std::uint8_t> session_key) {
  TSecretKey seal;
  MemoryStream in(body);
  MemoryStream out;
  // The session key is passed as upper-case hex text, so 20 key bytes become 40 characters.
  seal.Decrypt(out, in, 0, BytesToUpperHex(session_key));
  return out.Bytes();
}

class Fmt2Test : public EnvelopeTestBed {
 protected:
  void SetUp() override {
    EnvelopeTestBed::SetUp();
    // This engine lives only during SetUp. The keys it adds are found by the engines that the
    // tests create later. Carol is known only as a recipient, so the user can seal to her but
    // cannot open her blocks.
    auto engine = Engine();
    AddOwnKey(*engine, StrongPair(0), kBob);
    AddRecipientKey(*engine, StrongPair(0), kBob);
    AddRecipientKey(*engine, StrongPair(1), kCarol);
  }

  // With 1 the body holds the message as it is, with 0 a compressed container. The tests set it
  // before the engine that writes the message is created.
  void SetCompType(int comp_type) { Users().WriteInteger(kUser, "COMPTYPE", comp_type); }

  // Uses a new engine for each call, with Bob as the sender, and checks that the encryption
  // succeeded before handing back the bytes.
  Bytes Encrypt(const std::vector<std::string>& recipients, const std::string& message = kMessage) {
    auto engine = Engine();
    MemoryStream in(message);
    MemoryStream out;
    EXPECT_TRUE(engine->EncryptEnvelope(in, out, recipients, kBob, "")) << engine->LastError;
    return out.Bytes();
  }
};

TEST_F(Fmt2Test, EachRecipientGetsABlockWithTheSessionKeyAndItsOwnStamp) {
  SetCompType(1);
  auto engine = Engine();
  const Bytes envelope = Encrypt({kCarol, kBob});
  const Parsed parsed = Parse(envelope);

  EXPECT_EQ(parsed.marker, "FMT2");
  ASSERT_EQ(parsed.blocks.size(), 2u);
  // The writer fills the end tag with zeros up to 20 bytes, although a reader ignores what follows
  // the first zero.
  Bytes end_tag(20, 0);
  std::copy_n("***END***", 9, end_tag.begin());
  EXPECT_EQ(parsed.end_tag, end_tag);

  const TSHA1Digest digest = ComputeSHA1(kMessage);
  const std::pair<const TestKeyPair*, std::string> recipients[] = {{&StrongPair(1), kCarol},
                                                                   {&StrongPair(0), kBob}};
  Bytes session_key;
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& [pair, address] = recipients[i];
    Bytes tag(20, 0);
    std::copy(pair->KeyId.begin(), pair->KeyId.end(), tag.begin());
    EXPECT_EQ(parsed.tags[i], tag);
    EXPECT_EQ(parsed.blocks[i].RecipientAddress, address);
    EXPECT_EQ(parsed.blocks[i].SenderAddress, kBob);
    EXPECT_LE(parsed.blocks[i].SealedBlock.size(), TEnvelopeLayout::MaxSealedLength);

    const Bytes plain = OpenSealed(parsed.blocks[i].SealedBlock, *pair);
    // The sealed block holds the 20-byte session key followed by a stamp of 58 bytes.
    ASSERT_EQ(plain.size(), 78u);
    const Bytes key(plain.begin(), plain.begin() + 20);
    // The first block supplies the key that the other one is compared with; the same key then
    // opens the body below.
    if (i == 0) session_key = key;
    EXPECT_EQ(key, session_key) << "one session key for all";

    MemoryStream stamp;
    // The code depends on sender and recipient, so each block carries a different stamp. Mind the
    // order: ComputeTrustCode takes the sender's ID first, AppendTrustStamp the recipient's.
    const std::string code = ComputeTrustCode(engine->DatabaseSecret(), StrongPair(0).KeyId, pair->KeyId);
    AppendTrustStamp(stamp, digest, code, pair->KeyId, StrongPair(0).KeyId);
    EXPECT_EQ(Bytes(plain.begin() + 20, plain.end()), stamp.Bytes());
  }
  // Sealing adds 20 bytes to an uncompressed body.
  EXPECT_EQ(parsed.body.size(), kMessage.size() + 20);
  EXPECT_EQ(ToText(OpenBody(parsed.body, session_key)), kMessage);
}

TEST_F(Fmt2Test, TheSameRandomSourceGivesTheSameMessage) {
  // The two calls use separate engines, and each gives the same random values from the start.
  // Tests that compare or patch sealed messages can therefore count on fixed bytes.
  EXPECT_EQ(Encrypt({kCarol, kBob}), Encrypt({kCarol, kBob}));
}

TEST_F(Fmt2Test, ACompressedBodyIsASpisContainerOfTheMessage) {
  SetCompType(0);
  const Parsed parsed = Parse(Encrypt({kBob}));
  const Bytes session = OpenSealed(parsed.blocks[0].SealedBlock, StrongPair(0));
  // Only the first 20 bytes of the opened block are the session key; the stamp behind them must
  // not be passed on.
  const Bytes body = OpenBody(parsed.body, std::span(session).first(20));
  ASSERT_TRUE(BeginsWithSpis(body));
  std::vector<std::uint8_t> expanded;
  SpisExpand(body, 1 << 20, expanded);
  EXPECT_EQ(ToText(expanded), kMessage);
}

TEST_F(Fmt2Test, AnEmptyRecipientListGivesMarkerEndTagAndBody) {
  SetCompType(1);
  const Bytes envelope = Encrypt({});
  const Parsed parsed = Parse(envelope);
  EXPECT_EQ(parsed.marker, "FMT2");
  EXPECT_TRUE(parsed.blocks.empty());
  // 4 bytes of marker, 20 of end tag, and the message with its 20 extra bytes. No block is
  // written, so the session key is not in the message at all, and opening it ends in the missing
  // key error.
  EXPECT_EQ(envelope.size(), 4 + 20 + kMessage.size() + 20);

  // Nobody can open it.
  auto engine = Engine();
  MemoryStream in(envelope);
  MemoryStream out;
  EXPECT_FALSE(engine->DecryptEnvelope(in, out));
  EXPECT_EQ(engine->LastError, kNoKeyText);
  EXPECT_EQ(out.Size(), 0);
}

TEST_F(Fmt2Test, TheOutputIsReplacedNotAppendedTo) {
  SetCompType(1);
  auto engine = Engine();
  MemoryStream in(kMessage);
  // The old content is longer than the new message. The parser takes everything after the end tag
  // as body, so leftover bytes would make the body too long.
  MemoryStream out(std::string(5000, 'x'));
  ASSERT_TRUE(engine->EncryptEnvelope(in, out, {kBob}, kBob, ""));
  EXPECT_EQ(Parse(out.Bytes()).body.size(), kMessage.size() + 20);
}

TEST_F(Fmt2Test, ARecipientWithoutAUsableKeyStopsTheMessage) {
  {
    auto engine = Engine();
    // The key exists but its date has already passed, so it must be treated like a missing one and
    // give the same error.
    AddRecipientKey(*engine, StrongPair(2), "old@z.example", Now() - 1);
  }
  for (const char* recipient : {"nobody@nowhere.example", "old@z.example"}) {
    SCOPED_TRACE(recipient);
    auto engine = Engine();
    MemoryStream in(kMessage);
    MemoryStream out;
    // Carol comes first and has a usable key, but one bad recipient is enough to refuse the whole
    // message.
    EXPECT_FALSE(engine->EncryptEnvelope(in, out, {kCarol, recipient}, kBob, ""));
    EXPECT_EQ(engine->LastError, "Missing Public Key or Database Failure");
  }
}

TEST_F(Fmt2Test, AnAddressOverAHundredBytesIsRefused) {
  const std::string long_address = std::string(95, 'a') + "@x.example";  // 105 bytes
  {
    auto engine = Engine();
    // The address has a valid key, so the refusal below comes from its length and not from a
    // failed key lookup.
    AddRecipientKey(*engine, StrongPair(2), long_address);
  }
  auto engine = Engine();
  MemoryStream in(kMessage);
  MemoryStream out;
  EXPECT_FALSE(engine->EncryptEnvelope(in, out, {long_address}, kBob, ""));
  EXPECT_EQ(engine->LastError,
            "Key Load Error address longer than 100 characters: " + long_address.substr(0, 100) + "...");

  // The sender's address goes into every block too.
  MemoryStream again(kMessage);
  // The recipient is fine this time and the sender's address is too long. The error is the block
  // writer's own text behind "Key Load Error", with the address cut to 100 characters.
  EXPECT_FALSE(engine->EncryptEnvelope(again, out, {kBob}, long_address, ""));
  EXPECT_EQ(engine->LastError,
            "Key Load Error address longer than 100 characters: " + long_address.substr(0, 100) + "...");
}

TEST_F(Fmt2Test, ItOpensThroughTheBlockOfTheUsersKeyAndReportsCompression) {
  for (int comp_type : {1, 0}) {
    SCOPED_TRACE(comp_type);
    SetCompType(comp_type);
    // Carol's block comes first and the user has no key for it, so the engine must pass over it
    // and open the second one.
    const Bytes envelope = Encrypt({kCarol, kBob});

    auto engine = Engine();
    MemoryStream in(envelope);
    // Opening appends to what the output already holds, whereas encrypting replaces it.
    MemoryStream out("kept:");
    ASSERT_TRUE(engine->DecryptEnvelope(in, out)) << engine->LastError;
    EXPECT_EQ(out.ToString(), "kept:" + kMessage);
    EXPECT_EQ(engine->OwnKey.KeyId, StrongPair(0).KeyId);
    if (comp_type == 1) {
      EXPECT_EQ(engine->Progress.CompressionText, "Message was not compressed");
    } else {
      // Finding the text at position 0 means the report starts with it. The percentage itself is
      // not checked, only the sign at the end.
      EXPECT_EQ(engine->Progress.CompressionText.rfind("Compression had saved ", 0), 0u);
      EXPECT_EQ(engine->Progress.CompressionText.back(), '%');
    }
    EXPECT_EQ(engine->SenderAddress, kBob);
    EXPECT_EQ(engine->RecipientAddress, kBob);
    EXPECT_EQ(engine->AuthRecord.SenderAddress, kBob);
    EXPECT_EQ(engine->AuthRecord.RecipientAddress, kBob);
    // Bob sent the message to himself, so both IDs in the stamp are his.
    EXPECT_EQ(FieldText(engine->AuthRecord.SenderKeyId), StrongPair(0).KeyId);
    EXPECT_EQ(FieldText(engine->AuthRecord.RecipientKeyId), StrongPair(0).KeyId);
    EXPECT_EQ(FieldText(engine->AuthRecord.StartMarker), "T3");
    EXPECT_EQ(FieldText(engine->AuthRecord.EndMarker), "3T");
    const TSHA1Digest digest = ComputeSHA1(kMessage);
    // The digest in the stamp is that of the message before compression, so it is the same for
    // both settings.
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), engine->AuthRecord.ReceivedDigest.begin()));
  }
}

TEST_F(Fmt2Test, BlocksAfterTheOpeningOneAreReadUpToTheEndTag) {
  SetCompType(1);
  auto engine = Engine();
  // Bob's block opens first and two more follow. They have to be read through to the end tag, or
  // the body would be decrypted from the wrong place.
  MemoryStream in(Encrypt({kBob, kCarol, kCarol}));
  MemoryStream out;
  ASSERT_TRUE(engine->DecryptEnvelope(in, out)) << engine->LastError;
  EXPECT_EQ(out.ToString(), kMessage);
}

TEST_F(Fmt2Test, GarbageAfterTheZeroOfATagStillMatches) {
  SetCompType(1);
  Bytes envelope = Encrypt({kCarol, kBob});
  const Parsed parsed = Parse(envelope);
  // Bob's tag is the second; its padding and the end tag's padding get garbage.
  const std::size_t bob_tag = 4 + 20 + 12 + parsed.blocks[0].RecipientAddress.size() +
                              parsed.blocks[0].SenderAddress.size() + parsed.blocks[0].SealedBlock.size();
  // Guards the offset computed above (marker, first tag, three 4-byte lengths and the first
  // block's fields), so that the patch below cannot hit other bytes unnoticed.
  ASSERT_EQ(Bytes(envelope.begin() + bob_tag, envelope.begin() + bob_tag + 20), parsed.tags[1]);
  // Starting at offset 9 leaves an ID of up to 8 characters and its zero byte untouched.
  std::fill(envelope.begin() + bob_tag + 9, envelope.begin() + bob_tag + 20, 'G');
  const std::size_t end_tag = envelope.size() - parsed.body.size() - 20;
  // The end tag text has 9 characters and its zero is at offset 9, so the garbage starts at 10.
  std::fill(envelope.begin() + end_tag + 10, envelope.begin() + end_tag + 20, 'Z');

  auto engine = Engine();
  MemoryStream in(envelope);
  MemoryStream out;
  ASSERT_TRUE(engine->DecryptEnvelope(in, out)) << engine->LastError;
  EXPECT_EQ(out.ToString(), kMessage);
}

TEST_F(Fmt2Test, OnlyFmt2MessagesAreOpenedAndWithoutALogonNothingIs) {
  auto engine = Engine();
  // Empty, too short, another marker, and the right letters in lower case: the marker must match
  // exactly.
  for (const std::string text : {"", "FMT", "MAIL....", "fmt2"}) {
    MemoryStream in(text);
    MemoryStream out;
    // A message of another kind is declined without touching LastError, so the caller's earlier
    // text must still be there afterwards.
    engine->LastError = "before";
    EXPECT_FALSE(engine->DecryptEnvelope(in, out));
    EXPECT_EQ(engine->LastError, "before");
  }
  auto logged_off = Engine(nullptr, false);
  // The message is written by a logged-on engine and Bob's key could open it, so the missing logon
  // is the only reason for the refusal.
  MemoryStream in(Encrypt({kBob}));
  MemoryStream out;
  EXPECT_FALSE(logged_off->DecryptEnvelope(in, out));
  EXPECT_EQ(logged_off->ErrorCode, EngineError::LogonFailed);
}

}  // namespace
}  // namespace tesser::testing
