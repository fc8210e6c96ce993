// Random exponents without a random generator: the mouse random source, the OnNeedRandomBits event and
// the capture form.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "crypto/QORCrypt.h"
#include "crypto/tests/CryptoTestUtil.h"
#include "crypto/tests/QORCryptTestUtil.h"

namespace tesser {
namespace {

using testing::Bytes;
using testing::DecryptWithKey;
using testing::EncryptWith;
using testing::ExpectError;
using testing::kDefaultSizes;
using testing::KeyPair;
using testing::LoadKey;
using testing::MakeKeyPair;
using testing::Pattern;

// Each exponent bit takes two input bits, and the default register has 607 bits, so a full
// exponent needs 1214.
constexpr int kDefaultInputBits = 2 * 607;

// Stands in for a window that delivers mouse moves. The random source hooks it by setting a
// handler, and Hooked tells whether one is still in place.
class FakeControl : public IMouseMoveControl {
 public:
  TMouseMoveEvent MouseMoveHandler() const override { return handler_; }
  void SetMouseMoveHandler(TMouseMoveEvent handler) override { handler_ = std::move(handler); }
  bool Hooked() const { return static_cast<bool>(handler_); }

 private:
  TMouseMoveEvent handler_;
};

// What a person does with the form, and what the form saw.
struct Script {
  int person_moves = 1'000'000;  // moves the person makes before cancelling
  // The default -1 never equals a move index, so the form does not fail unless a test asks for it.
  int throw_after = -1;          // the form fails after this many moves
  int requested = 0;
  int made = 0;
  int closes = 0;
  int forms = 0;
  bool destroyed = false;
  bool hooked_at_destruction = false;
};

class ScriptedForm : public IMouseCaptureForm {
 public:
  explicit ScriptedForm(Script& script) : script_(script) { ++script_.forms; }
  // Members are destroyed after this body has run, so control_ can still be asked whether the
  // source has let go of it.
  ~ScriptedForm() override {
    script_.destroyed = true;
    script_.hooked_at_destruction = control_.Hooked();
  }

  IMouseMoveControl& Control() override { return control_; }
  void Execute(int moves) override {
    script_.requested = moves;
    showing_ = true;
    // Close can be called from inside the handler, for instance when the source is full, so
    // showing_ is tested again before each move. The throw comes before the move with that index,
    // so throw_after = 3 delivers moves 0, 1 and 2.
    for (int i = 0; showing_ && i < moves && i < script_.person_moves; ++i) {
      if (i == script_.throw_after) throw std::runtime_error("form failed");
      // The handler is fetched again for each move and called through a copy, so replacing it
      // during the call does not destroy the function that is running.
      const TMouseMoveEvent handler = control_.MouseMoveHandler();
      if (handler) handler(control_, 0, 3 + 7 * i, 5 + 11 * i);
      ++script_.made;
    }
    showing_ = false;
  }
  // A call while the form is not showing is ignored, so closes counts only the calls that ended a
  // capture.
  void Close() override {
    if (!showing_) return;
    showing_ = false;
    ++script_.closes;
  }

