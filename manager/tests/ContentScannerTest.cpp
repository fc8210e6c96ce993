/*
 * Runs the content scanner over small mail files written to a temporary folder and compares its
 * findings and the rewritten copies byte for byte. A test loads a profile of phrases and
 * attachment rules, scans a message and then reads the score, the flags and the logs. The scan
 * also leaves a list of part marks, and the rewrite follows that list to copy, drop or replace
 * parts, so a rewrite belongs after the scan of the same message. Some tests set the marks by hand
 * to reach lists that must be refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "manager/ContentScanner.h"
#include "platform/IniFile.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::FileBytes;
using testing::TempDir;

// Binary mode keeps the line ends exactly as given, which the byte comparisons and offsets rely
// on. An existing file is replaced, and the temporary stream is closed when the statement ends.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Expects bare \n in the text. A text that already has \r\n would come out with the \r doubled.
std::string WithLineEnds(const std::string& text, const std::string& line_end) {
  std::string out;
  for (const char c : text) {
    if (c == '\n')
      out += line_end;
    else
      out += c;
  }
  return out;
}

// Files named by the scanner's prefix anywhere under the test run's temporary folder.
Strings ScannerFiles() {
  // Searches the whole test root and not just this fixture's folder, so a file the scanner left in
  // a folder of its own is found too.
  Strings found;
  for (const auto& entry : fs::recursive_directory_iterator(testing::TestRoot()))
    if (entry.path().filename().string().starts_with("CS")) found.push_back(entry.path().string());
  return found;
}

// One scanner serves a whole test, often for many scans in a row, so the loops below also check
// that a scan does not inherit results from the one before.
class ContentScannerTest : public ::testing::Test {
 protected:
  std::string Message(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    Spit(path, text);
    return path;
  }

  // Writes the lines as a profile file and loads it. Loading replaces the earlier profile: in the
  // attachment test the FilterFiles cases follow the BannedFiles ones and must no longer ban
  // anything.
  void Profile(const Strings& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    Spit(dir_ / "profile.csp", text);
    scanner_.LoadProfile(dir_ / "profile.csp");
  }

  TempDir dir_;
  TContentScanner scanner_;
};

TEST_F(ContentScannerTest, PhrasesScoreByTheirWeights) {
  // Weights add up, and 100 is the limit. In the first case 60 and 60 give 120, and both phrases
  // match despite different case, a double blank and a hyphen in the body. One phrase alone gives
  // 60 and is not flagged. A negative weight lowers the sum: -20 and 130 give 110.
  const struct {
    Strings text_section;
    const char* body;
    std::int64_t score;
    const char* matched;
  } cases[] = {
      {{"top secret=60", "project x=60"},
       "This is TOP  secret,\r\nabout Project-X.",
       120,
       "TOP SECRET,PROJECT X,"},
      {{"top secret=60", "project x=60"}, "This is top secret.", 60, "TOP SECRET,"},
      // The words hold letters and blanks only.
      {{"r2d2=100", "e-mail=100", "ok!=100"}, "r2d2 e-mail ok!", 0, ""},
      // A phrase inside one already matched is not counted again.
      {{"top secret=60", "secret=60"}, "top secret and secret", 60, "TOP SECRET,"},
      {{"alpha=heavy", "beta= 50"}, "alpha beta", 100, "ALPHA,BETA,"},
      {{"gamma=-20", "delta=130"}, "gamma delta", 110, "GAMMA,DELTA,"},
  };
  for (const auto& c : cases) {
    Strings profile{"[TEXT]"};
    profile.insert(profile.end(), c.text_section.begin(), c.text_section.end());
    Profile(profile);
    scanner_.ScanFile(Message("m.eml", "Subject: s\r\n\r\n" + std::string(c.body) + "\r\n"));
    EXPECT_EQ(scanner_.Score(), c.score) << c.body;
    EXPECT_EQ(scanner_.MatchedPhrases(), c.matched) << c.body;
    // A score of exactly 100 already counts as controlled, as the alpha and beta case shows.
    EXPECT_EQ(scanner_.ControlledWords(), c.score >= 100) << c.body;
    // The reason carries the matched list as it is, including the comma after the last phrase, and
    // is empty below the limit.
    EXPECT_EQ(scanner_.Reason(),
              c.score >= 100 ? "Message Contains controlled word(s)/phrase(s) " + std::string(c.matched) : "")
        << c.body;
  }
}

TEST_F(ContentScannerTest, EachScanStartsAfresh) {
  Profile({"[TEXT]", "forbidden=100", "[BannedFiles]", ".EXE=BAN"});
  // This message trips both rules of the profile, the phrase and the banned extension, so every
  // flag checked below has something to lose in the next scan.
  const std::string flagged =
      Message("flagged.eml",
              "Subject: bad\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
              "--b\r\n\r\nforbidden words\r\n"
              "--b\r\nContent-Disposition: attachment; filename=\"x.exe\"\r\n\r\nMZ\r\n"
              "--b--\r\n");
  const std::string clean_text = "Subject: fine\r\n\r\nnothing to see here, a long and harmless text\r\n";
  const std::string clean = Message("clean.eml", clean_text);
  scanner_.ScanFile(flagged);
  // These stop the test if the first scan found nothing, since the checks after the second scan
  // would then prove nothing.
  ASSERT_TRUE(scanner_.ControlledWords());
  ASSERT_TRUE(scanner_.PartBanned());
  ASSERT_TRUE(scanner_.Changed());

  scanner_.ScanFile(clean);
  EXPECT_EQ(scanner_.Score(), 0);
  EXPECT_FALSE(scanner_.ControlledWords());
  EXPECT_FALSE(scanner_.PartBanned());
  EXPECT_FALSE(scanner_.Changed());
  EXPECT_EQ(scanner_.Reason(), "");
  EXPECT_EQ(scanner_.MatchedPhrases(), "");
  EXPECT_EQ(scanner_.SubjectText(), "fine");
  // A message with nothing to remove gets a single mark, its own length, which tells the rewrite
  // to copy everything.
  EXPECT_EQ(scanner_.PartMarks(), Strings{std::to_string(clean_text.size())});
  // The rewrite follows the clean message's marks only.
  scanner_.RewriteFile(clean, dir_ / "out.eml");
  EXPECT_EQ(FileBytes(dir_ / "out.eml"), clean_text);
}

// A text part, a kept attachment, the program, a text after it and an inline text attachment.
const char kMixed[] =
    "From: ann@example.org\n"
    "To: bob@example.org\n"
    "Subject: the program\n"
    "Date: Tue, 2 Jan 2001 09:00:00 +0000\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"=_b\"\n"
    "\n"
    "This is a multi-part message in MIME format.\n"
    "--=_b\n"
    "Content-Type: text/plain; charset=us-ascii\n"
    "\n"
    "Here it is.\n"
    "--=_b\n"
    "Content-Type: application/octet-stream; name=\"data.bin\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"data.bin\"\n"
    "\n"
    "AAECAwQF\n"
    "--=_b\n"
    "Content-Type: application/x-msdownload; name=\"Program.exe\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment;\n"
    "\tfilename=\"Program.exe\"\n"
    "\n"
    "TVqQAAMAAAAEAAAA//8AALgAAAAAAAAAQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
    "AAAAAAAAAAAAAAAAAAAAAAAAgAAAAA4fug4AtAnNIbgBTM0hVGhpcyBwcm9ncmFt\n"
    "--=_b\n"
    "Content-Type: text/plain\n"
    "\n"
    "After the program.\n"
    "--=_b\n"
    "Content-Type: text/plain\n"
    "Content-Disposition: inline; filename=\"notes.txt\"\n"
    "\n"
    "notes\n"
    "--=_b--\n";

TEST_F(ContentScannerTest, BannedAndFilteredAttachmentsLeaveTheRestOfTheMessageAsItWas) {
  // Written with \n and converted for each run, because the notice takes on the line ends of the
  // message. It brings its own boundary line, since the removed part loses the one it had.
  const std::string notice =
      "--=_b\n"
      "Content-Type: text/plain;\n"
      "\tcharset=\"iso-8859-1\"\n"
      "Content-Transfer-Encoding: 7bit\n"
      "Content-Disposition: inline\n"
      "\n"
      "Removed Banned Attachment Program.exe type application/x-msdownload\n";
  // A rule may name the extension, the whole file name or the content type, and upper or lower
  // case makes no difference. A banned part is replaced by the notice, while a filtered one goes
  // without a word.
  const struct {
    const char* section;
    const char* entry;
    bool banned;
  } cases[] = {
      {"BannedFiles", ".EXE", true},        {"BannedFiles", ".exe", true},
      {"BannedFiles", "PROGRAM.EXE", true}, {"BannedFiles", "application/x-msdownload", true},
      {"FilterFiles", ".EXE", false},       {"FilterFiles", "Program.exe", false},
  };
  for (const std::string line_end : {"\r\n", "\n"}) {
    const std::string input = WithLineEnds(kMixed, line_end);
    const std::size_t program = input.find("--=_b" + line_end + "Content-Type: application/x-msdownload");
    // Starts at the line end in front of the next boundary, not at the boundary itself. That line
    // end stays in the output, so a blank line stands where the part was taken out.
    const std::size_t after = input.find(line_end + "--=_b" + line_end + "Content-Type: text/plain" +
                                         line_end + line_end + "After");
    ASSERT_NE(program, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    const std::string path = Message("mixed.eml", input);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.section) + " " + c.entry + " " + std::to_string(line_end.size()));
      // Attach=1 turns on the attachment log checked below. The rule is its entry name: the value
      // is x here and BAN in other tests, and the part is caught either way.
      Profile({"[LOGGING]", "Attach=1", "[" + std::string(c.section) + "]", std::string(c.entry) + "=x"});
      scanner_.ScanFile(path);
      EXPECT_EQ(scanner_.PartBanned(), c.banned);
      EXPECT_EQ(scanner_.PartFiltered(), !c.banned);
      EXPECT_TRUE(scanner_.Changed());
      // Parts without a file name do not appear in the log. A kept attachment is listed with its
      // disposition, a removed one with its content type.
      EXPECT_EQ(scanner_.AttachmentLog(),
                std::string("data.bin(attachment),") + (c.banned ? "REMOVED" : "FILTERED") +
                    " - Program.exe (application/x-msdownload) , notes.txt(inline)");
      scanner_.RewriteFile(path, dir_ / "out.eml");
      // Everything before and after the program must come through untouched, so the expected text
      // is cut from the input and only the notice is put between.
      const std::string expected =
          input.substr(0, program) + (c.banned ? WithLineEnds(notice, line_end) : "") + input.substr(after);
      EXPECT_EQ(FileBytes(dir_ / "out.eml"), expected);
    }
  }
}

TEST_F(ContentScannerTest, ABannedPartThatNoBoundaryEndsEndsTheCopyAfterItsNotice) {
  Profile({"[BannedFiles]", ".EXE=BAN"});
  // The message stops inside the banned part, with no closing boundary. There is no place to
  // resume copying, so the line "more" is dropped along with the rest of the part.
  const std::string input =
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n"
      "--b\r\nContent-Disposition: attachment; filename=a.exe\r\n\r\nMZ\r\nmore\r\n";
  const std::string path = Message("cut.eml", input);
  scanner_.ScanFile(path);
  ASSERT_FALSE(scanner_.PartMarks().empty());
  // The last mark is the notice and not an offset. This is how the rewrite learns that nothing is
  // to be copied after it.
  EXPECT_TRUE(scanner_.PartMarks().back().starts_with("TEXT"));
  scanner_.RewriteFile(path, dir_ / "out.eml");
  EXPECT_EQ(FileBytes(dir_ / "out.eml"),
            input.substr(0, input.rfind("--b")) +
                "--b\r\nContent-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
                "Content-Transfer-Encoding: 7bit\r\nContent-Disposition: inline\r\n\r\n"
                "Removed Banned Attachment a.exe type \r\n");
}

TEST_F(ContentScannerTest, MarksThatDoNotLeadForwardsAreRefusedBeforeTheOutputIsMade) {
  // The header takes 14 bytes, so the body starts at offset 14, line two at 24 and line three at
  // 34, and the whole text is 46 bytes long. The marks below are offsets into this text.
  const std::string input = "Subject: s\r\n\r\nline one\r\nline two\r\nline three\r\n";
  const std::string path = Message("m.eml", input);
  const Strings cases[] = {
      {"20", "14"},
      {"20", "20"},
      {"13", "REMOVE", "TEXTx", "14"},  // the removed part would end before it began
      {"999"},
      {"REMOVE", "14"},
      {"14", "TEXTx"},
      {"14", "-3"},
      {"14", "next"},
  };
  for (const Strings& marks : cases) {
    // PartMarks() gives access to the scanner's own list, so a list that no scan would produce can
    // be put in place directly.
    scanner_.PartMarks() = marks;
    EXPECT_THROW(scanner_.RewriteFile(path, dir_ / "refused.eml"), EContentScanError) << marks.front();
    // The whole list has to be checked before the output is opened. Checking while copying would
    // leave a cut-off file behind.
    EXPECT_FALSE(fs::exists(dir_ / "refused.eml"));
    // The stream version must refuse the same lists and write nothing before it throws. Both
    // streams are made anew for each list, so the size check sees this call only.
    MemoryStream in(input), out;
    EXPECT_THROW(scanner_.RewriteMessage(in, out), EContentScanError);
    EXPECT_EQ(out.Size(), 0);
  }
  // Copies up to 14, drops line one and goes on before line two at 24. The line end in front of 24
  // is kept, which is the extra blank line in the result. The same two bytes explain the refused
  // list above: with 13 and 14 the removed part would end at 12.
  scanner_.PartMarks() = {"14", "REMOVE", "24"};
  scanner_.RewriteFile(path, dir_ / "kept.eml");
  EXPECT_EQ(FileBytes(dir_ / "kept.eml"), "Subject: s\r\n\r\n\r\nline two\r\nline three\r\n");
}

TEST_F(ContentScannerTest, AttachmentsAreDecodedIntoAPrivateFileGoneAfterTheScan) {
  // The base64 text is spread over three lines that decode to "Hello,", " world" and "!". The
  // second part has a soft line break, which vanishes, and hex digits in lower case. Its content
  // type is also spelled in another case, and both parts must reach the callback.
  const std::string input =
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: application/TesserMail; name=Message.QOR\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=Message.QOR\r\n\r\nSGVsbG8s\r\nIHdvcmxk\r\nIQ==\r\n"
      "--b\r\nContent-Type: application/tessermail\r\nContent-Transfer-Encoding: quoted-printable\r\n"
      "Content-Disposition: attachment; filename=second.qor\r\n\r\nsoft =\r\nbreak=0D=0Anext =3d=e9\r\n"
      "--b--\r\n";
  Strings captured, paths;
  // The decoded file exists only while this callback runs, so the bytes are copied out here and
  // the path is kept for the checks after the scan.
  scanner_.OnEncryptedPart = [&](TContentScanner&, Stream& stream) {
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(bytes.data(), bytes.size());
    captured.push_back(bytes);
    // The cast throws if the stream is not a file stream, so this also checks that the part was
    // decoded to disk.
    paths.push_back(dynamic_cast<FileStream&>(stream).Path());
    EXPECT_TRUE(fs::path(paths.back()).filename().string().starts_with("CS"));
    EXPECT_TRUE(fs::exists(paths.back()));
  };
  scanner_.ScanFile(Message("enc.eml", input));
  EXPECT_EQ(captured, (Strings{"Hello, world!", "soft break\r\nnext =\xE9"}));
  ASSERT_EQ(paths.size(), 2u);
  // Looks at the folder and not just the file: each part was decoded in a folder of its own that
  // must be gone as well.
  for (const std::string& path : paths) EXPECT_FALSE(fs::exists(fs::path(path).parent_path())) << path;
  EXPECT_EQ(ScannerFiles(), Strings{});
}

TEST_F(ContentScannerTest, HeaderTextsBodyLogAndNotices) {
  // Turns on the body log; BodyText() is compared with the complete body in both scans below.
  Profile({"[LOGGING]", "BODY=1"});
  Strings notices;
  scanner_.OnNotice = [&](const std::string& text) { notices.push_back(text); };
  scanner_.ScanFile(Message("pgp.eml",
                            "From: Ann\r\nTo: Bob\r\nSubject: folded\r\n subject\r\nDate: today\r\n\r\n"
                            "-----BEGIN PGP MESSAGE-----\r\nabc\r\n"));
  EXPECT_EQ(scanner_.FromText(), "Ann");
  EXPECT_EQ(scanner_.ToText(), "Bob");
  // Unfolding turns the \r and the \n into a blank each and keeps the blank that began the next
  // line, which makes three.
  EXPECT_EQ(scanner_.SubjectText(), "folded   subject");
  EXPECT_EQ(scanner_.DateText(), "today");
  EXPECT_EQ(scanner_.BodyText(), "-----BEGIN PGP MESSAGE-----\r\nabc\r\n");
  EXPECT_EQ(notices, Strings{"PGP Data"});

  // The callback stays attached and appends to the same list, so the notice of the first message
  // has to go before the next scan.
  notices.clear();
  scanner_.ScanFile(
      Message("smime.eml", "Content-Type: application/x-pkcs7-mime; name=smime.p7m\r\n\r\nMIAG\r\n"));
  EXPECT_EQ(notices, Strings{"Process SMIME"});
  EXPECT_EQ(scanner_.BodyText(), "MIAG\r\n");
}

TEST_F(ContentScannerTest, AFiftyMegabyteLineKeepsTheBufferAtTheCap) {
  Profile({"[TEXT]", "needle=100"});
  const std::string path = dir_ / "long.eml";
  {
    std::ofstream out(path, std::ios::binary);
    out << "Subject: long\r\n\r\n";
    // One block is 1048576 bytes; written fifty times with no line end between, it makes a single
    // line of 52428800 bytes.
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 50; ++i) out << block;
    out << "\r\na needle at the end\r\n";
  }
  scanner_.ScanFile(path);
  // The decoder may hold only a bounded piece of a line at a time, so its peak must not grow with
  // the length of the line.
  EXPECT_LE(scanner_.Decoder().PeakBufferSize(), TMimeDecode2::kMaxLine + 2);
  // The phrase stands on the line after the long one, so finding it shows that the decoder gets
  // back into step.
  EXPECT_TRUE(scanner_.ControlledWords());
  // Offsets must count the bytes beyond the cap too. A smaller mark would make a rewrite lose the
  // end of the message.
  EXPECT_EQ(scanner_.PartMarks(), Strings{std::to_string(fs::file_size(path))});
}

TEST_F(ContentScannerTest, FilesThatCannotBeOpenedOrWouldBeLostAreRefused) {
  EXPECT_THROW(scanner_.ScanFile(dir_ / "missing.eml"), EFOpenError);
  EXPECT_THROW(scanner_.RewriteFile(dir_ / "missing.eml", dir_ / "out.eml"), EFOpenError);
  // The input is opened first, so a missing message does not leave an empty output file behind.
  EXPECT_FALSE(fs::exists(dir_ / "out.eml"));

  const std::string text = "Subject: s\r\n\r\nbody\r\n";
  const std::string path = Message("m.eml", text);
  fs::create_symlink(path, dir_ / "link.eml");
  // Gives the scanner valid marks for this message, so the refusals below come from the output
  // path and not from the marks.
  scanner_.ScanFile(path);
  // Three spellings of one file: the path itself, a symbolic link to it and a path with "." in the
  // middle. Comparing the names as text would catch only the first, and opening either of the
  // others for writing would empty the message before it was read.
  for (const std::string& output : {path, dir_ / "link.eml", (dir_.Path() / "." / "m.eml").string()}) {
    EXPECT_THROW(scanner_.RewriteFile(path, output), EContentScanError) << output;
    EXPECT_EQ(FileBytes(path), text);
  }
}

}  // namespace
}  // namespace tesser
