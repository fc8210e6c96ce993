// The spool-file writer: composition, spool files, streams and the line routines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/Base64.h"
#include "mail/Base64Lines.h"
#include "mail/MailErrors.h"
#include "mail/SMTPFile.h"
#include "mail/TempFileStream.h"
#include "mail/tests/TestHelpers.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Lines = std::vector<std::string>;

const std::string kData = TM_TEST_DATA_DIR "/spool/";

// A file that cannot be opened reads as empty, so a missing golden file shows up as a failed
// comparison.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The expected bytes of a golden file; TM_UPDATE_GOLDEN=1 rewrites it from the actual bytes.
void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = kData + name;
  // The temporary stream is closed at the end of this statement, so the read below sees the
  // complete file. The variable's mere presence switches the rewriting on, whatever its value.
  if (std::getenv("TM_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
  EXPECT_EQ(actual, Slurp(path)) << name;
}

// Starts each test with a complete message that has two recipients and no attachments. Two tests
// call SetUp again within their loops to return to these values.
class SMTPFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed time makes the output repeatable: it appears as "05 Mar 1999 at 14:02:33" in the
    // Date header and as "Mar05991402" in the multipart boundary.
    smtp.SetClock([] { return EncodeDate(1999, 3, 5) + EncodeTime(14, 2, 33, 0); });
    smtp.SetRcptName({"alice@example.com", "bob@example.net"});
    smtp.SetFromName("Sender Name");
    smtp.SetFromEmail("sender@example.com");
    smtp.SetHdrTo("alice@example.com, bob@example.net");
    smtp.SetHdrCC("carol@example.org");
    smtp.SetHdrReply("replies@example.com");
    smtp.SetHdrSubject("Quarterly figures");
    smtp.BodyLines = {"Hello Alice,", "", "the figures are attached.", "-- ", "Sender"};
  }

  std::string File(const std::string& name, const std::string& content) {
    const std::string path = dir / name;
    // The temporary stream closes here, so the content is on disk before the path is handed out.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The composed lines from the empty line after the headers on.
  Lines Body() {
    // false leaves out the recipient block. That block ends with an empty line of its own, which
    // the search below would find before the one after the headers.
    smtp.WriteSpoolFile(dir / "body.msg", false);
    // Relies on the composed lines holding an empty line; without one, blank + 1 would lie past
    // the end.
    const auto blank = std::find(smtp.OutputLines.begin(), smtp.OutputLines.end(), "");
    return Lines(blank + 1, smtp.OutputLines.end());
  }

  // Everything in dir but the files the test put there itself.
  Lines Leftovers(const Lines& own) {
    // The directory is listed in no fixed order, so the result suits a comparison with an empty
    // list, not with several names.
    Lines found;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(own.begin(), own.end(), name) == own.end()) found.push_back(name);
    }
    return found;
  }

  TSMTPFile smtp;
  TempDir dir;
};

// With no files set, the message stays a single text part and no boundary appears anywhere in it.
TEST_F(SMTPFileTest, SpoolFileWithoutFilesIsPlainText) {
  ASSERT_TRUE(smtp.WriteSpoolFile(dir / "plain.msg", true));
  EXPECT_EQ(smtp.OutputFileName(), dir / "plain.msg");
  const std::string written = Slurp(dir / "plain.msg");
  ExpectGolden("plain.msg", written);
  EXPECT_NE(written.find("\r\nDate: 05 Mar 1999 at 14:02:33\r\n"), std::string::npos);
  EXPECT_NE(written.find("\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n"), std::string::npos);
  EXPECT_EQ(written.find("Boundary"), std::string::npos);
  EXPECT_EQ(Leftovers({"plain.msg"}), Lines{});
}

TEST_F(SMTPFileTest, SpoolFileWithOneFileIsMultipart) {
  smtp.SetEmailFiles({kData + "notes.txt"});
  // The count must match the text: each line has 19 characters and a CRLF, so 21, and two lines
  // make 42.
  smtp.TesserHeaders().WriteBuffer("KELD-QOR-PKY1: AAAA\r\nKELD-QOR-PKY2: BBBB\r\n", 42);
  ASSERT_TRUE(smtp.WriteSpoolFile(dir / "attachment.msg", true));
  const std::string written = Slurp(dir / "attachment.msg");
  ExpectGolden("attachment.msg", written);
  // The boundary takes month, day, year, hour and minute from the clock but not the 33 seconds.
  EXPECT_NE(written.find(
                "\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"= Multipart Boundary Mar05991402\"\r\n"),
            std::string::npos);
  EXPECT_NE(written.find("\r\n\r\nThis is a multipart MIME message.\r\n"), std::string::npos);
  // The final boundary line carries two more hyphens at its end, which marks the end of a
  // multipart body.
  EXPECT_TRUE(written.ends_with("\r\n\r\n--= Multipart Boundary Mar05991402--\r\n"));
}

