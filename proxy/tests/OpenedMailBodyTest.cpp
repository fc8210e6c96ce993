// The opened plaintext of a "MAIL" message taken a piece at a time: the same message, stamp and sender as
// when it is taken whole, and no copy of a large message held on the way.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/SpisContainer.h"
#include "platform/testing/AllocatedBytes.h"
#include "proxy/OpenedMailBody.h"
#include "proxy/tests/EnvelopeTestBed.h"

namespace tesser::testing {
namespace {

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Filler with the markers that make it a stamp: "T3" in bytes 0 and 1, "3T" in bytes 55 and 56.
// Spoiling one marker is enough to turn it into message text, as the first test does.
Bytes Stamp() {
  Bytes stamp(TrustStampSize, 'k');
  stamp[0] = 'T';
  stamp[1] = '3';
  stamp[55] = '3';
  stamp[56] = 'T';
  return stamp;
}

struct Opened {
  std::string output;
  std::optional<std::array<std::uint8_t, TrustStampSize>> stamp;
  std::optional<std::string> sender;
  bool compressed = false;
};

Opened OpenInPieces(const Bytes& plain, std::size_t piece) {
  // The stream already holds seven bytes and stands at its end. The body must append there and not
  // start over at 0; substr(7) below takes those seven bytes off again.
  MemoryStream out(std::string_view("before|"));
  out.Seek(0, SeekOrigin::End);
  TOpenedMailBody body(out, 1 << 24);
  int containers = 0;
  body.OnContainer = [&containers] { ++containers; };
  for (std::size_t at = 0; at < plain.size(); at += piece)
    body.WriteBuffer(plain.data() + at, std::min(piece, plain.size() - at));
  Opened opened;
  // Finish comes before the output is read, because only the end of the input tells whether the
  // last bytes are a stamp or belong to the message.
  opened.stamp = body.Finish();
  opened.output = out.ToString().substr(7);
  opened.sender = body.Sender();
  opened.compressed = body.Compressed();
  EXPECT_EQ(containers, opened.compressed ? 1 : 0);
  // Position counts the bytes written in, the stamp and a container's packed bytes included, not
  // the bytes that came out.
  EXPECT_EQ(body.Position(), static_cast<std::int64_t>(plain.size()));
  return opened;
}

TEST(OpenedMailBody, PiecesOfAnySizeGiveWhatTheWholeGives) {
  const std::string message = "Subject: s\r\nREPLY-TO: Reply <reply@x>\r\nFrom: Joe <joe@x>\r\n\r\nbody\r\n";
  const Bytes text = B(message + std::string(3000, 'z'));
  const Bytes almost_stamp = [] {
    Bytes s = Stamp();
    s[56] = 'X';  // "T3" at the start only: the message's own last bytes
    return s;
  }();
  struct Case {
    const char* name;
    Bytes plain;
    std::string output;
    bool stamp;
    bool compressed;
  };
  // The expected output is the message without its stamp and unpacked if it was in a container.
  // Bytes between the end of a container and the stamp are dropped, while without a container
  // everything before the stamp is message.
  const Case cases[] = {
      {"message and stamp", Join(text, Stamp()), ToText(text), true, false},
      {"message alone", text, ToText(text), false, false},
      {"no stamp, markers only in part", Join(text, almost_stamp), ToText(Join(text, almost_stamp)), false,
       false},
      {"container and stamp", Join(SpisCompress(text, TSpisMethod::Deflated), Stamp()), ToText(text), true,
       true},
      {"stored container", Join(SpisCompress(text, TSpisMethod::Stored), Stamp()), ToText(text), true, true},
      {"container, more, stamp", Join(Join(SpisCompress(text, TSpisMethod::Deflated), B("junk")), Stamp()),
       ToText(text), true, true},
      {"the stamp alone", Stamp(), "", true, false},
      {"shorter than a stamp", B("From: a@b"), "From: a@b", false, false},
      {"three bytes", B("SPI"), "SPI", false, false},
      {"nothing", {}, "", false, false},
  };
  for (const Case& c : cases) {
    // Pieces of 1 split every marker and header, and 1 << 20 is more than any of these plaintexts,
    // so that size gives the whole in a single write.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{57}, std::size_t{256}, std::size_t{1 << 20}}) {
      SCOPED_TRACE(::testing::Message() << c.name << " in pieces of " << piece);
      const Opened opened = OpenInPieces(c.plain, piece);
      EXPECT_EQ(opened.output, c.output);
      EXPECT_EQ(opened.stamp.has_value(), c.stamp);
      if (opened.stamp) {
        EXPECT_EQ(Bytes(opened.stamp->begin(), opened.stamp->end()), Stamp());
      }
      EXPECT_EQ(opened.compressed, c.compressed);
    }
  }
  EXPECT_EQ(OpenInPieces(Join(text, Stamp()), 1).sender, "joe@x");  // "From: " before "REPLY-TO: "
}

TEST(OpenedMailBody, TagsAreFoundAcrossPieces) {
  // The cases fix the order of preference: KELD-QOR-PKYI, then From, then REPLY-TO, wherever they
  // stand. An address in angle brackets wins over the name before it, and 200 characters are cut
  // to 150. A blank From gives an empty sender, which is not the same as no tag at all.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"xxKELD-QOR-PKYI: key@x\r\nFrom: from@x\r\n", "key@x"},
      {"From: Joe Bloggs <joe@x>\r\nREPLY-TO: reply@x\r\n", "joe@x"},
      {"Subject: s\r\nREPLY-TO: reply@x\r\n", "reply@x"},
      {"From: " + std::string(200, 'a') + "\r\n", std::string(150, 'a')},
      {"From:    \r\n", ""},
      {"Fro m: nobody", std::nullopt},
      {std::string(70, 'q') + "From: late@x", "late@x"},
  };
  // In the last case the tag starts at offset 70. Pieces of 9 break at 72, after its first two
  // letters, and pieces of 10 break exactly before it.
  for (const auto& [message, sender] : cases)
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{9}, std::size_t{10}, std::size_t{64}}) {
      SCOPED_TRACE(::testing::Message() << message << " in pieces of " << piece);
      EXPECT_EQ(OpenInPieces(B(message), piece).sender, sender);
    }
}

