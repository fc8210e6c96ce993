// Received "FMT2" messages come from anyone: every fault of one gives False and a reason, never a crash,
// an endless read or an unbounded allocation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/QORSec.h"
#include "engine/SpisContainer.h"
#include "engine/TextForms.h"
#include "proxy/EnvelopeBlock.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {
namespace {

constexpr char kBob[] = "bob@x.example";
constexpr char kKeyLoadError[] = "Key Load Error ";

class Fmt2HostileTest : public EnvelopeTestBed {
 protected:
  void SetUp() override {
    EnvelopeTestBed::SetUp();
    engine = Engine();
    AddOwnKey(*engine, StrongPair(0), kBob);
    AddRecipientKey(*engine, StrongPair(0), kBob);
    MemoryStream in(std::string("Hi Bob"));
    MemoryStream out;
    ASSERT_TRUE(engine->EncryptEnvelope(in, out, {kBob}, kBob, ""));
    envelope = out.Bytes();
    // The block ends where the end tag begins: the marker, a tag, three lengths and their fields.
    body_start = envelope.size();
    MemoryStream read(envelope);
    read.SetPosition(4);
    TEnvelopeRecipientBlock block;
    ASSERT_TRUE(ReadEnvelopeRecipientBlock(read, block));
    sealed = block.SealedBlock;
    sealed_at = static_cast<std::size_t>(read.Position()) - sealed.size();
    ASSERT_FALSE(ReadEnvelopeRecipientBlock(read, block));
    body_start = static_cast<std::size_t>(read.Position());
  }

  // False, with the engine's text, and nothing written.
  std::string Refused(const Bytes& message, std::size_t max_opened = TEnvelopeSet::DefaultMaxOpenedSize) {
    if (!engine) engine = Engine();
    engine->MaxOpenedSize = max_opened;
    engine->LastError.clear();
    MemoryStream in(message);
    MemoryStream out;
    EXPECT_FALSE(engine->DecryptEnvelope(in, out));
    EXPECT_EQ(out.Size(), 0);
    return engine->LastError;
  }

  // The envelope with its body replaced by a seal of the given plaintext under the same session key.
  Bytes WithBody(const Bytes& plain) {
    TQORCrypto receiver;
    MemoryStream key(StrongPair(0).PrivateKey);
    receiver.PrivateKey().LoadFromStream(key);
    MemoryStream cipher(sealed);
    MemoryStream session;
    receiver.Decrypt(session, cipher);
    TSecretKey seal;
    const Bytes r(20, 0x42);
    seal.SetRandomBytes(r);
    const Bytes body = seal.EncryptBuffer(plain, BytesToUpperHex(std::span(session.Bytes()).first(20)));
    Bytes message(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(body_start));
    message.insert(message.end(), body.begin(), body.end());
    return message;
  }

  std::unique_ptr<EnvelopeEngine> engine;
  Bytes envelope;
  Bytes sealed;
  std::size_t sealed_at = 0;
  std::size_t body_start = 0;
};

TEST_F(Fmt2HostileTest, AMessageCutAnywhereIsRefused) {
  // Every cut before the body's data is refused. The body has no check of its own: a cut inside it
  // opens to other bytes, which the stamp's digest then fails to match, and is never longer than it.
  for (std::size_t length = 0; length < envelope.size(); ++length) {
    SCOPED_TRACE(length);
    MemoryStream in(Bytes(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(length)));
    MemoryStream out;
    engine->LastError.clear();
    const bool opened = engine->DecryptEnvelope(in, out);
    if (length < 4) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(engine->LastError, "");
    } else if (length < body_start + 20) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(engine->LastError.rfind(kKeyLoadError, 0), 0u) << engine->LastError;
    }
    if (opened) {
      EXPECT_LE(out.Size(), static_cast<std::int64_t>(length - body_start - 20));
    } else {
      EXPECT_EQ(out.Size(), 0);
    }
  }
}