TEST_F(SMTPFileTest, FromLineWithAndWithoutName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sender Name", "From: \"Sender Name\" <sender@example.com>"},
      {"", "From: <sender@example.com>"},
  };
  for (const auto& [name, line] : cases) {
    smtp.SetFromName(name);
    smtp.WriteSpoolFile(dir / "from.msg", true);
    // Index 3 because the recipient block comes first: two recipients and an empty line take
    // indexes 0 to 2.
    EXPECT_EQ(smtp.OutputLines[3], line);
  }
}

// A line the handler clears is dropped altogether. Written as an empty line, it would end the
// headers early and push the rest into the body.
TEST_F(SMTPFileTest, HeaderLineHandlerMayChangeOrRemoveLines) {
  smtp.SetOnHeaderLine([](TSMTPFile&, std::string& line, int size) {
    EXPECT_EQ(size, TSMTPFile::kHeaderLineSize);
    if (line.starts_with("Reply-To:")) line.clear();
    if (line.starts_with("Subject:")) line += " [checked]";
  });
  smtp.WriteSpoolFile(dir / "hook.msg", false);
  // Eight lines are the seven headers left without Reply-To and the empty line that closes them.
  // No recipient block comes first, as the flag above is false.
  const Lines headers(smtp.OutputLines.begin(), smtp.OutputLines.begin() + 8);
  EXPECT_EQ(headers, (Lines{"From: \"Sender Name\" <sender@example.com>",
                            "To: alice@example.com, bob@example.net", "CC: carol@example.org",
                            "Subject: Quarterly figures [checked]", "Date: 05 Mar 1999 at 14:02:33",
                            "Mime-Version: 1.0", "Content-Type: text/plain; charset=\"iso-8859-1\"", ""}));
}

// Composing must not change its own input in the default style: a second run on the same object
// gives the same lines, with the preamble in them once.
TEST_F(SMTPFileTest, TwoCompositionsGiveTheSameBody) {
  smtp.SetEmailFiles({kData + "notes.txt", File("second.bin", std::string(100, '\x01'))});
  const Lines first = Body();
  const Lines second = Body();
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::count(first.begin(), first.end(), "This is a multipart MIME message."), 1);
  EXPECT_EQ(smtp.BodyLines.size(), 5u);  // the preamble is not added to the body lines
}

// The handler is asked with line numbers from 1 until it sets more to false. The call that does so
// adds no line, which is why three calls yield two lines.
TEST_F(SMTPFileTest, DataLinesFromTheHandlerFollowTheBodyLines) {
  std::vector<int> asked;
  smtp.SetOnGetData([&](TSMTPFile&, int lineNum, std::string& line, int maxLen, bool& more) {
    asked.push_back(lineNum);
    EXPECT_EQ(maxLen, TSMTPFile::kDataLineSize);
    if (lineNum > 2) {
      more = false;
      return;
    }
    line = "data " + std::to_string(lineNum);
  });
  EXPECT_EQ(Body(),
            (Lines{"Hello Alice,", "", "the figures are attached.", "-- ", "Sender", "data 1", "data 2"}));
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
}

TEST_F(SMTPFileTest, EveryDataLineBeginningWithADotGetsOneMore) {
  // A line holding one dot ends the data in SMTP, so a leading dot is doubled: "." becomes ".."
  // and ".sig" becomes "..sig". A dot further in, as in "a.b", and an empty line stay as they are.
  smtp.BodyLines = {".", ". ", ".sig", "..", "a.b", ""};
  smtp.SetOnGetData([](TSMTPFile&, int lineNum, std::string& line, int, bool& more) {
    // The second call sets more to false but fills the line too; the expected body shows that this
    // text is discarded.
    more = lineNum == 1;
    line = ".from the handler";
  });
  EXPECT_EQ(Body(), (Lines{"..", ".. ", "..sig", "...", "a.b", "", "..from the handler"}));
}

TEST_F(SMTPFileTest, LongLinesArePassedOnInPieces) {
  // 5003 characters are cut at kDataLineSize. The three expected lines hold while that constant is
  // between 2502 and 5000: the rest must fit one piece, and the "end" must fall into the second.
  smtp.BodyLines = {std::string(5000, 'x') + "end", "next"};
  const Lines body = Body();
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[0], std::string(TSMTPFile::kDataLineSize, 'x'));
  EXPECT_EQ(body[1], std::string(5000 - TSMTPFile::kDataLineSize, 'x') + "end");
  EXPECT_EQ(body[2], "next");
}