 private:
  Script& script_;
  FakeControl control_;
  bool showing_ = false;
};

// The script is captured by reference, and each call makes a new form that reports to it.
TMouseCaptureFactory FactoryFor(Script& script) {
  return [&script] { return std::make_unique<ScriptedForm>(script); };
}

// A receiver's key pair and a sender's component without a random generator.
struct MouseSender {
  MouseSender() { LoadKey(crypto.PublicKey(), pair.public_key); }
  KeyPair pair = MakeKeyPair(kDefaultSizes, gByte);
  TQORCrypto crypto;
};

TEST(QORCryptRandom, EmptySourceAsksTheEventForWhatIsMissing) {
  for (int held : {0, 200}) {
    SCOPED_TRACE(held);
    MouseSender sender;
    // 200 held bits go in as 25 bytes, and the event must then ask for 1214 - 200 = 1014. The
    // handler adds none, so encryption still fails.
    for (int i = 0; i < held / 8; ++i) sender.crypto.GetRandomSource().Insert(0xA5, 8);
    int asked = 0;
    sender.crypto.OnNeedRandomBits = [&](TCustomQORCrypto& s, int bits) {
      EXPECT_EQ(&s, &sender.crypto);
      asked = bits;
    };
    MemoryStream source(Pattern(10, 1)), destination;
    ExpectError<EQORCryptoNoRandomBits>([&] { sender.crypto.Encrypt(destination, source, false, ""); },
                                        "Unable to acquire sufficient random input to create random key.");
    EXPECT_EQ(asked, kDefaultInputBits - held);
    EXPECT_EQ(destination.Size(), 0);
  }
}

TEST(QORCryptRandom, WithoutHandlerOrFormTheBaseRaises) {
  MouseSender sender;
  MemoryStream source(Pattern(10, 1)), destination;
  ExpectError<EQORCryptoNoRandomBits>([&] { sender.crypto.Encrypt(destination, source, false, ""); },
                                      "No event handler assigned for OnNeedRandomBits event.");
}

TEST(QORCryptRandom, ExponentTakesTheOldestBitsOfTheQueue) {
  // All ones as input give exponent bits all one; all zeros give zeros.
  for (bool oldest_ones : {true, false}) {
    SCOPED_TRACE(oldest_ones);
    TQORCrypto crypto;
    TMouseRandomSource& source = crypto.GetRandomSource();
    const std::uint32_t older = oldest_ones ? 0x7FFFFFFFu : 0u;
    const std::uint32_t newer = oldest_ones ? 0u : 0x7FFFFFFFu;
    int inserted = 0;
    // 39 rounds of 31 bits give 1209. The next line adds the remaining 5, masked with 31, so
    // exactly 1214 older bits lie ahead of the 62 newer ones.
    for (; inserted + 31 <= kDefaultInputBits; inserted += 31) source.Insert(older, 31);
    source.Insert(older & ((1u << (kDefaultInputBits - inserted)) - 1), kDefaultInputBits - inserted);
    source.Insert(newer, 31);
    source.Insert(newer, 31);

    crypto.MakeRandomExponent(crypto.LargestRegisterLength());
    const TSubKey& exponent = *crypto.RandomKey().GetSubKey(1);
    for (int i = 0; i < 605; ++i) ASSERT_EQ(exponent.GetBit(i), oldest_ones) << i;
    // The closing 1 is set even when all the input is zero, so the exponent cannot be zero. At
    // full length it sits at bit 605, although the input for all 607 bits is consumed, which
    // leaves the 62 newer bits.
    EXPECT_TRUE(exponent.GetBit(605));
    EXPECT_EQ(source.GetBitsAvailable(), 62);
    EXPECT_EQ(source.Extract(31), newer);
  }
}

TEST(QORCryptRandom, ExponentLengthFollowsTheRequest) {
  TQORCrypto crypto;
  crypto.GetRandomSource().InsertDWord(0xFFFFFFFFu);
  crypto.MakeRandomExponent(10);  // 20 input bits, all ones: ten exponent bits of 1
  const TSubKey& exponent = *crypto.RandomKey().GetSubKey(1);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(exponent.GetBit(i)) << i;
  EXPECT_TRUE(exponent.GetBit(10));  // the closing 1
  for (int i = 11; i < 607; ++i) ASSERT_FALSE(exponent.GetBit(i)) << i;
  // InsertDWord supplied 32 bits and the request took 20.
  EXPECT_EQ(crypto.GetRandomSource().GetBitsAvailable(), 12);
}

TEST(QORCryptRandom, CaptureFormFillsTheSourceAndEverythingIsRestored) {
  for (bool was_active : {false, true}) {
    SCOPED_TRACE(was_active);
    FakeControl outer;  // outlives the source that hooks it
    MouseSender sender;
    Script script;
    sender.crypto.MouseCaptureFactory = FactoryFor(script);
    TMouseRandomSource& source = sender.crypto.GetRandomSource();
    source.SetControl(&outer);
    int full_events = 0;
    // Capturing puts a handler of its own in OnFull to close the form, so the test installs one
    // here to see it come back.
    source.OnFull = [&](TCustomBitQueue&) { ++full_events; };
    source.SetActive(was_active);
    for (int i = 0; i < 10; ++i) source.Insert(0x3FF, 10);  // 100 bits held

    const Bytes plain = Pattern(400, 2);
    const auto sealed = EncryptWith(sender.crypto, plain);

    EXPECT_EQ(script.requested, (kDefaultInputBits - 100 - 1) / 8 + 1);  // 140 moves of 8 bits
    EXPECT_EQ(script.made, script.requested);
    // 100 held bits plus 140 moves of 8 make 1220, and 1214 are used, so 6 stay in the queue.
    EXPECT_EQ(source.GetBitsAvailable(), 100 + 8 * script.made - kDefaultInputBits);
    EXPECT_TRUE(script.destroyed);
    // The source must release the form's control before the form goes, or it would be left hooked
    // to a destroyed object.
    EXPECT_FALSE(script.hooked_at_destruction);
    EXPECT_EQ(source.Control(), &outer);
    EXPECT_TRUE(outer.Hooked());
    EXPECT_EQ(source.Active(), was_active);
    ASSERT_TRUE(source.OnFull);
    // The restored handler is called by hand. A count of exactly 1 shows that it is the test's own
    // and that it did not fire during the capture.
    source.OnFull(source);
    EXPECT_EQ(full_events, 1);

    EXPECT_EQ(DecryptWithKey(sender.pair, sealed.bytes).bytes, plain);
  }
}

TEST(QORCryptRandom, AFailingFormStillRestoresTheSource) {
  FakeControl outer;
  MouseSender sender;
  Script script;
  script.throw_after = 3;
  sender.crypto.MouseCaptureFactory = FactoryFor(script);
  TMouseRandomSource& source = sender.crypto.GetRandomSource();
  source.SetControl(&outer);
  source.SetActive(false);

  MemoryStream input(Pattern(10, 3)), destination;
  // The form's exception reaches the caller unchanged, and the source's control, activity and
  // empty OnFull are put back on the way out.
  EXPECT_THROW(sender.crypto.Encrypt(destination, input, false, ""), std::runtime_error);
  EXPECT_TRUE(script.destroyed);
  EXPECT_FALSE(script.hooked_at_destruction);
  EXPECT_EQ(source.Control(), &outer);
  EXPECT_FALSE(source.Active());
  EXPECT_FALSE(source.OnFull);
  EXPECT_EQ(source.GetBitsAvailable(), 24);  // three moves arrived
  EXPECT_EQ(destination.Size(), 0);
}

TEST(QORCryptRandom, TooFewMovesRaise) {
  MouseSender sender;
  Script script;
  // Ten moves bring 80 bits, far below the 1214 needed.
  script.person_moves = 10;  // then the person cancels
  sender.crypto.MouseCaptureFactory = FactoryFor(script);
  MemoryStream input(Pattern(10, 4)), destination;
  ExpectError<EQORCryptoNoRandomBits>([&] { sender.crypto.Encrypt(destination, input, false, ""); },
                                      "Unable to acquire sufficient random input to create random key.");
  EXPECT_EQ(script.made, 10);
  EXPECT_EQ(sender.crypto.GetRandomSource().GetBitsAvailable(), 80);  // kept for the next try
}

TEST(QORCryptRandom, AFullSourceClosesTheForm) {
  MouseSender sender;
  // The size has to be set before the source is first used. 64 bits fill up after 8 moves, which
  // closes the form, and so small a source can never hold a full exponent.
  sender.crypto.SetRandomBufferSize(64);
  Script script;
  sender.crypto.MouseCaptureFactory = FactoryFor(script);
  MemoryStream input(Pattern(10, 5)), destination;
  ExpectError<EQORCryptoNoRandomBits>([&] { sender.crypto.Encrypt(destination, input, false, ""); },
                                      "Unable to acquire sufficient random input to create random key.");
  // The request follows the shortage and not the capacity: (1214 - 1) / 8 + 1 = 152 moves.
  EXPECT_EQ(script.requested, 152);
  EXPECT_EQ(script.made, 8);
  EXPECT_EQ(script.closes, 1);
}

TEST(QORCryptRandom, RandomBufferSizeCountsOnlyBeforeTheSourceExists) {
  TQORCrypto crypto;
  EXPECT_EQ(crypto.RandomBufferSize(), 8192);
  // The size is kept between 32 and 8192: 10 is raised to the lower limit and 100'000 cut to the
  // upper one.
  crypto.SetRandomBufferSize(10);
  EXPECT_EQ(crypto.RandomBufferSize(), 32);
  crypto.SetRandomBufferSize(100'000);
  EXPECT_EQ(crypto.RandomBufferSize(), 8192);
  crypto.SetRandomBufferSize(512);
  // The first GetRandomSource creates the source with the current size. After that the setter has
  // no effect, and the size reported is still 512.
  EXPECT_EQ(crypto.GetRandomSource().Capacity(), 512);
  crypto.SetRandomBufferSize(1024);
  EXPECT_EQ(crypto.RandomBufferSize(), 512);

  auto own = std::make_unique<TMouseRandomSource>(96);
  // The address is taken before the move, since own is empty afterwards.
  TMouseRandomSource* handed = own.get();
  crypto.SetRandomSource(std::move(own));
  EXPECT_EQ(&crypto.GetRandomSource(), handed);
  // Null drops the source that was handed over, so the buffer size counts again when the next one
  // is created.
  crypto.SetRandomSource(nullptr);
  crypto.SetRandomBufferSize(2048);
  EXPECT_EQ(crypto.GetRandomSource().Capacity(), 2048);
}

}  // namespace
}  // namespace tesser