TEST_F(Fmt2HostileTest, NegativeAndHugeLengthsAreRefused) {
  // The three length fields of the one block, at their offsets.
  const std::size_t recipient_length = 4 + 20;
  const std::size_t sender_length = recipient_length + 4 + std::string(kBob).size();
  const std::size_t sealed_length = sealed_at - 4;
  const std::pair<std::size_t, std::uint32_t> cases[] = {
      {recipient_length, 0xFFFFFFFF}, {recipient_length, 0x80000000}, {recipient_length, 0x7FFFFFFF},
      {sender_length, 0xFFFFFFFF},    {sender_length, 101},           {sealed_length, 0},
      {sealed_length, 0xFFFFFFFF},    {sealed_length, 805},           {sealed_length, 0x7FFFFFFF},
  };
  for (const auto& [offset, value] : cases) {
    SCOPED_TRACE(::testing::Message() << offset << " " << value);
    Bytes message = envelope;
    for (int i = 0; i < 4; ++i) message[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    EXPECT_EQ(Refused(message).rfind("Key Load Error FMT2 ", 0), 0u);
  }
}

TEST_F(Fmt2HostileTest, ManyBlocksOfStrangersAreSkipped) {
  MemoryStream message;
  message.WriteBuffer("FMT2", 4);
  const Bytes filler(1, 0);
  for (int i = 0; i < 20000; ++i)
    WriteEnvelopeRecipientBlock(message, {"s" + std::to_string(i), "", "", filler});
  message.WriteBuffer(std::span(envelope).subspan(4));
  MemoryStream in(message.Bytes());
  MemoryStream out;
  ASSERT_TRUE(engine->DecryptEnvelope(in, out)) << engine->LastError;
  EXPECT_EQ(out.ToString(), "Hi Bob");
}

TEST_F(Fmt2HostileTest, BlocksWithoutAnEndTagAreRefused) {
  // The end tag overwritten: what follows is read as blocks until the message ends.
  Bytes message = envelope;
  message[body_start - 20] = 'x';
  EXPECT_EQ(Refused(message).rfind(kKeyLoadError, 0), 0u);
}

TEST_F(Fmt2HostileTest, ABodyThatExpandsBeyondTheCapIsCorrupt) {
  const Bytes zeros(1 << 20, 0);
  const Bytes bomb = SpisCompress(zeros, TSpisMethod::Deflated);
  ASSERT_LT(bomb.size(), 8192u);
  EXPECT_EQ(Refused(WithBody(bomb), 1 << 19),
            "Key Load Error Not a valid compressed container: original size over the limit");

  // A container that claims less than it holds fails too.
  Bytes lying = bomb;
  lying[9] = 0x10;
  lying[10] = lying[11] = lying[12] = 0;
  EXPECT_EQ(Refused(WithBody(lying), 1 << 19).rfind("Key Load Error Not a valid compressed container: ", 0),
            0u);

  // Within the cap the same body opens.
  engine->MaxOpenedSize = TEnvelopeSet::DefaultMaxOpenedSize;
  MemoryStream in(WithBody(bomb));
  MemoryStream out;
  EXPECT_TRUE(engine->DecryptEnvelope(in, out)) << engine->LastError;
  EXPECT_EQ(out.Bytes(), zeros);
}

TEST_F(Fmt2HostileTest, ASessionBlockOfAnotherSizeIsRefused) {
  // A sealed block that opens to other than the session key and the stamp.
  TQORCrypto sender;
  MemoryStream key(StrongPair(0).PublicKey);
  sender.PublicKey().LoadFromStream(key);
  sender.RandomGen = &engine->RandomGen;
  MemoryStream plain(Bytes(77, 1));
  MemoryStream short_block;
  sender.Encrypt(short_block, plain, false, "");

  MemoryStream message;
  message.WriteBuffer("FMT2", 4);
  WriteEnvelopeRecipientBlock(message, {StrongPair(0).KeyId, kBob, kBob, short_block.Bytes()});
  WriteEnvelopeEndTag(message);
  message.WriteBuffer(Bytes(40, 0));
  EXPECT_EQ(Refused(message.Bytes()), "Key Load Error session block of 77 bytes");
}

}  // namespace
}  // namespace tesser::testing
