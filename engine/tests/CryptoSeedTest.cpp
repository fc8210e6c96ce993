#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/tests/EngineTestBed.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Draw(TTesserCrypto& engine) {
  const auto buffer = engine.RandomBytes();
  EXPECT_EQ(buffer[100], 0);
  return Bytes(buffer.begin(), buffer.begin() + 100);
}

// A system source that gives the same bytes every time, recording how often it was asked.
struct FixedSystemSource {
  std::uint8_t fill;
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  void operator()(std::span<std::uint8_t> out) const {
    ++*calls;
    std::fill(out.begin(), out.end(), fill);
  }
};

class Seeding : public testing::EngineTestBed {
 protected:
  std::unique_ptr<TTesserCrypto> EngineWith(TSystemRandomSource source, IEngineUi* ui = nullptr) {
    TEngineServices services;
    services.SystemRandom = std::move(source);
    services.Ui = ui;
    return std::make_unique<TTesserCrypto>(std::move(services));
  }
  const Bytes seed = Bytes(100, 0x5A);
};

TEST_F(Seeding, RandomBytesNeedASeed) {
  auto engine = MakeEngine();
  EXPECT_THROW(engine->RandomBytes(), ERGNotSeeded);
  engine->ApplySeed();  // nothing given: still nothing to seed from
  EXPECT_THROW(engine->RandomBytes(), ERGNotSeeded);
  engine->SetSeed(seed);
  EXPECT_FALSE(engine->SeedPending());
  const Bytes first = Draw(*engine);
  EXPECT_NE(first, Draw(*engine));  // each call is a fresh fill
}

TEST_F(Seeding, OneSystemSourceAndSeedGiveOneSequenceAndEachPartCounts) {
  const FixedSystemSource source{0x11};
  const Bytes reference = Draw(*[&] {
    auto e = EngineWith(source);
    e->SetSeed(seed);
    return e;
  }());
  auto same = EngineWith(source);
  same->SetSeed(seed);
  EXPECT_EQ(Draw(*same), reference);

  auto other_system = EngineWith(FixedSystemSource{0x12});
  other_system->SetSeed(seed);
  EXPECT_NE(Draw(*other_system), reference);

  Bytes other_seed = seed;
  other_seed[0] ^= 1;
  auto other_caller = EngineWith(source);
  other_caller->SetSeed(other_seed);
  EXPECT_NE(Draw(*other_caller), reference);

  // A seed longer than the generator takes is cut, not refused.
  auto long_seed = EngineWith(source);
  long_seed->SetSeed(Bytes(400, 0x5A));
  EXPECT_NO_THROW(Draw(*long_seed));
}

TEST_F(Seeding, ApplyingTheSameSeedAgainAfterALogOffDoesNotRepeatTheBytes) {
  AddUser("Bob", "bobpw");
  testing::FakeEngineUi ui;
  ui.Answer("Bob", "bobpw");
  auto engine = EngineWith({}, &ui);  // the real system source
  engine->SetSeed(seed);
  ASSERT_TRUE(engine->EnsureLoggedOn());
  const Bytes first = Draw(*engine);

  TSessionRecord record;
  engine->CloseSession(record);
  EXPECT_TRUE(engine->SeedPending());
  ui.Answer("Bob", "bobpw");
  ASSERT_TRUE(engine->EnsureLoggedOn());
  EXPECT_FALSE(engine->SeedPending());
  EXPECT_NE(Draw(*engine), first);
}

TEST_F(Seeding, AppliesOnlyWhilePending) {
  const FixedSystemSource source{0x77};
  auto engine = EngineWith(source);
  engine->SetSeed(seed);
  EXPECT_EQ(*source.calls, 1);
  const Bytes first = Draw(*engine);
  engine->ApplySeed();  // not pending: the sequence goes on
  EXPECT_EQ(*source.calls, 1);
  const Bytes second = Draw(*engine);

  TSessionRecord record;
  engine->CloseSession(record);
  engine->ApplySeed();
  EXPECT_EQ(*source.calls, 2);
  // With a fixed system source the restart is reproducible: it begins the sequence again.
  EXPECT_EQ(Draw(*engine), first);
  EXPECT_EQ(Draw(*engine), second);
}

}  // namespace
}  // namespace tesser