TEST(OpenedMailBody, AContainerFaultWaitsForTheEnd) {
  // Zeros that claim to be far fewer: the output stops where the claim ends, and Finish refuses.
  Bytes container = SpisCompress(Bytes(8 << 20), TSpisMethod::Deflated);
  // Bytes 9 to 12 hold the claimed size, lowest byte first: 0 + 4 * 256 = 1024, against the 8 MB
  // really packed.
  container[9] = 0;
  container[10] = 4;  // 1024 bytes
  container[11] = container[12] = 0;
  MemoryStream out;
  TOpenedMailBody body(out, 1 << 30);
  // The zeros still take several kilobytes when packed, so many writes follow after the claim is
  // used up. None of them may throw; the fault is kept for Finish.
  for (std::size_t at = 0; at < container.size(); at += 256)
    body.WriteBuffer(container.data() + at, std::min<std::size_t>(256, container.size() - at));
  EXPECT_THROW(body.Finish(), ESpisContainer);
  EXPECT_LE(out.Size(), 1024);
}

class LargeMail : public EnvelopeTestBed {};

TEST_F(LargeMail, OpeningHoldsNoCopyOfTheMessage) {
  // Without the hooks the peak cannot be measured and the limit below would prove nothing.
  if (!HeapPeak::Available()) GTEST_SKIP() << "needs the sanitizer's allocator hooks";
  FakeEngineUi ui;
  auto engine = Engine(&ui);
  // One pair serves as own key and as recipient key, so a single engine can write the mail to its
  // own user and open it again.
  AddOwnKey(*engine, StrongPair(0), "bob@x.example");
  AddRecipientKey(*engine, StrongPair(0), "bob@x.example");
  std::string message = "From: Bob <bob@x.example>\r\n\r\n";
  // A fixed seed gives the same letters on each run. Random letters carry about 4.7 bits of 8, so
  // even packed the 4 MB message stays above 2 MB, and holding either form would break the 1 MB
  // limit.
  std::mt19937 rng(3);
  while (message.size() < (4u << 20)) message += static_cast<char>('a' + rng() % 26);
  for (int comp_type : {1, 0}) {
    SCOPED_TRACE(comp_type);
    Users().WriteInteger(kUser, "COMPTYPE", comp_type);
    // The engine was logged on before COMPTYPE changed, so its settings have to be read again for
    // the new value to count.
    engine->LoadUserSettings();
    MemoryStream mail(MailFor(*engine, message, "bob@x.example", "bob@x.example"));
    // Opening into a file keeps the output off the heap, where it would be counted as a copy.
    FileStream out(Folder() + "opened", FileMode::Create);
    // Created after the message and the mail are in memory, so only what opening itself allocates
    // counts as growth.
    const HeapPeak peak;
    ASSERT_TRUE(engine->DecryptMailMessage(mail, out)) << engine->LastError;
    EXPECT_LT(peak.Growth(), std::size_t{1} << 20);
    EXPECT_EQ(engine->SenderAddress, "bob@x.example");
    out.SetPosition(0);
    std::string opened(static_cast<std::size_t>(out.Size()), '\0');
    out.ReadBuffer(opened.data(), opened.size());
    EXPECT_EQ(opened, message);
  }
}

}  // namespace
}  // namespace tesser::testing