TEST_F(SMTPFileTest, ComposeToStreamEndsWithTheDotLine) {
  MemoryStream stream;
  ASSERT_TRUE(smtp.ComposeToStream(stream));
  const std::string text = stream.ToString();
  EXPECT_TRUE(text.starts_with("From: \"Sender Name\" <sender@example.com>\r\n"));  // no recipient block
  // After the last body line come the dot line and one empty line.
  EXPECT_TRUE(text.ends_with("\r\nSender\r\n.\r\n\r\n"));
}

// Unlike the default style, this one empties BodyLines while composing, so the body must be filled
// again before the object composes another message.
TEST_F(SMTPFileTest, ControlStyleWritesNoDateAndConsumesTheBody) {
  smtp.SetStyle(TSMTPFileStyle::Control);
  const Lines body = Body();
  EXPECT_EQ(body, (Lines{"Hello Alice,", "", "the figures are attached.", "-- ", "Sender"}));
  EXPECT_TRUE(smtp.BodyLines.empty());
  for (const std::string& line : smtp.OutputLines) EXPECT_FALSE(line.starts_with("Date:")) << line;
}

TEST_F(SMTPFileTest, AFailedCompositionRaisesAndLeavesNoSpoolFile) {
  // Stands for a message already waiting, to show that a failed write to its name leaves its
  // content alone.
  File("old.msg", "queued before");
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  // The changes are stored as functions because they must run after SetUp has restored the
  // fixture's values, once per case.
  const Case cases[] = {
      {"missing attachment",
       [&] {
         smtp.SetEmailFiles({kData + "notes.txt", dir / "gone.txt"});
       }},
      {"attachment is a folder", [&] { smtp.SetEmailFiles({dir.Path().string()}); }},
      {"data handler raises",
       [&] {
         smtp.SetOnGetData(
             [](TSMTPFile&, int, std::string&, int, bool&) { throw EMessageError("no more data"); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.set();
    // The base class is expected since the failures differ in kind: files that cannot be read and
    // an error thrown by the handler.
    EXPECT_THROW(smtp.WriteSpoolFile(dir / "new.msg", true), Exception);
    EXPECT_EQ(Leftovers({"old.msg"}), Lines{});
    // The same failure aimed at an existing file: the composition has to fail before that file is
    // touched.
    EXPECT_THROW(smtp.WriteSpoolFile(dir / "old.msg", true), Exception);
    EXPECT_EQ(Slurp(dir / "old.msg"), "queued before");
    // SetUp resets neither the attachments nor the data handler, so both are cleared here, or one
    // case's failure would carry over into the next.
    smtp.SetEmailFiles({});
    smtp.SetOnGetData({});
  }
}

TEST_F(SMTPFileTest, LineBreaksThatWouldEndTheRecipientsOrAddHeadersAreRefused) {
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  // Recipients stand one per line up to an empty line, so a line break would add a recipient and
  // an empty one would end the block early. In a header, a break could start another header. A
  // lone CR or LF is refused too, and in CC even an LF followed by a blank, since a continuation
  // needs CRLF.
  const Case cases[] = {
      {"recipient", [&] { smtp.SetRcptName({"alice@example.com\r\nmallory@example.com"}); }},
      {"empty recipient",
       [&] {
         smtp.SetRcptName({"alice@example.com", ""});
       }},
      {"sender name", [&] { smtp.SetFromName("Sender\nBcc: mallory@example.com"); }},
      {"sender address", [&] { smtp.SetFromEmail("sender@example.com\r\n"); }},
      {"subject", [&] { smtp.SetHdrSubject("Hi\r\nBcc: mallory@example.com"); }},
      {"reply-to", [&] { smtp.SetHdrReply("a@example.com\r"); }},
      {"to without continuation", [&] { smtp.SetHdrTo("alice@example.com,\r\nBcc: mallory@example.com"); }},
      {"cc with a bare LF", [&] { smtp.SetHdrCC("carol@example.org,\n dave@example.org"); }},
      {"file name", [&] { smtp.SetEmailFiles({File("a\r\nb.txt", "x")}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The last case sets attachments, which SetUp does not reset; clearing them first makes the
    // case under test the one reason for a refusal.
    smtp.SetEmailFiles({});
    c.set();
    EXPECT_THROW(smtp.WriteSpoolFile(dir / "refused.msg", true), EMessageError);
    EXPECT_FALSE(fs::exists(dir / "refused.msg"));
  }
}

// The accepted counterpart of the refused breaks: CRLF followed by a blank or a tab continues the
// header and is written unchanged.
TEST_F(SMTPFileTest, ToAndCCMayHoldContinuationLines) {
  smtp.SetHdrTo("alice@example.com,\r\n bob@example.net");
  smtp.SetHdrCC("carol@example.org,\r\n\tdave@example.org");
  ASSERT_TRUE(smtp.WriteSpoolFile(dir / "folded.msg", false));
  EXPECT_NE(Slurp(dir / "folded.msg")
                .find("To: alice@example.com,\r\n bob@example.net\r\n"
                      "CC: carol@example.org,\r\n\tdave@example.org\r\n"),
            std::string::npos);
}

TEST_F(SMTPFileTest, AttachmentNamesAreQuotedStrings) {
  smtp.SetEmailFiles({File("say \"hi\".txt", "hi")});
  const Lines body = Body();
  // Quotes inside the name get a backslash, so they do not end the quoted string. The leading tab
  // makes the line a continuation of the header above it.
  EXPECT_NE(std::find(body.begin(), body.end(), "\tname=\"say \\\"hi\\\".txt\""), body.end());
}

// 45 bytes are 15 groups of three and give 60 characters. 100 bytes are 45, 45 and 10; the last 10
// need four groups, so 16 characters. 90 bytes end exactly at a line with no empty line after
// them, whereas 0 bytes still give one empty line.
TEST(Base64LinesTest, FortyFiveBytesMakeOneLine) {
  struct Case {
    std::size_t bytes;
    Lines lengths;  // the length of each line
  };
  const Case cases[] = {
      {0, {""}}, {1, {"4"}}, {45, {"60"}}, {46, {"60", "4"}}, {90, {"60", "60"}}, {100, {"60", "60", "16"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string content;
    // Neighbouring bytes differ, so lost or swapped bytes show up. The cast wraps at 256: index 36
    // gives 255 and index 37 gives 6.
    for (std::size_t i = 0; i < c.bytes; ++i) content += static_cast<char>(i * 7 + 3);
    const std::string path = dir / "data.bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

    TBase64File file;
    OpenBase64File(file, path);
    MemoryStream stream(content);
    Lines fromFile, fromStream;
    // The result tells whether more lines follow the one just delivered, so the line is stored
    // before the loop tests it. Testing first would lose the last line.
    for (bool more = true; more;) {
      std::string line;
      more = ReadBase64FileLine(file, line);
      fromFile.push_back(line);
    }
    for (bool more = true; more;) {
      std::string line;
      more = ReadBase64StreamLine(stream, line);
      fromStream.push_back(line);
    }
    CloseBase64File(file);
    // Reading from a file and from a stream must break the lines at the same places.
    EXPECT_EQ(fromFile, fromStream);
    Lines lengths;
    std::string decoded;
    for (const std::string& line : fromFile) {
      lengths.push_back(line.empty() ? "" : std::to_string(line.size()));
      decoded += DecodeBase64Line(line, 45);
    }
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(decoded, content);
    // One byte is left for the second line, and a group with a single byte ends in two padding
    // characters.
    if (c.bytes == 46) {
      EXPECT_TRUE(fromFile[1].ends_with("=="));
    }
  }
}

TEST(TempFileStreamTest, EachStreamHasItsOwnPrivateFileRemovedAfterwards) {
  std::string firstPath, secondPath;
  {
    // Both streams are alive at the same time and use the same file name, so their paths can
    // differ by folder alone.
    TTempFileStream first;
    TTempFileStream second;
    firstPath = first.Path();
    secondPath = second.Path();
    EXPECT_NE(firstPath, secondPath);
    EXPECT_EQ(fs::path(firstPath).filename(), "Message.QOR");
    EXPECT_EQ(fs::path(secondPath).filename(), "Message.QOR");
    for (const std::string& path : {firstPath, secondPath}) {
      struct stat st {};
      // lstat does not follow a symbolic link, so a link in place of the folder would be judged
      // itself, not its target. Mode 0700 leaves the folder to its owner.
      ASSERT_EQ(::lstat(fs::path(path).parent_path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    first.WriteBuffer("one", 3);
    second.WriteBuffer("two", 3);
    // Flushing makes the bytes visible to Slurp, which opens the file a second time while the
    // stream still holds it.
    first.Flush();
    second.Flush();
    EXPECT_EQ(Slurp(firstPath), "one");
    EXPECT_EQ(Slurp(secondPath), "two");
  }
  // The end of the block destroyed both streams; their folders must be gone as well, not just the
  // files.
  EXPECT_FALSE(fs::exists(fs::path(firstPath).parent_path()));
  EXPECT_FALSE(fs::exists(fs::path(secondPath).parent_path()));
}

TEST(TempFileStreamTest, EraseFileQuietlyIgnoresMissingFiles) {
  TempDir dir;
  const std::string path = dir / "x";
  std::ofstream(path) << "x";
  EraseFileQuietly(path);
  EXPECT_FALSE(fs::exists(path));
  // The second call meets a file that the first has already removed.
  EXPECT_NO_THROW(EraseFileQuietly(path));
}

}  // namespace
}  // namespace tesser
