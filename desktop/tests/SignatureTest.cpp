/*
 * Signs files as Alice and Bob, who work on separate installations, and checks the ".twx" files
 * that result. The usual path is SignFiles, then a change to the file or its ".twx", then a
 * TSignatureCheck whose Load yields one TSignatureInfo per signature, with a status and the place
 * where its key chain breaks. The clock is fixed for each test, so signing times can be compared
 * exactly. Other tests call the block reader, the parser and the text functions directly, compare
 * a signature with openssl, and follow signed copies through an encrypted archive.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/DSAHelpers.h"
#include "crypto/tests/DSAPem.h"
#include "desktop/DesktopFileSet.h"
#include "desktop/SignatureFormat.h"
#include "desktop/SignatureInfo.h"
#include "desktop/SignatureJobs.h"
#include "desktop/SignatureVerify.h"
#include "desktop/tests/OutsideTools.h"
#include "desktop/tests/SignatureBed.h"
#include "platform/testing/AllocatedBytes.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::CrLfLines;
using testing::RunTool;
using testing::SignatureBed;
using testing::Slurp;
using testing::WriteText;

// 13 December 2026, 14:05:09 local time.
TDateTime SigningTime() { return EncodeDate(2026, 12, 13) + EncodeTime(14, 5, 9, 0); }

// One digit, ".", fourteen digits, "E", a sign and four digits: the 23-character form without its blank.
bool IsTimeForm(const std::string& text) {
  // In the shape, "d" stands for a digit and "+" for either sign; the other characters stand for
  // themselves. It has 22 characters, so a negative time, which carries a minus in front, does not
  // fit.
  const std::string shape = "d.ddddddddddddddE+dddd";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : shape[i] == '+' ? text[i] != '+' && text[i] != '-' : text[i] != shape[i])
      return false;
  }
  return true;
}

// Adds a fixed clock to the two installations of SignatureBed, and helpers that look up lines of a
// ".twx".
class Signatures : public SignatureBed {
 protected:
  void SetUp() override {
    SignatureBed::SetUp();
    SetClock([] { return DateTimeToTimePoint(SigningTime()); });
  }
  void TearDown() override {
    // The empty function takes the fixed clock away again, so that it does not reach tests run
    // later in the same process.
    SetClock({});
    SignatureBed::TearDown();
  }

  static std::string ValueOf(const std::vector<std::string>& lines, const std::string& tag, int nth = 0) {
    for (const std::string& line : lines)
      if (line.rfind(tag, 0) == 0 && nth-- == 0) return line.substr(tag.size());
    return "<none>";
  }
  // Whole lines are compared, so a marker inside a longer line does not count.
  static int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
};

TEST_F(Signatures, ANewSignatureFileHasTheInfoBlockAndOneSignatureBlockInCrLfLines) {
  const std::string contents(5000, 'r');
  std::vector<std::string> made;
  const std::string file = signed_dir / "report.doc";
  WriteText(file, contents);
  ASSERT_TRUE(alice_set->SignFiles({file}, made, SignatureHeaderLines(), ".twx", alice_line))
      << alice->LastError;
  const std::string twx = file + ".twx";
  EXPECT_EQ(made, std::vector<std::string>{twx});

  const std::string text = Slurp(twx);
  ASSERT_GE(text.size(), 2u);
  // CrLfLines hides whether the last line was ended, so the raw text is checked for it. A second
  // signer's block is appended right here and would otherwise run into "SIGNATURE-END".
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_EQ(text[at - 1], '\r') << "every line ends CR LF";
  const std::vector<std::string> lines = CrLfLines(text);
  const std::vector<std::string> head = {
      "// TesserMail Desktop signature file",
      "// The following data is used by TesserMail desktop to verify the contents",
      "// of the associated file.",
      "FILE-INFO",
      "Filename: report.doc",
      "Filesize: 5000 bytes",
      "INFO-END",
      "DSA-SIGNATURE",
  };
  // Eight head lines and seven tag lines are indexed below, so the count is asserted before any
  // access.
  ASSERT_GT(lines.size(), head.size() + 8);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);

  // The signature lines in their order, each signature cut after 70 characters.
  const std::vector<std::string> tags = {
      "FILE-XID1:", "FILE-XID2:", "FILE-XKEY:", "FILE-XDAT:", "DATA-XID1:", "DATA-XID2:", "DATA-XKEY:"};
  for (std::size_t i = 0; i < tags.size(); ++i)
    EXPECT_EQ(lines[head.size() + i].rfind(tags[i], 0), 0u) << tags[i];
  // The first part must be filled to its 70 characters, with the remainder in the XID2 line.
  // Joining the two parts, as below, gives the whole signature again.
  for (const char* first : {"FILE-XID1:", "DATA-XID1:"})
    EXPECT_EQ(ValueOf(lines, first).size(), 70u) << first;
  EXPECT_EQ(ValueOf(lines, "FILE-XKEY:"), kAliceId);
  EXPECT_EQ(ValueOf(lines, "DATA-XKEY:"), kAliceId);
  const std::string contents_signature = ValueOf(lines, "DATA-XID1:") + ValueOf(lines, "DATA-XID2:");
  const std::string name_signature = ValueOf(lines, "FILE-XID1:") + ValueOf(lines, "FILE-XID2:");

  // Both signatures are the signer's: contents of the file, name without its folder.
  EXPECT_TRUE(TDesktopFileSet::VerifyBuffer(testing::AsBytes(contents), testing::DSAKey().public_text,
                                            contents_signature));
  EXPECT_TRUE(TDesktopFileSet::VerifyBuffer(testing::AsBytes("report.doc"), testing::DSAKey().public_text,
                                            name_signature));
  // The counterpart to the check above: the same signature must fail for the full path. If the
  // folder were signed too, moving the pair to another folder would break the signature.
  EXPECT_FALSE(
      TDesktopFileSet::VerifyBuffer(testing::AsBytes(file), testing::DSAKey().public_text, name_signature));

  // The chain, in chain order: Alice's key, then the root that certified it; then the end.
  const std::size_t chain_at = head.size() + tags.size();
  // A key block takes 12 lines: the marker, ten fields and "KEY-END". The chain starts at 8 + 7 =
  // 15, two blocks add 24 and the end marker one, so the file has 40 lines.
  ASSERT_EQ(lines.size(), chain_at + 2 * 12 + 1);
  EXPECT_EQ(lines[chain_at], "DSA-PUBLIC-KEY");
  EXPECT_EQ(lines[chain_at + 1], "Alice");
  EXPECT_EQ(lines[chain_at + 2], kAliceId);
  // Field 9 of a block names the certifier and field 2 the key itself. Alice's field 9 must equal
  // the root's field 2, at 12 + 2 = 14; the root's own field 9 is at 12 + 9 = 21.
  EXPECT_EQ(lines[chain_at + 9], kRootId);
  EXPECT_EQ(lines[chain_at + 11], "KEY-END");
  EXPECT_EQ(lines[chain_at + 12], "DSA-PUBLIC-KEY");
  EXPECT_EQ(lines[chain_at + 14], kRootId);
  EXPECT_EQ(lines[chain_at + 21], kRootId) << "the root certified itself";
  EXPECT_EQ(lines[chain_at + 23], "KEY-END");
  EXPECT_EQ(lines.back(), "SIGNATURE-END");

  // The time: the injected clock's day count in the 23-character form less its blank sign slot.
  const std::string time = ValueOf(lines, "FILE-XDAT:");
  // The shape is checked on its own, because the comparison below uses the product's own formatter
  // and would not notice if that wrote a wrong form.
  EXPECT_TRUE(IsTimeForm(time)) << time;
  EXPECT_EQ(time, SignatureTimeText(SigningTime()));

  struct stat st {};
  ASSERT_EQ(::stat(twx.c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others, and none of them may be set.
  EXPECT_EQ(st.st_mode & 0222, 0u) << "the signature file is read-only";
}

TEST_F(Signatures, TheTimeFormReadsBackTheSameUnderACommaDecimalLocale) {
  struct Case {
    TDateTime value;
    const char* text;
  };
  // Each pair is used both ways, value to text and text to value. 46369.5 is written as 4.63695
  // times ten to the fourth, hence "E+0004"; the others cover a negative value, zero and a
  // negative exponent.
  const Case cases[] = {
      {46369.5, "4.63695000000000E+0004"},
      {-1.25, "-1.25000000000000E+0000"},
      {0, "0.00000000000000E+0000"},
      {0.00001, "1.00000000000000E-0005"},
  };
  testing::TempDir locales;
  // The locale is compiled into a temporary folder and found through LOCPATH, so the machine need
  // not have a German locale installed.
  const std::string command = "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "localedef (Debian package locales) is needed";
  ::setenv("LOCPATH", locales.Path().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  char probe[16];
  // If the locale had not taken effect, the checks below would pass without proving anything.
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_EQ(std::string(probe), "0,5") << "the locale really writes a comma";

  for (const Case& c : cases) {
    EXPECT_EQ(SignatureTimeText(c.value), c.text) << c.value;
    EXPECT_EQ(ParseSignatureTime(c.text), c.value) << c.text;
  }
  // The C library's own number parsing takes "nan" and "inf", turns "1e99999" into infinity and
  // stops quietly at the "x". The parser must refuse all of these, and the comma form too,
  // although the current locale would accept it.
  for (const char* bad : {"4,63695000000000E+0004", "", "4.6E+0004x", " ", "nan", "inf", "1e99999"})
    EXPECT_FALSE(ParseSignatureTime(bad)) << bad;

  // A signature made and read in that locale keeps its day count.
  const std::string file = SignedByAlice("locale.txt", "text");
  TSignatureCheck check(*bob_set);
  ASSERT_TRUE(VerifyAsBob(file + ".twx", check));
  ASSERT_EQ(check.Signatures().size(), 1u);
  EXPECT_DOUBLE_EQ(check.Signatures()[0].Time, SigningTime());
  EXPECT_EQ(check.Signatures()[0].Status, ssValid);

  // The locale and LOCPATH belong to the whole process, so they are put back for the tests that
  // follow.
  std::setlocale(LC_NUMERIC, "C");
  ::unsetenv("LOCPATH");
}

TEST_F(Signatures, ASecondSignerAppendsOneBlockAndBothVerifyWhereNeitherKeyIsHeld) {
  const std::string file = SignedByAlice("report.doc", "quarterly figures");
  const std::string twx = file + ".twx";
  // Kept to compare with the start of the file after Bob has signed. Alice's block must stay the
  // same byte for byte.
  const std::string first = Slurp(twx);
  struct stat before {};
  ASSERT_EQ(::stat(twx.c_str(), &before), 0);

  // Bob, on the other installation, signs the same file: one block more, no second info block.
  std::vector<std::string> made;
  ASSERT_TRUE(bob_set->SignFiles({file}, made, SignatureHeaderLines(), ".twx", bob_line)) << bob->LastError;
  EXPECT_EQ(made, std::vector<std::string>{twx});
  const std::string both = Slurp(twx);
  EXPECT_EQ(both.substr(0, first.size()), first) << "the first block stays as it was";
  const std::vector<std::string> lines = CrLfLines(both);
  EXPECT_EQ(Count(lines, "FILE-INFO"), 1);
  EXPECT_EQ(Count(lines, "INFO-END"), 1);
  EXPECT_EQ(Count(lines, "DSA-SIGNATURE"), 2);
  EXPECT_EQ(Count(lines, "SIGNATURE-END"), 2);
  struct stat after {};
  ASSERT_EQ(::stat(twx.c_str(), &after), 0);
  // The file was read-only before Bob signed, so the append has to lift that and restore it. The
  // mask 07777 compares the permission bits together with the set-id and sticky bits.
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << "the mode comes back after the append";
  EXPECT_EQ(after.st_mode & 0222, 0u);

  // Bob holds none of Alice's keys, Alice none of Bob's: both read two good signatures from the file alone.
  TKeyRecord none;
  // Makes sure of the premise: if Bob held these keys, a good result could come from his tables
  // and not from the key blocks in the file.
  ASSERT_FALSE(bob_set->FindKeyAnywhere(kAliceId, none));
  ASSERT_FALSE(bob_set->FindKeyAnywhere(kRootId, none));
  for (TDesktopFileSet* verifier : {bob_set.get(), alice_set.get()}) {
    TSignatureCheck check(*verifier);
    // VerifyAsBob only installs the picker and loads. The verifying side is the file set that the
    // check was built on, so in the second round this is Alice's.
    ASSERT_TRUE(VerifyAsBob(twx, check));
    EXPECT_EQ(check.FileLabel(), "report.doc");
    ASSERT_EQ(check.Signatures().size(), 2u);
    const TSignatureInfo& a = check.Signatures()[0];
    const TSignatureInfo& b = check.Signatures()[1];
    EXPECT_EQ(a.Signer, "Alice");
    EXPECT_EQ(a.Reference, std::string("Alice/") + kAliceId);
    EXPECT_EQ(b.Signer, "Bob");
    EXPECT_EQ(b.Reference, std::string("Bob/") + kBobId);
    for (const TSignatureInfo& info : check.Signatures()) {
      EXPECT_EQ(info.Status, ssValid) << info.Signer;
      // -1 means that the chain holds all the way; any other value is the index of the key block
      // where it breaks.
      EXPECT_EQ(info.ChainBreak, -1) << info.Signer;
      EXPECT_DOUBLE_EQ(info.Time, SigningTime());
    }
    // Alice's key was certified by the root, so her chain has two keys. Bob certified his own, and
    // his chain ends with it.
    EXPECT_EQ(a.Chain.size(), 2u);
    EXPECT_EQ(b.Chain.size(), 1u);
  }
  // The document lies beside the ".twx" under its recorded name, so nobody has to be asked for it.
  EXPECT_EQ(picker_asked, 0);
}

// Alice signs report.doc; each case changes the pair, and Bob verifies what is left.
TEST_F(Signatures, EachSignatureGetsTheStatusOfWhatWasChanged) {
  const std::string contents = "the signed report";
  // The file the picker chooses; cases that cancel it choose nothing.
  const std::string moved = src / "elsewhere.doc";
  // One change to a freshly signed pair and what Bob must then see. The change returns the path to
  // load because some cases rename the ".twx". An empty pick stands for a cancelled picker, and
  // asked is how often the picker may be called.
  struct Case {
    const char* name;
    std::function<std::string(const std::string& file, const std::string& twx)> change;  // the ".twx" to read
    int status;
    int chain_break;
    int asked;
    std::string pick = "";
  };
  // Removes count lines, beginning with the first one equal to from. A count of 24 from the first
  // "DSA-PUBLIC-KEY" takes both 12-line key blocks.
  const auto drop_lines = [](std::vector<std::string>& lines, const std::string& from, std::size_t count) {
    const auto at = std::find(lines.begin(), lines.end(), from);
    ASSERT_NE(at, lines.end());
    lines.erase(at, at + static_cast<std::ptrdiff_t>(count));
  };
  const auto root_block = [](std::vector<std::string>& lines) {
    // The second "DSA-PUBLIC-KEY": the root's block.
    return std::find(std::find(lines.begin(), lines.end(), "DSA-PUBLIC-KEY") + 1, lines.end(),
                     "DSA-PUBLIC-KEY");
  };
  const std::vector<Case> cases = {
      {"untouched", [](const std::string&, const std::string& twx) { return twx; }, ssValid, -1, 0},
      {"pair renamed",
       [&](const std::string& file, const std::string& twx) {
         // The recorded name still says report.doc, but no question is asked: memo.doc is found
         // through the name of the ".twx". The unchanged contents and the name that no longer
         // agrees lead to the tampered status.
         fs::rename(file, signed_dir / "memo.doc");
         fs::rename(twx, signed_dir / "memo.doc.twx");
         return (signed_dir / "memo.doc.twx").string();
       },
       ssFileTampered, -1, 0},
      {"recorded name edited",
       [&](const std::string&, const std::string& twx) {
         // The reverse of the case before: the files keep their names and only the recorded name
         // differs. The result is the same.
         EditLines(twx, [](std::vector<std::string>& l) {
           *std::find(l.begin(), l.end(), "Filename: report.doc") = "Filename: other.doc";
         });
         return twx;
       },
       ssFileTampered, -1, 0},
      {"contents changed",
       [&](const std::string& file, const std::string& twx) {
         WriteText(file, contents + ".");
         return twx;
       },
       ssContentsChanged, -1, 0},
      {"file missing, picker cancelled",
       [&](const std::string& file, const std::string& twx) {
         // Only the document moves away, so neither name leads to it and the picker is asked once.
         // This case cancels, the next picks the right file under another name, and the one after
         // picks a file with other contents.
         fs::rename(file, moved);
         return twx;
       },
       ssNameChanged, -1, 1},
      {"file missing, picker finds it",
       [&](const std::string& file, const std::string& twx) {
         fs::rename(file, moved);
         return twx;
       },
       ssNameChanged, -1, 1, moved},
      {"file missing, picker finds another",
       [&](const std::string& file, const std::string& twx) {
         fs::rename(file, moved);
         WriteText(moved, "not the report");
         return twx;
       },
       ssContentsChanged, -1, 1, moved},
      {"renamed with an edited Filename: line",
       [&](const std::string& file, const std::string& twx) {
         fs::rename(file, signed_dir / "memo.doc");
         fs::rename(twx, signed_dir / "memo.doc.twx");
         const std::string renamed = (signed_dir / "memo.doc.twx").string();
         // Here the recorded name, the document and the ".twx" all agree on memo.doc. What still
         // tells is the signature over the name, which was made for report.doc.
         EditLines(renamed, [](std::vector<std::string>& l) {
           *std::find(l.begin(), l.end(), "Filename: report.doc") = "Filename: memo.doc";
         });
         return renamed;
       },
       ssNameChanged, -1, 0},
      {"key blocks removed",
       [&](const std::string&, const std::string& twx) {
         // Without key blocks there is no public key to check the signatures with, so the file
         // cannot be confirmed. An empty chain has no block to break at, hence -1.
         EditLines(twx, [&](std::vector<std::string>& l) { drop_lines(l, "DSA-PUBLIC-KEY", 24); });
         return twx;
       },
       ssContentsChanged, -1, 0},
      {"certifier block removed",
       [&](const std::string&, const std::string& twx) {
         // Status and chain are judged separately. Alice's own key is still there and confirms the
         // file, while the chain breaks at block 0 because the certifier of her key is gone.
         EditLines(twx, [&](std::vector<std::string>& l) { l.erase(root_block(l), root_block(l) + 12); });
         return twx;
       },
       ssValid, 0, 0},
      {"certification altered",
       [&](const std::string&, const std::string& twx) {
         EditLines(twx, [&](std::vector<std::string>& l) {
           const auto alice = std::find(l.begin(), l.end(), "DSA-PUBLIC-KEY");
           alice[5] += ",another@a.test";  // the addresses the root certified
         });
         return twx;
       },
       ssValid, 0, 0},
      {"a 3-line key block",
       [&](const std::string&, const std::string& twx) {
         EditLines(twx, [&](std::vector<std::string>& l) {
           const auto alice = std::find(l.begin(), l.end(), "DSA-PUBLIC-KEY");
           l.erase(alice + 4, alice + 11);
         });
         return twx;
       },
       ssContentsChanged, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signing again beside an old ".twx" would append a second block, and an earlier case may have
    // left its moved file behind. Each case therefore starts from an empty folder.
    fs::remove_all(signed_dir);
    fs::remove(moved);
    fs::create_directories(signed_dir);
    const std::string file = SignedByAlice("report.doc", contents);
    const std::string twx = c.change(file, file + ".twx");
    picker_asked = 0;
    TSignatureCheck check(*bob_set);
    // Load succeeds even for a changed pair. False is kept for files that cannot be read as a
    // signature file at all; what was changed shows in the status.
    ASSERT_TRUE(VerifyAsBob(twx, check, c.pick));
    ASSERT_EQ(check.Signatures().size(), 1u);
    EXPECT_EQ(check.Signatures()[0].Status, c.status);
    EXPECT_EQ(check.Signatures()[0].ChainBreak, c.chain_break);
    EXPECT_EQ(picker_asked, c.asked);
  }
}

TEST_F(Signatures, AChosenFileServesEverySignatureOfTheFile) {
  const std::string file = SignedByAlice("report.doc", "twice signed");
  std::vector<std::string> made;
  ASSERT_TRUE(bob_set->SignFiles({file}, made, SignatureHeaderLines(), ".twx", bob_line));
  const std::string moved = src / "moved.doc";
  fs::rename(file, moved);
  TSignatureCheck check(*bob_set);
  ASSERT_TRUE(VerifyAsBob(file + ".twx", check, moved));
  // Two signatures need the same document, but the user is asked once and the answer serves both.
  EXPECT_EQ(picker_asked, 1);
  ASSERT_EQ(check.Signatures().size(), 2u);
  for (const TSignatureInfo& info : check.Signatures()) EXPECT_EQ(info.Status, ssNameChanged) << info.Signer;
}

TEST_F(Signatures, ARecordedNameIsLookedForBesideTheSignatureFileOnly) {
  // A hostile ".twx" whose recorded name, validly signed, climbs out of its folder to a file the
  // contents signature fits.
  const std::string outside = src / "z";
  WriteText(outside, "outside");
  std::string name_signature, contents_signature;
  // Seen from sign/, "../z" leads to the outside file, and the second form names the same file
  // from the root. Both kinds of path have to be covered.
  for (const std::string& recorded : std::vector<std::string>{"../z", "/" + outside}) {
    SCOPED_TRACE(recorded);
    // The round before put a "z" beside the ".twx". Left there, it would be found and the picker
    // would not be asked.
    fs::remove_all(signed_dir);
    fs::create_directories(signed_dir);
    const std::string twx = (signed_dir / "hostile.twx").string();
    const testing::FixtureDSAKey& key = testing::DSAKey();
    // The signature is made over the recorded path itself and the next one over the real contents
    // of the outside file. Both would verify if that file were read, so only the rule on where to
    // look decides the result.
    ASSERT_TRUE(TDesktopFileSet::SignBuffer(key.private_text, key.public_text, name_signature,
                                            testing::AsBytes(recorded)));
    ASSERT_TRUE(TDesktopFileSet::SignBuffer(key.private_text, key.public_text, contents_signature,
                                            testing::AsBytes("outside")));
    ASSERT_TRUE(alice_set->WriteSignatureFile(outside, twx, {kAliceId, kRootId}, SignatureHeaderLines(),
                                              name_signature, contents_signature))
        << alice->LastError;
    // WriteSignatureFile records the plain name "z", so the path is put in afterwards.
    EditLines(twx, [&](std::vector<std::string>& l) {
      *std::find(l.begin(), l.end(), "Filename: z") = "Filename: " + recorded;
    });
    picker_asked = 0;
    TSignatureCheck check(*bob_set);
    ASSERT_TRUE(VerifyAsBob(twx, check));
    // The label shows the last part of the recorded path, without its folders.
    EXPECT_EQ(check.FileLabel(), "z");
    ASSERT_EQ(check.Signatures().size(), 1u);
    EXPECT_EQ(check.Signatures()[0].Status, ssNameChanged) << "the outside file was not digested";
    EXPECT_EQ(picker_asked, 1);
    // The same name beside the ".twx" is the one checked.
    WriteText(signed_dir / "z", "outside");
    // The same check object is loaded again. Its first signature must now be the new result, so
    // Load may not keep entries from the run before.
    ASSERT_TRUE(VerifyAsBob(twx, check));
    EXPECT_EQ(check.Signatures()[0].Status, ssValid);
  }
}

TEST_F(Signatures, BlocksAreReadAsInfoSignatureOrNeither) {
  // In order: text to skip, an info block, a signature block, an info block interrupted by a
  // signature marker, an end marker with no beginning, and loose text at the end.
  MemoryStream stream(
      std::string("// comment\r\nnoise\r\nFILE-INFO\r\n// inside\r\nFilename: a\r\nINFO-END\r\n"
                  "DSA-SIGNATURE\r\nFILE-XID1:AB\r\nSIGNATURE-END\r\n"
                  "FILE-INFO\r\nFilename: b\r\nDSA-SIGNATURE\r\n"
                  "SIGNATURE-END\r\ntrailing\r\n"));
  TSignatureLineReader reader(stream);
  std::vector<std::string> lines;
  // The result tells the kind of block: 1 for info, 2 for signature, 0 for neither. Text before a
  // block and comment lines inside it do not appear in lines, but the markers do.
  EXPECT_EQ(TDesktopFileSet::ReadSignatureBlock(reader, lines), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"FILE-INFO", "Filename: a", "INFO-END"}));
  EXPECT_EQ(TDesktopFileSet::ReadSignatureBlock(reader, lines), 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"DSA-SIGNATURE", "FILE-XID1:AB", "SIGNATURE-END"}));
  EXPECT_EQ(TDesktopFileSet::ReadSignatureBlock(reader, lines), 0) << "an info block cut by a signature";
  EXPECT_EQ(TDesktopFileSet::ReadSignatureBlock(reader, lines), 0) << "an end marker alone";
  EXPECT_EQ(TDesktopFileSet::ReadSignatureBlock(reader, lines), 0) << "the end of the file";
  // The same 0 answers a cut block and the end of the file, so AtEnd() is what tells a reading
  // loop to stop.
  EXPECT_TRUE(reader.AtEnd());

  // Values are trimmed; a tag inside a key block is key data, not a value.
  std::vector<TKeyBlockLines> blocks;
  TDateTime time = 0;
  std::vector<std::string> values;
  const std::vector<std::string> block = {"DSA-SIGNATURE",
                                          "FILE-XID1: 3012 ",
                                          "FILE-XID2:AB",
                                          "FILE-XKEY: K1",
                                          "FILE-XDAT: 4.63695000000000E+0004",
                                          "DATA-XID1:30",
                                          "DATA-XID2:",
                                          "DATA-XKEY:K1",
                                          "DSA-PUBLIC-KEY",
                                          "DATA-XKEY:EVIL",
                                          "KEY-END",
                                          "SIGNATURE-END"};
  ASSERT_TRUE(TDesktopFileSet::ParseSignatureBlock(block, blocks, time, values));
  // The values come in a fixed order: name signature, its key, contents signature, its key. Each
  // signature is joined from its two parts, "3012" and "AB" giving "3012AB"; an empty second part,
  // as with "30", is allowed.
  EXPECT_EQ(values, (std::vector<std::string>{"3012AB", "K1", "30", "K1"}));
  EXPECT_EQ(time, 46369.5);
  EXPECT_EQ(blocks, (std::vector<TKeyBlockLines>{{"DATA-XKEY:EVIL"}}));
  // The single block has one line and so cannot hold a certified key; the chain breaks at index 0.
  EXPECT_EQ(TDesktopFileSet::VerifyKeyChain(blocks), 0);
  std::vector<std::string> no_time = block;
  // Index 4 is the time line. A time that does not parse makes the whole block invalid, not just
  // the time.
  no_time[4] = "FILE-XDAT: 4,6";
  EXPECT_FALSE(TDesktopFileSet::ParseSignatureBlock(no_time, blocks, time, values));
  EXPECT_FALSE(
      TDesktopFileSet::ParseSignatureBlock({"DSA-SIGNATURE", "SIGNATURE-END"}, blocks, time, values));
}

TEST_F(Signatures, AFileIsNotASignatureWithoutBothBlocksOrPastACap) {
  const std::string file = SignedByAlice("report.doc", "capped");
  const std::vector<std::string> good = CrLfLines(Slurp(file + ".twx"));
  // Gives a position, not an iterator, because the helpers below apply it to copies of the lines.
  // In the signed file it is 15.
  const auto key_at = [&] { return std::find(good.begin(), good.end(), "DSA-PUBLIC-KEY") - good.begin(); };
  struct Case {
    const char* name;
    std::function<std::string()> text;
  };
  const auto join = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  };
  const auto without = [&](const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : good)
      if (line.rfind(prefix, 0) != 0) lines.push_back(line);
    return join(lines);
  };
  // Alice's block already has ten lines between its markers. Adding kMaxKeyBlockLines therefore
  // goes ten over the cap, and adding kMaxKeyBlockLines - 10 reaches it exactly.
  const auto with_key_lines = [&](std::size_t extra) {
    std::vector<std::string> lines = good;
    lines.insert(lines.begin() + key_at() + 1, extra, "padding");
    return join(lines);
  };
  // Copies of the first block are added to the two already present. A count of
  // kMaxKeyBlocksPerSignature - 1 gives one block too many, and - 2 gives exactly the cap.
  const auto with_key_blocks = [&](std::size_t count) {
    std::vector<std::string> lines = good;
    const std::vector<std::string> one(good.begin() + key_at(), good.begin() + key_at() + 12);
    for (std::size_t i = 0; i < count; ++i) lines.insert(lines.begin() + key_at(), one.begin(), one.end());
    return join(lines);
  };
  // The first seven lines are the comments and the info block, so the signature block starts at
  // index 7. The file already has one, and the loop starts at 1 to make count the total.
  const auto with_signatures = [&](std::size_t count) {
    const std::vector<std::string> sig(good.begin() + 7, good.end());
    std::vector<std::string> lines = good;
    for (std::size_t i = 1; i < count; ++i) lines.insert(lines.end(), sig.begin(), sig.end());
    return join(lines);
  };
  // The long lines and the excess size are appended to a complete, good file. One breach of a cap
  // must reject everything, including the signatures read before it.
  const std::vector<Case> cases = {
      {"no Filename: line", [&] { return without("Filename:"); }},
      {"no signature block",
       [&] {
         return join({good.begin(), good.begin() + 7});
       }},
      {"empty", [] { return std::string(); }},
      {"a line too long",
       [&] { return join(good) + std::string(kMaxSignatureLineLength + 1, 'A') + "\r\n"; }},
      {"an unended line too long",
       [&] { return join(good) + std::string(kMaxSignatureLineLength + 1, 'A'); }},
      {"a key block too long", [&] { return with_key_lines(kMaxKeyBlockLines); }},
      {"too many key blocks", [&] { return with_key_blocks(kMaxKeyBlocksPerSignature - 1); }},
      {"too many signatures", [&] { return with_signatures(kMaxSignaturesPerFile + 1); }},
      {"too large", [&] { return join(good) + std::string(kMaxSignatureFileSize, '\n'); }},
  };
  const std::string twx = (signed_dir / "report.doc.twx").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signing left the ".twx" read-only. The write bit set here also serves the second loop below,
    // which writes to the same file.
    fs::permissions(twx, fs::perms::owner_write, fs::perm_options::add);
    WriteText(twx, c.text());
    TSignatureCheck check(*bob_set);
    EXPECT_FALSE(check.Load(twx));
    // A failed load must not leave the signatures it had already read for a caller to show.
    EXPECT_TRUE(check.Signatures().empty());
  }
  // Up to the caps the file is read.
  for (const std::string& text :
       {with_key_lines(kMaxKeyBlockLines - 10), with_key_blocks(kMaxKeyBlocksPerSignature - 2),
        with_signatures(3), join(good) + std::string(kMaxSignatureLineLength, 'A')}) {
    // These texts reach a cap without passing it, apart from the three signatures, which are
    // simply several in one file. Padding spoils the key block, but that is a matter for the
    // status and Load still succeeds.
    WriteText(twx, text);
    TSignatureCheck check(*bob_set);
    EXPECT_TRUE(check.Load(twx));
  }
  TSignatureCheck check(*bob_set);
  EXPECT_FALSE(check.Load((signed_dir / "missing.twx").string()));
  // A folder can be opened like a file on some systems, so it is tried as well as a missing path.
  EXPECT_FALSE(check.Load(signed_dir.string()));
}

TEST_F(Signatures, HistoryPropertiesAndChainTreeTexts) {
  const std::string file = SignedByAlice("report.doc", "texts");
  TSignatureCheck check(*bob_set);
  ASSERT_TRUE(VerifyAsBob(file + ".twx", check));
  // A copy, because the chain is cut by hand further down.
  TSignatureInfo info = check.Signatures().at(0);
  // The last, empty line separates this signature from the next in the history.
  EXPECT_EQ(
      SignatureHistoryLines(info),
      (std::vector<std::string>{
          std::string("The file was signed on 13 dec 2026 14:05:09 by TesserMail user Alice with a DSA "
                      "signing key - reference Alice/") +
              kAliceId + ".",
          "The signature is still valid.  No alterations have been made to the file since it was signed.",
          ""}));
  EXPECT_EQ(SignaturePropertiesCaption("report.doc"), "report.doc  File Signature Properties");

  TChainNode tree = SignatureChainTree(info);
  EXPECT_EQ(tree.Text, "File signed by: Alice");
  // Each key has four children: reference, addresses, kind of key and certifier. The certifier's
  // node has the same four beneath it, which is how the chain becomes a nested tree.
  ASSERT_EQ(tree.Children.size(), 4u);
  EXPECT_EQ(tree.Children[0].Text, std::string("Alice/") + kAliceId);
  EXPECT_EQ(tree.Children[1].Text, "alice@a.test");
  EXPECT_EQ(tree.Children[2].Text, "DSA Signing Key 3.1-1");
  EXPECT_EQ(tree.Children[3].Text, "Key signed by: Root Authority");
  ASSERT_EQ(tree.Children[3].Children.size(), 4u);
  EXPECT_EQ(tree.Children[3].Children[0].Text, std::string("Root Authority/") + kRootId);
  EXPECT_EQ(tree.Children[3].Children[3].Text, "Key signed by: Root Authority");

  // A broken chain: the certifier's block is gone.
  info.Chain.pop_back();
  // Load set ChainBreak for the full chain. After the root is removed it has to be worked out
  // again, or the texts below would still describe a whole chain.
  info.ChainBreak = TDesktopFileSet::VerifyKeyChain(info.Chain);
  ASSERT_EQ(info.ChainBreak, 0);
  tree = SignatureChainTree(info);
  ASSERT_EQ(tree.Children.size(), 4u);
  EXPECT_EQ(tree.Children[3].Text, "Key signed by: INVALID SIGNATURE");
  // With no certifier that can be trusted, the branch ends here and no details are shown under it.
  EXPECT_TRUE(tree.Children[3].Children.empty());
  const std::vector<std::string> history = SignatureHistoryLines(info);
  // The message about the chain is an additional line before the closing empty one, so three lines
  // become four.
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[2], "The key chain is invalid.");

  // The statuses are given as plain numbers, which ties each text to its value and not just to its
  // name.
  struct StatusCase {
    int status;
    const char* text;
  };
  for (const StatusCase& c :
       {StatusCase{2,
                   "The signature is no longer valid.  Although the information within the file has not been "
                   "altered since it was signed, the signature file has been tampered with."},
        StatusCase{
            3,
            "The signature is no longer valid.  Either the file has been altered since it was signed or "
            "the signature file has been tampered with."},
        StatusCase{4,
                   "The signature is no longer valid.  The information within the file has not been altered "
                   "since it was signed, but the name of the file has been altered or the signature file has "
                   "been tampered with."}})
    EXPECT_EQ(SignatureStatusText(c.status), c.text) << c.status;
}

// Signing and verifying read the file in blocks: a large file is never held whole.
TEST_F(Signatures, ALargeFileIsDigestedInBlocks) {
  if (!testing::HeapPeak::Available()) GTEST_SKIP() << "needs the sanitizer's allocator";
  const std::string file = signed_dir / "large.bin";
  {
    std::ofstream out(file, std::ios::binary);
    // Sixteen blocks of 1 MiB make a 16 MiB file. The inner scope closes the stream, so the data
    // is on disk before signing starts.
    const std::string block(1 << 20, 'L');
    for (int i = 0; i < 16; ++i) out << block;
  }
  std::vector<std::string> made;
  // Measuring starts after the file is written, so the block used for writing is not counted. It
  // covers both signing and verifying.
  const testing::HeapPeak peak;
  ASSERT_TRUE(alice_set->SignFiles({file}, made, SignatureHeaderLines(), ".twx", alice_line))
      << alice->LastError;
  TSignatureCheck check(*bob_set);
  ASSERT_TRUE(check.Load(file + ".twx"));
  ASSERT_EQ(check.Signatures().size(), 1u);
  EXPECT_EQ(check.Signatures()[0].Status, ssValid);
  // The limit is 4 MiB, a quarter of the file. Reading the file whole would exceed it, while
  // buffers of moderate size stay well below.
  EXPECT_LT(peak.Growth(), std::size_t{4} << 20);
}

TEST_F(Signatures, OpensslAcceptsTheContentsSignature) {
  // The size is 70003 bytes, an odd number, so the last block read is a partial one for any even
  // block size.
  const std::string file = SignedByAlice("report.doc", std::string(70000, 'q') + "end");
  const std::vector<std::string> lines = CrLfLines(Slurp(file + ".twx"));
  const std::string hex = ValueOf(lines, "DATA-XID1:") + ValueOf(lines, "DATA-XID2:");
  // The ".twx" holds the signature as hex digits, but openssl expects the binary DER form in a
  // file.
  const auto der = HexToBytes(hex);
  ASSERT_TRUE(der);
  const std::string der_path = src / "signature.der";
  WriteText(der_path, std::string(der->begin(), der->end()));
  const std::string pem = src / "alice.pem";
  testing::WritePublicPem(testing::DSAKey().public_text, pem);
  const auto check = [&](const std::string& path) {
    // The paths are quoted because the command goes through a shell. The options name SHA-1 as the
    // digest, so acceptance also confirms which digest was signed.
    return RunTool("openssl dgst -sha1 -verify '" + pem + "' -signature '" + der_path + "' '" + path + "'");
  };
  const testing::ToolResult accepted = check(file);
  EXPECT_EQ(accepted.status, 0) << accepted.output;
  EXPECT_NE(accepted.output.find("Verified OK"), std::string::npos) << accepted.output;
  WriteText(src / "other", "other");
  // Shows that openssl does reject a file the signature does not belong to, which gives the
  // acceptance above its weight.
  EXPECT_NE(check(src / "other").status, 0);
}

TEST_F(Signatures, SigningRefusesUnknownKeysMissingFilesAndKeysThatAreNotDSA) {
  const std::string file = signed_dir / "a.txt";
  WriteText(file, "a");
  // Gives Alice a key pair of her own that is not a DSA key, for the third case.
  AddOwnPair(*alice, testing::StrongPair(0), "alice@a.test");
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string key;
    std::int32_t code;
  };
  // The first three cases fail because no private DSA key of Alice's answers to the line: it is
  // Bob's, it is only a recipient's, or it is of another kind. The last three fail on the list of
  // files.
  const std::vector<Case> cases = {
      {"key of another installation", {file}, bob_line, EngineError::NoKey},
      {"a recipient key", {file}, MakeDisplayName("Root Authority", kRootId, "Staff"), EngineError::NoKey},
      {"not a DSA key", {file}, DisplayLine(testing::StrongPair(0), "alice@a.test"), EngineError::NoKey},
      {"no files", {}, alice_line, EngineError::EmptyList},
      {"one file missing", {file, signed_dir / "missing.txt"}, alice_line, EngineError::EmptyList},
      {"a folder", {file, signed_dir}, alice_line, EngineError::EmptyList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> made;
    // The code stays on the engine from one call to the next, so without the reset a case could
    // pass on the error of the one before.
    alice->ErrorCode = 0;
    EXPECT_FALSE(alice_set->SignFiles(c.files, made, SignatureHeaderLines(), ".twx", c.key));
    EXPECT_EQ(alice->ErrorCode, c.code);
    EXPECT_TRUE(made.empty());
    // In two of the cases a good file stands before the bad one. It must stay unsigned too, so the
    // list is checked before the first signature is written.
    EXPECT_FALSE(fs::exists(file + ".twx")) << "nothing signed";
  }
  // A name with a line end is not signed (it would write lines of its own); the others are.
  const std::string broken = signed_dir / "a\r\nDSA-SIGNATURE";
  WriteText(broken, "b");
  std::vector<std::string> made;
  // Unlike a missing file, a bad name stops only its own file. It comes first here, so the entry
  // in made shows that signing went on, although the result is false.
  EXPECT_FALSE(alice_set->SignFiles({broken, file}, made, SignatureHeaderLines(), ".twx", alice_line));
  EXPECT_EQ(made, std::vector<std::string>{file + ".twx"});
  EXPECT_FALSE(fs::exists(broken + ".twx"));
}

TEST_F(Signatures, SignedFilesEnterTheArchiveBesideTheirFilesAndTheSourceKeepsItsSignatures) {
  const std::string doc = signed_dir / "a.doc";
  SignedByAlice("a.doc", "document");
  WriteText(signed_dir / "sub/b.txt", "beta");
  const std::string earlier = Slurp(doc + ".twx");

  // The ".twx" beside the source is selected too: its signed copy takes its place in the archive.
  const TEncryptJob job{signed_dir.string(), {doc, doc + ".twx", (signed_dir / "sub/b.txt").string()}, {}};
  TSignedJobs signed_jobs;
  ASSERT_TRUE(SignEncryptJobs(*bob_set, {job}, bob_line, work.Path().string(), signed_jobs))
      << bob->LastError;
  // One job becomes two because the signed copies lie under another base folder than the sources.
  ASSERT_EQ(signed_jobs.Jobs.size(), 2u);
  ASSERT_EQ(signed_jobs.Folders.size(), 1u);
  const std::string folder = signed_jobs.Folders[0];
  EXPECT_EQ(fs::path(folder).parent_path(), work.Path());
  // Copies keep their path relative to the base folder, so "sub/b.txt" and its signature end up
  // beside each other when the archive is unpacked.
  const std::vector<std::string> copies = {folder + "/a.doc.twx", folder + "/sub/b.txt.twx"};
  EXPECT_EQ(signed_jobs.Jobs[0].Files, (std::vector<std::string>{doc, (signed_dir / "sub/b.txt").string()}));
  EXPECT_EQ(signed_jobs.Jobs[0].SignatureFiles, copies);
  EXPECT_EQ(signed_jobs.Jobs[1].BaseFolder, folder);
  EXPECT_EQ(signed_jobs.Jobs[1].Files, copies);
  EXPECT_EQ(signed_jobs.Copies, copies);
  EXPECT_EQ(Slurp(doc + ".twx"), earlier) << "the signatures beside the source stay as they were";
  EXPECT_FALSE(fs::exists(signed_dir / "sub/b.txt.twx"));

  const std::string archive = out / "signed.twf";
  auto set = FileSet(*bob, archive);
  ASSERT_TRUE(set->EncryptFiles(signed_jobs.Jobs, "pw", true)) << bob->LastError;
  // The second job reads the copies from this folder, so they may be shredded only after
  // EncryptFiles has finished.
  EXPECT_TRUE(ShredSignatureCopies(signed_jobs, 1));
  EXPECT_FALSE(fs::exists(folder)) << "the copies are shredded with their folder";
  EXPECT_EQ(Slurp(doc + ".twx"), earlier);
  AnswerPasswords(*bob, "pw");
  std::vector<std::string> entries;
  std::string zip_path;
  ASSERT_TRUE(set->DecryptFile(archive, entries, zip_path)) << bob->LastError;
  // The entries follow the order of the jobs, sources first and copies after. "a.doc.twx" appears
  // once although it was also selected as a source, since the signed copy replaced it.
  EXPECT_EQ(entries, (std::vector<std::string>{"a.doc", "sub/b.txt", "a.doc.twx", "sub/b.txt.twx"}));

  // The copy in the archive holds Alice's earlier block and Bob's new one, and both verify there.
  const std::string unpacked = out / "unpacked";
  fs::create_directories(unpacked);
  ASSERT_TRUE(set->ExtractZip({}, zip_path, true, true, unpacked)) << bob->LastError;
  TSignatureCheck check(*alice_set);
  // No picker is set here: a.doc was unpacked beside its ".twx" and is found by name.
  ASSERT_TRUE(check.Load(unpacked + "/a.doc.twx"));
  ASSERT_EQ(check.Signatures().size(), 2u);
  EXPECT_EQ(check.Signatures()[0].Signer, "Alice");
  EXPECT_EQ(check.Signatures()[1].Signer, "Bob");
  for (const TSignatureInfo& info : check.Signatures()) EXPECT_EQ(info.Status, ssValid) << info.Signer;
}

}  // namespace
}  // namespace tesser
