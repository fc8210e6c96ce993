/*
 * Checks how PrepareMail turns a message into prepared bytes, which are either the message
 * unchanged or a container beginning with SPIS, byte 0x1A and a three-letter method. COMPTYPE and
 * COMPSIZE go into the user's settings before the engine is created; the tests then compare the
 * output, the SHA-1 digest and the Progress fields. SpisExpand undoes the container so that its
 * content can be compared with the input. The last test covers the two refusals, a cancelled logon
 * and a missing seed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SpisContainer.h"
#include "engine/tests/FakeEngineUi.h"
#include "engine/tests/MailEngineBed.h"
#include "platform/SHA1.h"

namespace tesser {
namespace {

using testing::Bytes;

// Appends whole lines of 53 bytes until there are at least n, then cuts to exactly n: Text(100)
// builds 106 bytes and drops the last 6. The repetition is what lets the larger texts compress so
// strongly.
Bytes Text(std::size_t n) {
  const std::string line = "Dear Bob, the quarterly figures are attached below.\r\n";
  Bytes b;
  while (b.size() < n) b.insert(b.end(), line.begin(), line.end());
  b.resize(n);
  return b;
}

Bytes SpisLeading() {
  const std::string text = "SPIS is how our project is called.\r\n";
  return Bytes(text.begin(), text.end());
}

// Eight bytes cover the marker, 0x1A and the method letters; the minimum keeps the end iterator in
// range for shorter input, including empty input.
std::string Head(const Bytes& b) {
  return std::string(b.begin(), b.begin() + std::min<std::size_t>(8, b.size()));
}

class Preparing : public testing::MailEngineBed {
 protected:
  // Prepares the message with the user's COMPTYPE and COMPSIZE; the prepared bytes.
  Bytes Prepare(const Bytes& text, int comp_type, int comp_size = 16000) {
    // Both values must be in the file before Engine() runs, so that the new engine can pick them
    // up. Replacing the previous engine also keeps its Progress out of this run's checks.
    Users().WriteInteger(kUser, "COMPTYPE", comp_type);
    Users().WriteInteger(kUser, "COMPSIZE", comp_size);
    engine = Engine();
    MemoryStream message(text);
    message.SetPosition(static_cast<std::int64_t>(text.size() / 2));  // the whole stream counts
    // The old content shows that the output is replaced, not appended to: if it survived, the
    // callers' comparisons would fail, even for an empty message.
    MemoryStream prepared(std::string_view("stale"));
    EXPECT_TRUE(engine->PrepareMail(message, prepared, true, digest)) << engine->LastError;
    EXPECT_EQ(message.Bytes(), text);
    // The digest covers the original message, not the container made from it.
    EXPECT_EQ(digest, ComputeSHA1(std::span<const std::uint8_t>(text)));
    EXPECT_EQ(engine->Progress.Compressing, 0);
    EXPECT_EQ(engine->Progress.State, 1);
    return prepared.Bytes();
  }

  static Bytes Expanded(const Bytes& container) {
    Bytes out;
    // The result must equal the container's size, so no bytes may trail behind the container.
    EXPECT_EQ(SpisExpand(container, 1 << 24, out), container.size());
    return out;
  }

  std::unique_ptr<TTesserCrypto> engine;
  TTesserCrypto::TMessageDigest digest{};
};

TEST_F(Preparing, WithoutCompressionTheMessageStaysByteForByte) {
  // The short inputs probe the marker check: nothing at all, three of its four letters, and the
  // marker in lower case. None of them may cause a container.
  for (const Bytes& text : {Text(5000), Bytes{}, Bytes{'S', 'P', 'I'}, Bytes{'s', 'p', 'i', 's', '!'}}) {
    SCOPED_TRACE(Head(text));
    EXPECT_EQ(Prepare(text, 1), text);
    EXPECT_EQ(engine->Progress.CompressionText, "Compression Not Enabled");
  }
}

TEST_F(Preparing, AnUncompressedMessageBeginningSpisTravelsInAStoredContainer) {
  const Bytes text = SpisLeading();
  // Left plain, this text would start like a container and could be mistaken for one, so it is
  // wrapped although compression is off.
  const Bytes prepared = Prepare(text, 1);
  EXPECT_EQ(Head(prepared), std::string("SPIS\x1A") + "NON");
  EXPECT_EQ(Expanded(prepared), text);
  EXPECT_EQ(engine->Progress.CompressionText, "Compression Not Enabled");
}

TEST_F(Preparing, CompressionMakesAContainerAndReportsWhatItSaved) {
  const struct {
    const char* name;
    Bytes text;
    int comp_type;
    int comp_size;
    const char* method;
  } cases[] = {
      {"text", Text(20000), 0, 16000, "LZH"},
      {"incompressible", testing::PatternBytes(5000, 9), 0, 16000, "NON"},
      {"empty", {}, 0, 16000, "NON"},
      {"over COMPSIZE", Text(20000), 2, 16000, "LZH"},
      {"SPIS leading", SpisLeading(), 0, 16000, "NON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes prepared = Prepare(c.text, c.comp_type, c.comp_size);
    EXPECT_EQ(Head(prepared), std::string("SPIS\x1A") + c.method);
    EXPECT_EQ(Expanded(prepared), c.text);
    // Integer division truncates: 20000 bytes packed into 500 give 100 * 500 / 20000 = 2, so 98
    // percent saved. A stored container is larger than its message, which would give zero or less,
    // hence the lower bound of 0. The empty message is handled apart to avoid dividing by zero.
    const long saved =
        c.text.empty() ? 0 : std::max(0L, 100 - static_cast<long>(100 * prepared.size() / c.text.size()));
    EXPECT_EQ(engine->Progress.CompressionText, "Compression Saved " + std::to_string(saved) + "%");
    EXPECT_EQ(engine->Progress.CompressionPercent, 100);
  }
}

TEST_F(Preparing, AMessageUpToCompSizeStaysAsItIs) {
  // The limit itself still counts as small: 16000 bytes stay plain and 16001 are compressed.
  EXPECT_EQ(Prepare(Text(16000), 2), Text(16000));
  EXPECT_EQ(Head(Prepare(Text(16001), 2)), std::string("SPIS\x1A") + "LZH");
}

TEST_F(Preparing, CompressionReportsItsTextsAndPercentsWhileItRuns) {
  Users().WriteInteger(kUser, "COMPTYPE", 0);
  engine = Engine();
  std::vector<std::string> seen;
  engine->OnProgress = [&](TTesserCrypto& e) {
    seen.push_back(std::to_string(e.Progress.Compressing) + " " + e.Progress.CompressionText + " " +
                   std::to_string(e.Progress.CompressionPercent));
  };
  MemoryStream message(Text(200000));
  MemoryStream prepared;
  ASSERT_TRUE(engine->PrepareMail(message, prepared, true, digest));
  // Also guards the index size() - 2 below.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().substr(0, 22), "1 Compression Enabled ");
  EXPECT_EQ(seen[seen.size() - 2], "1 Compression Enabled 100");
  EXPECT_LT(prepared.Size(), 2000);  // under 1 percent of the message
  // Fewer than 2000 bytes out of 200000 make 100 * size / 200000 truncate to 0, hence 100%. The
  // flag drops to 0 in this last report, after a report of 100 percent with the flag still 1.
  EXPECT_EQ(seen.back(), "0 Compression Saved 100% 100");
}

TEST_F(Preparing, WithoutPreparingOnlyTheStatusIsRefreshed) {
  Users().WriteInteger(kUser, "COMPTYPE", 2);
  Users().WriteInteger(kUser, "COMPSIZE", 100);
  engine = Engine();
  int reports = 0;
  engine->OnProgress = [&](TTesserCrypto&) { ++reports; };
  MemoryStream prepared(std::string_view("kept"));
  // With COMPSIZE 100, the 101-byte message would be compressed and the 100-byte one would not.
  // The smaller comes last, so the checks after the loop see the status reset; the two reports are
  // one per call.
  for (const std::size_t size : {std::size_t{101}, std::size_t{100}}) {
    MemoryStream message(Text(size));
    engine->Progress.CompressionText = "Compression Saved 42%";
    ASSERT_TRUE(engine->PrepareMail(message, prepared, false, digest));
    EXPECT_EQ(prepared.ToString(), "kept");
  }
  EXPECT_EQ(engine->Progress.CompressionText, "Compression Not Enabled");
  EXPECT_EQ(engine->Progress.CompressionPercent, 0);
  EXPECT_EQ(reports, 2);

  MemoryStream big(Text(101));
  engine->Progress.CompressionText = "Compression Saved 42%";
  ASSERT_TRUE(engine->PrepareMail(big, prepared, false, digest));
  // For a message that would be compressed, the text of an earlier run is kept and the percentage
  // is set to 100.
  EXPECT_EQ(engine->Progress.CompressionText, "Compression Saved 42%");
  EXPECT_EQ(engine->Progress.CompressionPercent, 100);
}

TEST_F(Preparing, BeginOperationTakesTheTitleAndClearsTheErrorCode) {
  engine = Engine();
  EXPECT_EQ(engine->Progress.Title, "TesserMail Cryptography");
  engine->ErrorCode = EngineError::NoKey;
  engine->BeginOperation();
  EXPECT_EQ(engine->Progress.Title, "TesserMail Cryptography");
  EXPECT_EQ(engine->ErrorCode, EngineError::None);
  EXPECT_EQ(engine->Progress.State, 1);
  engine->Title = "Secure Mail";
  engine->BeginOperation();
  EXPECT_EQ(engine->Progress.Title, "Secure Mail");
}

TEST_F(Preparing, NoLogonNoPreparation) {
  testing::FakeEngineUi cancelling;  // no answers: the logon dialog is cancelled
  auto engine = Engine(false, &cancelling);
  MemoryStream message(Text(100));
  MemoryStream prepared(std::string_view("kept"));
  EXPECT_FALSE(engine->PrepareMail(message, prepared, true, digest));
  EXPECT_EQ(engine->ErrorCode, EngineError::LogonFailed);
  EXPECT_EQ(cancelling.prompts.size(), 1u);
  EXPECT_EQ(prepared.ToString(), "kept");

  TEngineServices services;  // logged on elsewhere, but never seeded
  TTesserCrypto unseeded(services);
  // CheckPassword takes the password by reference and may replace it with its SHA-1 form, so it
  // gets a copy. This logon succeeds, which leaves the missing seed as the reason for the refusal.
  std::string typed = kPassword;
  ASSERT_TRUE(unseeded.CheckPassword(kUser, typed));
  EXPECT_FALSE(unseeded.PrepareMail(message, prepared, true, digest));
  EXPECT_EQ(unseeded.ErrorCode, EngineError::NotSeeded);
}

}  // namespace
}  // namespace tesser
