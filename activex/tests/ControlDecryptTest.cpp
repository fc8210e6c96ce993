// A received message opened by the control: recipients, date and attachments as the host reads them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "activex/tests/ControlBed.h"
#include "proxy/AuthRecord.h"

namespace tesser::testing {
namespace {

// Opens sealed messages in Bob's installation through TTesserControl and checks what a host reads
// back afterwards. The envelopes are made with SealedFile before ScopedInstallation switches to
// Bob; the path then goes into QORMessage and DecryptMessage fills the control that the getters
// read. The tests cover a message with lists and attachments, key lines in the header, and files
// that cannot be opened. What Bob learned is checked in his key database and not just in the
// control's report.
class ControlDecryptTest : public ControlBed {
 protected:
  static std::string AliceKeyId() {
    std::string id;
    WithEngine(alice_,
               [&](TTesserCrypto& engine, TEnvelopeSet&) { id = engine.OwnKeyIdForAddress(kAliceAddress); });
    return id;
  }
};

// Gives one body part that begins with the boundary B and ends in a line break. The closing
// "--B--" is left to the caller, so parts can be strung together.
std::string Attachment(const std::string& name, const std::string& base64) {
  return "--B\r\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n\r\n" + base64 + "\r\n";
}

TEST_F(ControlDecryptTest, AttachmentsOfOneNameAreBothKeptAndNoneLeavesTheFolder) {
  const std::string message =
      "From: \"Alice\" <alice@a.test>\r\n"
      "To: bob@b.test\r\n"
      "CC: \"Carol\" <carol@c.test>, dave@d.test\r\n"
      "Subject: Files\r\n"
      "Date: Tue, 2 Mar 99 14:05:00 +1300\r\n"
      "Mime-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n"
      "\r\n"
      "--B\r\nContent-Type: text/plain\r\n\r\nThe files.\r\n" +
      Attachment("x.txt", "b25l") + Attachment("x.txt", "dHdv") + Attachment("../x", "dGhyZWU=") +
      "--B--\r\n";
  const std::string sealed = SealedFile("files.QOR", message);

  ScopedInstallation scope(bob_);
  TTesserControl control;
  // Both lists are filled beforehand to show what decryption does to them: the first is replaced
  // by the message's To line, the third is not touched.
  control.AddRecipient(1, "stale@x");
  control.AddRecipient(3, "kept@x");
  control.QORMessage = sealed;
  ASSERT_TRUE(control.DecryptMessage()) << control.ErrorMsg();
  std::string entry;
  ASSERT_EQ(control.RecipientCount(1), 1);
  ASSERT_TRUE(control.GetRecipient(1, 0, entry));
  EXPECT_EQ(entry, "bob@b.test");
  ASSERT_EQ(control.RecipientCount(2), 2);
  ASSERT_TRUE(control.GetRecipient(2, 0, entry));
  // A named address is handed out as the quoted name and the bare address, without angle brackets;
  // one without a name is the address alone.
  EXPECT_EQ(entry, "\"Carol\" carol@c.test");
  ASSERT_TRUE(control.GetRecipient(2, 1, entry));
  EXPECT_EQ(entry, "dave@d.test");
  EXPECT_EQ(control.RecipientCount(3), 1);  // the BCC list is left as it was
  // The day comes first, the year 99 becomes 1999, and the time keeps the offset it was written
  // with instead of being converted.
  EXPECT_EQ(control.DateReceived(), "02/03/1999 14:05:00 +1300");
  EXPECT_EQ(control.bodytext, "The files.");

  ASSERT_EQ(control.AttachCount(), 3);
  // Index -1 asks for the folder. It ends in a separator, so a name can be appended to it
  // directly.
  const std::string folder = control.GetAttach(-1);
  std::vector<std::string> contents;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const std::string name = control.GetAttach(i);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    names.push_back(name);
    contents.push_back(FileText(folder + name));
  }
  EXPECT_EQ(contents, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_NE(names[0], names[1]);
  // The first parent_path only drops the trailing separator, the second goes up one level, to
  // where "../x" would have landed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path().parent_path() / "x"));
}

TEST_F(ControlDecryptTest, TheSendersKeyComesOnlyFromTagsAsWritten) {
  const std::string message =
      "From: \"Alice\" <alice@a.test>\r\nTo: bob@b.test\r\nSubject: Key\r\n\r\nHello\r\n";
  std::string lower = AliceKeyLines();
  // Lower-cases each tag: the twelve letters searched for and the one after them, thus 13. The
  // inner loop moves the outer position past the tag, so the search goes on behind it.
  for (std::size_t at = 0; (at = lower.find("KELD-QOR-PKY", at)) != std::string::npos;)
    for (const std::size_t end = at + 13; at < end; ++at)
      lower[at] = static_cast<char>(std::tolower(lower[at]));
  const std::string lower_case = SealedFile("lower.QOR", WithHeaderLines(message, lower));
  const std::string as_written = SealedFile("written.QOR", WithHeaderLines(message, AliceKeyLines()));
  const std::string verified = AuthReportText(3, kAliceAddress) + "\r\n";

  ScopedInstallation scope(bob_);
  TTesserControl control;
  control.QORMessage = lower_case;
  ASSERT_TRUE(control.DecryptMessage());
  EXPECT_EQ(control.Authentication(), verified);
  // This has to be checked before the second message is opened, because that one brings the same
  // key into Bob's database.
  EXPECT_FALSE(Holds(bob_, AliceKeyId()));

  control.QORMessage = as_written;
  ASSERT_TRUE(control.DecryptMessage());
  EXPECT_TRUE(control.Authentication().starts_with(verified + "Detected New QOR TesserMail Key "))
      << control.Authentication();
  EXPECT_TRUE(Holds(bob_, AliceKeyId()));
}

TEST_F(ControlDecryptTest, AMissingFileRaisesAndAForeignOneFails) {
  ScopedInstallation scope(bob_);
  TTesserControl control;
  control.QORMessage = (dir.Path() / "missing.QOR").string();
  // A missing file is reported by an exception, while a file that is no envelope makes the call
  // return false.
  EXPECT_ANY_THROW(control.DecryptMessage());
  WriteFile(dir.Path() / "plain.QOR", "not an envelope\r\n");
  control.QORMessage = (dir.Path() / "plain.QOR").string();
  EXPECT_FALSE(control.DecryptMessage());
  EXPECT_EQ(control.subject, "");
}

}  // namespace
}  // namespace tesser::testing
