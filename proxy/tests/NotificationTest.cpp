// Notifications left for the outgoing-mail queue: the spool file's folder, name and lines, plain and
// sealed for the recipient, several in one second, failures that leave nothing, and a queue that reads
// the folder while notices are written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mail/Base64.h"
#include "proxy/Notification.h"
#include "proxy/tests/SecondInstallation.h"

namespace tesser::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr char kBob[] = "bob@site.example";
constexpr char kAlice[] = "alice@other.example";
// The base name that the fixed clock of SetUp leads to: ROUTE, then 2024-03-05 14:02:33 as
// fourteen digits. A different clock there means a different name here and different Date lines in
// the expected texts.
constexpr char kStamp[] = "ROUTE20240305140233";

// Binary mode keeps each CR LF as it is on disk, which the exact comparisons below depend on. A
// file that cannot be opened reads as "".
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only lines closed by CR LF count, so a tail without one is dropped: "a\r\n\r\nb" gives "a" and
// "". The last element is therefore the last complete line of the file.
Lines SplitCrLf(const std::string& text) {
  Lines lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// Every name in the folder, hidden ones too.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  // The iterator would throw for a missing folder. With this check a missing folder and an empty
  // one both give the empty set, so a test for "nothing left" accepts either.
  if (fs::exists(folder))
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Builds its own engine instead of calling Engine(), because the Wait service has to be replaced
// before the engine is made. The seed and the log-on are the same as there.
class NotificationTest : public EnvelopeTestBed {
 protected:
  void SetUp() override {
    EnvelopeTestBed::SetUp();
    // A recipient without a key is looked up again after waits, which need not pass here.
    TEngineServices services;
    services.Wait = [](std::chrono::milliseconds) {};
    engine = std::make_unique<EnvelopeEngine>(std::move(services));
    engine->SetSeed(PatternBytes(40, 91));
    std::string typed = kPassword;
    ASSERT_TRUE(engine->CheckPassword(kUser, typed));
    engine->LoadUserSettings();
    // Time stands still, so notices written one after another in a test all fall in the same
    // second and compete for one name. The constant random source keeps the rest of the output
    // repeatable.
    sources.Clock = [] { return EncodeDate(2024, 3, 5) + EncodeTime(14, 2, 33, 0); };
    sources.Random = [](std::uint32_t) { return 0u; };
  }

  // The queue's folder while MSGFOLDER is empty. It is not created by the fixture, so a test that
  // needs it before the first notice has to make it.
  fs::path Messages() const { return folder.Path() / "Messages"; }

  // Sends from kBob with the fixed clock and random source. The result is the path of the spool
  // file, or "" when the notice failed, with the reason in the engine's LastError.
  std::string Queue(const std::string& subject, const std::string& body, bool encrypt,
                    const std::string& to = kAlice) {
    return QueueNotification(*engine, "TesserMail Policy Manager", kBob, to, subject, body, encrypt, sources);
  }

  std::unique_ptr<EnvelopeEngine> engine;
  TNotificationSources sources;
};

TEST_F(NotificationTest, APlainNoticeIsOneSpoolFileInTheQueuesFolder) {
  const fs::path other_folder = folder.Path() / "queue";
  struct Case {
    const char* what;
    std::string msgfolder;
    fs::path expected;
  };
  const Case cases[] = {
      {"no MSGFOLDER: Messages/ of the program folder", "", Messages()},
      {"MSGFOLDER as stored, with backslashes", folder.Path().string() + "\\queue", other_folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases use one engine, so the setting has to take effect on the next notice without a
    // new log-on. An empty value stands for the default folder; in the other value the backslash
    // has to work as a folder separator.
    Settings().WriteString("WORKSTATION", "MSGFOLDER", c.msgfolder);
    const std::string path = Queue("Notification: Message Received and Decrypted",
                                   "Your message was received.\r\n \r\nThe Message Authentication was:\r\n"
                                   "Authenticated",
                                   false);
    EXPECT_EQ(path, (c.expected / (std::string(kStamp) + ".msg")).string());
    // Comparing the whole set, not just looking for the name, also catches a working file left
    // beside the finished one. The second case gets the name without a suffix again, since names
    // are only taken within one folder.
    EXPECT_EQ(Names(c.expected), std::set<std::string>{std::string(kStamp) + ".msg"});
    // The spool format is the bare recipient address on the first line, an empty line, then the
    // mail with its own headers. The body was passed without a final line break, and the file must
    // still end in one.
    EXPECT_EQ(Slurp(path), std::string(kAlice) +
                               "\r\n"
                               "\r\n"
                               "From: \"TesserMail Policy Manager\" <bob@site.example>\r\n"
                               "To: alice@other.example\r\n"
                               "Reply-To: bob@site.example\r\n"
                               "Subject: Notification: Message Received and Decrypted\r\n"
                               "Date: 05 Mar 2024 at 14:02:33\r\n"
                               "Mime-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
                               "\r\n"
                               "Your message was received.\r\n"
                               " \r\n"
                               "The Message Authentication was:\r\n"
                               "Authenticated\r\n");
  }
  // Not in the engine's own MessageFolder (the program folder), where the queue does not look.
  for (const std::string& name : Names(folder.Path())) EXPECT_FALSE(name.ends_with(".msg")) << name;
}

TEST_F(NotificationTest, NoticesOfOneSecondGetNamesOfTheirOwn) {
  const Lines subjects = {"first", "second", "third"};
  Lines paths;
  for (const std::string& subject : subjects) paths.push_back(Queue(subject, "body", false));
  // The first notice takes the plain name and later ones count up from -1 before the extension.
  // The order of the paths matters, because the loop below pairs each with its subject.
  EXPECT_EQ(paths, (Lines{(Messages() / "ROUTE20240305140233.msg").string(),
                          (Messages() / "ROUTE20240305140233-1.msg").string(),
                          (Messages() / "ROUTE20240305140233-2.msg").string()}));
  // Distinct names alone would not show that an earlier file kept its content, so each file must
  // still carry the subject it was written with.
  for (std::size_t i = 0; i < paths.size(); ++i)
    EXPECT_NE(Slurp(paths[i]).find("\r\nSubject: " + subjects[i] + "\r\n"), std::string::npos) << paths[i];
  EXPECT_EQ(Names(Messages()).size(), 3u);
}

TEST_F(NotificationTest, AnEncryptedNoticeOpensInTheRecipientsInstallation) {
  // The two installations mirror each other. Bob's holds his own key pair and Alice's public key
  // for sealing; Alice's holds her own pair for opening and Bob's public key as that of the
  // sender.
  AddOwnKey(*engine, StrongPair(0), kBob);
  AddRecipientKey(*engine, StrongPair(1), kAlice);
  const SecondInstallation other;
  const auto alice = other.Engine();
  AddOwnKey(*alice, StrongPair(1), kAlice);
  AddRecipientKey(*alice, StrongPair(0), kBob);

  // The engine may be showing another operation's progress when a notice is sealed. The handler,
  // the ShowProgress switch and a title are set beforehand so that any trace of the sealing in
  // them can be seen afterwards.
  int progress_reports = 0;
  engine->ShowProgress = true;
  engine->OnProgress = [&](TTesserCrypto&) { ++progress_reports; };
  engine->Progress.Title = "SMTP router";
  const std::string path = Queue("TesserMail Policy Warning: Message Authentication Failed",
                                 "A Message sent by you to alice@other.example Failed to authenticate", true);
  ASSERT_EQ(path, (Messages() / (std::string(kStamp) + ".msg")).string()) << engine->LastError;
  // Sealing must make no report at all and leave the progress record as it was: title kept, state
  // still 0, no encryption text.
  EXPECT_EQ(progress_reports, 0);
  EXPECT_TRUE(engine->ShowProgress);
  EXPECT_EQ(engine->Progress.Title, "SMTP router");
  EXPECT_EQ(engine->Progress.State, 0);
  EXPECT_EQ(engine->Progress.EncryptionText, "");
  // A count of 0 would also result if the handler had been removed. One report fired by hand shows
  // that it is still attached and that reporting is on again.
  engine->FireProgress();
  EXPECT_EQ(progress_reports, 1);

  const Lines lines = SplitCrLf(Slurp(path));
  // Guards the iterator arithmetic below, which takes the first six lines without a check of its
  // own.
  ASSERT_GT(lines.size(), 30u);
  // The outer headers name only the envelope and its recipient. The notice's real subject must not
  // show here; it is looked for in the opened text at the end of the test.
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6),
            (Lines{kAlice, "", "From: bob@site.example", "To: \"QOR-ENVELOPE:\" <alice@other.example>",
                   "Subject: Encrypted TesserMail Envelope for alice@other.example",
                   "Date: 05 Mar 2024 at 14:02:33"}));
  const auto part =
      std::find(lines.begin(), lines.end(), "Content-Disposition: attachment; filename=\"Message.QOR\"");
  ASSERT_NE(part, lines.end());
  ASSERT_EQ(*(part + 1), "");
  std::string sealed;
  // The attachment starts after the empty line that ends the part's headers and runs to the next
  // empty line. Each line is decoded by itself and the pieces joined give the sealed message.
  for (auto line = part + 2; line != lines.end() && !line->empty(); ++line) sealed += DecodeBase64Line(*line);
  EXPECT_EQ(lines.back(), "--QOR-ENVELOPE10800");

  MemoryStream in(sealed);
  MemoryStream opened;
  ASSERT_TRUE(alice->AuthenticateMessage(in, opened)) << alice->LastError;
  EXPECT_EQ(alice->AuthResult, 3);
  const std::string text = opened.ToString();
  // The sender's display name, the Reply-To and the real subject travel inside the sealed text.
  // The pieces are searched for one by one, so their order is not checked here.
  for (const std::string expected :
       {"From: \"TesserMail Policy Manager\" <bob@site.example>\r\n", "To: alice@other.example\r\n",
        "Reply-To: bob@site.example\r\n",
        "Subject: TesserMail Policy Warning: Message Authentication Failed\r\n",
        "\r\n\r\nA Message sent by you to alice@other.example Failed to authenticate\r\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

TEST_F(NotificationTest, AnEncryptedNoticeToARecipientWithoutAKeyGoesPlain) {
  AddOwnKey(*engine, StrongPair(0), kBob);
  // Encryption is asked for, but a missing recipient key is no failure: the notice is written in
  // the plain format. The lookup is repeated after waits, which the Wait service set in SetUp
  // turns into nothing.
  const std::string path = Queue("Receipt", "received", true, "nokey@none.example");
  const Lines lines = SplitCrLf(Slurp(path));
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{"nokey@none.example", "", "From: \"TesserMail Policy Manager\" <bob@site.example>",
                   "To: nokey@none.example"}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "received"), lines.end());
}

TEST_F(NotificationTest, AFailedNoticeLeavesNothingInTheFolder) {
  // An ordinary file used as a parent folder below: no folder can be created beneath it, so the
  // last case fails whatever the user's rights are.
  std::ofstream(folder.Path() / "plainfile") << "x";
  // Not logged on, so preparing a message for encryption fails. It has to outlive the cases, which
  // hold a reference to it.
  const auto logged_off = Engine(nullptr, false);
  struct Case {
    const char* what;
    EnvelopeEngine& engine;
    bool encrypt;
    std::string subject;
    std::string msgfolder;
    std::string error;  // "" for any
  };
  const Case cases[] = {
      {"a subject that would add a header", *engine, false, "Hi\r\nBcc: mallory@x.example", "",
       "The Subject holds a line break"},
      {"an engine that cannot prepare the message", *logged_off, true, "s", "",
       "The notification could not be prepared for encryption (error code 11)"},
      {"a message folder that cannot be made", *engine, false, "s",
       (folder.Path() / "plainfile" / "queue").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings().WriteString("WORKSTATION", "MSGFOLDER", c.msgfolder);
    // The first and last cases share an engine. Without the clearing, the text left by the first
    // would satisfy the last one's check that some error was set.
    c.engine.LastError.clear();
    EXPECT_EQ(QueueNotification(c.engine, "n", kBob, kAlice, c.subject, "b", c.encrypt, sources), "");
    if (c.error.empty())
      EXPECT_FALSE(c.engine.LastError.empty());
    else
      EXPECT_EQ(c.engine.LastError, c.error);
    // Holds also when the folder was never created, since Names gives an empty set for that.
    EXPECT_EQ(Names(Messages()), std::set<std::string>{});
  }
}

// The queue may list the folder at any moment: every "*.msg" it finds is whole. The reader polls each
// new name until it has read it whole once, so a file that shows up half written is seen as such.
TEST_F(NotificationTest, TheQueueNeverReadsHalfANotice) {
  // About 279 KB: 24 fixed characters and one to four digits in each of 10000 lines. That makes
  // the writing long enough for the reader to meet a file in the middle of it. END marks the last
  // bytes, so a cut file can be told from a whole one.
  std::string body;
  for (int i = 0; i < 10000; ++i) body += "line " + std::to_string(i) + " of a long notice\r\n";
  body += "END";
  // Must exist before the thread starts: listing a missing folder throws, and an exception leaving
  // the thread would end the program.
  fs::create_directories(Messages());

  // The only variable both threads use at the same time. The count and the set below belong to the
  // reader until join, so they need no lock.
  std::atomic<bool> writing{true};
  int partial = 0;
  std::set<std::string> whole;
  std::thread queue([&] {
    while (writing) {
      for (const auto& entry : fs::directory_iterator(Messages())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".msg" || whole.contains(name)) continue;
        const std::string text = Slurp(entry.path());
        if (text.starts_with(std::string(kAlice) + "\r\n\r\n") && text.ends_with("\r\nEND\r\n"))
          whole.insert(name);
        else
          ++partial;
      }
    }
  });
  constexpr int kNotices = 20;
  int written = 0;
  // Results are counted and not asserted in the loop. An ASSERT would return from the test with
  // the thread still joinable, and destroying such a thread ends the program.
  for (int i = 0; i < kNotices; ++i) written += Queue("long", body, false).empty() ? 0 : 1;
  writing = false;
  // Only after the join may this thread read what the reader counted.
  queue.join();
  EXPECT_EQ(written, kNotices);
  EXPECT_EQ(partial, 0);
  // All 20 share one second, so each needed a name of its own. A larger number would mean that
  // working files were left behind.
  EXPECT_EQ(Names(Messages()).size(), static_cast<std::size_t>(kNotices));
}

}  // namespace
}  // namespace tesser::testing
