/*
 * Drives the archive code end to end: source files are packed into a temporary Zip, the Zip is
 * sealed by password or by recipient key behind a 15-byte marker, and decrypting returns a plain
 * Zip in the work folder with its entry names. Results are checked from outside with the unzip
 * tool and by unsealing the bytes directly. The engine that a file set is made from carries the
 * shared state: the prompt callback, LastError, ErrorCode and Progress. Many tests therefore look
 * at the engine and at both folders after a call, because a failure must leave no stray file
 * behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/ViewerPaths.h"
#include "desktop/tests/ArchiveBed.h"
#include "desktop/tests/OutsideTools.h"
#include "engine/QORSec.h"
#include "engine/TextForms.h"

namespace tesser {
namespace {

using testing::ArchiveBed;
using testing::FolderNames;
using testing::RunTool;
using testing::Slurp;
using testing::WriteText;

constexpr char kNoPrivateKey[] = "You do not have the required QOR Private Key to decrypt this message.";
// Names are relative to the source folder, and the comparisons with this list also fix their
// order.
const std::vector<std::string> kBothEntries = {"x/a.txt", "y/a.txt"};

class DesktopFileSetTest : public ArchiveBed {};

TEST_F(DesktopFileSetTest, PasswordArchiveIsTheSealedZipAndOpensOnlyWithItsPassword) {
  auto alice = Desktop("Alice");
  const std::string archive = out / "p.twf";
  // The non-ASCII letter shows that the same bytes of the password reach the hash when sealing and
  // when opening.
  const std::string password = "pässwort";
  auto set = FileSet(*alice, archive);
  ASSERT_TRUE(set->EncryptFiles({Job()}, password, true)) << alice->LastError;

  const std::string bytes = Slurp(archive);
  // Has to stop the test when it fails, since the copy below starts 15 bytes into the buffer and
  // would run past the end of a shorter one.
  ASSERT_GT(bytes.size(), 35u);
  EXPECT_EQ(bytes.substr(0, 15), "MULTANYPASSWORD");
  // The rest is the Zip sealed under SHA1Hex(password), R the first 20 bytes an engine in the same state
  // draws.
  const std::vector<std::uint8_t> rest(bytes.begin() + 15, bytes.end());
  TSecretKey opener;
  const std::vector<std::uint8_t> zip = opener.DecryptBuffer(rest, SHA1Hex(password));
  MemoryStream zip_stream(zip);
  EXPECT_EQ(ListZipEntries(zip_stream), kBothEntries);
  // A second engine of the same user, logged on but otherwise unused, repeats the state alice had
  // when she sealed. Sealing the same Zip with the first 20 bytes it draws must give the archive's
  // bytes exactly, so an extra random draw before sealing would break this check.
  auto twin = Desktop("Alice");
  ASSERT_TRUE(twin->EnsureLoggedOn());
  const auto fresh = twin->RandomBytes();
  const std::vector<std::uint8_t> r(fresh.begin(), fresh.begin() + 20);
  TSecretKey sealer;
  sealer.SetRandomBytes(r);
  EXPECT_EQ(sealer.EncryptBuffer(zip, SHA1Hex(password)), rest);
  EXPECT_TRUE(FolderNames(work.Path()).empty()) << "the temporary Zip archive is shredded";

  // The prompt names the archive; the right password gives the temporary Zip archive and its entries.
  AnswerPasswords(*alice, password);
  std::vector<std::string> entries;
  std::string zip_path;
  ASSERT_TRUE(set->DecryptFile(archive, entries, zip_path)) << alice->LastError;
  // Exactly one prompt: a correct answer is not asked for twice.
  EXPECT_EQ(asked, std::vector<std::string>{archive});
  EXPECT_EQ(entries, kBothEntries);
  // The plain Zip stays on disk after success and is left to the caller. It is still there during
  // the failing cases below.
  EXPECT_EQ(zip_path, work / "TWF1000.zip");
  EXPECT_EQ(RunTool("unzip -p '" + zip_path + "' y/a.txt").output, "second");

  // A wrong password, a cancel and no prompt at all each give False and leave no further file.
  struct Case {
    const char* name;
    std::string answer;
    bool cancel;
    bool prompt;
    std::string error;
  };
  // The cancel and no-prompt cases carry the right password, so only the cancel flag or the absent
  // callback can make them fail.
  for (const Case& c :
       {Case{"wrong", "Password", false, true,
             "The decrypted archive is not a Zip archive: the password or the archive is wrong."},
        Case{"cancel", password, true, true, "User Abort Decryption"},
        Case{"no prompt", password, false, false, "password required"}}) {
    if (c.prompt)
      AnswerPasswords(*alice, c.answer, c.cancel);
    else
      alice->OnPassword = nullptr;
    // Filled beforehand to prove that a failed call leaves both output arguments untouched and
    // does not clear them.
    entries = {"kept"};
    zip_path = "kept";
    EXPECT_FALSE(set->DecryptFile(archive, entries, zip_path)) << c.name;
    EXPECT_EQ(alice->LastError, c.error) << c.name;
    EXPECT_EQ(entries, std::vector<std::string>{"kept"}) << c.name;
    EXPECT_EQ(zip_path, "kept") << c.name;
    // Only the Zip of the successful call remains. With number 1000 taken, a leftover from a
    // failed attempt would show up as a second name.
    EXPECT_EQ(FolderNames(work.Path()), std::vector<std::string>{"TWF1000.zip"}) << c.name;
    EXPECT_EQ(alice->Progress.State, 0) << c.name;
    EXPECT_EQ(alice->Progress.CloseRequest, 1) << c.name;
  }
}

TEST_F(DesktopFileSetTest, KeyArchiveOpensOnlyWithTheRecipientsPrivateKey) {
  const testing::TestKeyPair& alices_pair = testing::StrongPair(0);
  // The key id takes the place of the word PASSWORD: 7 letters of MULTANY plus 8 characters make
  // the same 15-byte header in both kinds of archive.
  ASSERT_EQ(alices_pair.KeyId.size(), 8u);
  auto alice = Desktop("Alice");
  AddOwnPair(*alice, alices_pair, "alice@x.test");
  auto bob = Desktop("Bob");
  AddOwnPair(*bob, testing::StrongPair(1), "bob@x.test");
  AddRecipient(*bob, alices_pair, "alice@x.test");
  auto carol = Desktop("Carol");

  const std::string archive = out / "k.twf";
  const std::string power_table = folder / ("PowerTables/" + alices_pair.KeyId + ".PTL");
  // Checked before encrypting so that the check afterwards proves the table file was made by using
  // the key for the first time, and not by setting up the users.
  EXPECT_FALSE(std::filesystem::exists(power_table));
  ASSERT_TRUE(FileSet(*bob, archive)->EncryptFiles({Job()}, DisplayLine(alices_pair, "alice@x.test"), false))
      << bob->LastError;
  EXPECT_EQ(Slurp(archive).substr(0, 15), "MULTANY" + alices_pair.KeyId);
  EXPECT_TRUE(std::filesystem::exists(power_table));

  std::vector<std::string> entries;
  std::string zip_path;
  // Decrypting needs no output file, so the set starts without one. OutputFile must be assigned
  // before the same set can encrypt, as happens further down.
  auto alices = FileSet(*alice, "");
  ASSERT_TRUE(alices->DecryptFile(archive, entries, zip_path)) << alice->LastError;
  EXPECT_EQ(entries, kBothEntries);
  EXPECT_EQ(RunTool("unzip -p '" + zip_path + "' x/a.txt").output, std::string(3000, 'x') + " first");

  // Carol has neither a private key nor the recipient entry. Her attempt must fail without adding
  // a file beside the Zip that Alice's call left.
  EXPECT_FALSE(FileSet(*carol, "")->DecryptFile(archive, entries, zip_path));
  EXPECT_EQ(carol->LastError, kNoPrivateKey);
  EXPECT_EQ(FolderNames(work.Path()), std::vector<std::string>{"TWF1000.zip"});

  // Her own key is not among her recipients; she encrypts to herself all the same.
  const std::string own = out / "own.twf";
  alices->OutputFile = own;
  ASSERT_TRUE(alices->EncryptFiles({Job()}, DisplayLine(alices_pair, "alice@x.test"), false))
      << alice->LastError;
  ASSERT_TRUE(alices->DecryptFile(own, entries, zip_path)) << alice->LastError;
  // The number rises to 1001 because the Zip from the first decryption has not been removed.
  EXPECT_EQ(zip_path, work / "TWF1001.zip");
  EXPECT_EQ(entries, kBothEntries);
}

TEST_F(DesktopFileSetTest, ZipHoldsEachFileOnceUnderItsRelativePathDeflatedOnlyWhenCompressing) {
  auto alice = Desktop("Alice");
  AnswerPasswords(*alice, "pw");
  struct Case {
    int comp_type;
    const char* method;
  };
  // Type 0 deflates and type 1 stores; the strings are the method names that unzip prints in its
  // verbose listing.
  for (const Case& c : {Case{0, "Defl:N"}, Case{1, "Stored"}}) {
    SetCompType(*alice, c.comp_type);
    const std::string archive = out / ("m" + std::to_string(c.comp_type) + ".twf");
    TEncryptJob job = Job();
    job.Files.push_back(job.Files[0]);  // selected twice, stored once
    ASSERT_TRUE(FileSet(*alice, archive)->EncryptFiles({job}, "pw", true)) << alice->LastError;
    std::vector<std::string> entries;
    std::string zip_path;
    ASSERT_TRUE(FileSet(*alice, "")->DecryptFile(archive, entries, zip_path)) << alice->LastError;
    EXPECT_EQ(entries, kBothEntries);
    // Asks the outside tool as well, because the entries returned by the call could hide a second
    // copy that is really in the Zip.
    EXPECT_EQ(RunTool("unzip -Z1 '" + zip_path + "'").output, "x/a.txt\ny/a.txt\n");
    // Makes unzip read each entry and compare its checksum; status 0 means that all of them
    // agreed.
    const testing::ToolResult test = RunTool("unzip -t '" + zip_path + "'");
    EXPECT_EQ(test.status, 0) << test.output;
    const std::string verbose = RunTool("unzip -v '" + zip_path + "'").output;
    // One entry with the expected method is enough for this search, so it does not prove the
    // method of both.
    EXPECT_NE(verbose.find(c.method), std::string::npos) << verbose;
  }
}

TEST_F(DesktopFileSetTest, HeaderAndArgumentChecksLeaveTheirErrorCodes) {
  auto alice = Desktop("Alice");
  auto set = FileSet(*alice, out / "t.twf");
  WriteText(out / "short", "MULTANYPASSWOR");
  WriteText(out / "sixteen", "MULTANYPASSWORDx");
  WriteText(out / "other", "ZIPPANYPASSWORDxxxx");
  struct Case {
    const char* name;
    std::string path;
    std::int32_t code;
  };
  // A False result does not imply a nonzero code: the sixteen-byte file ends with 0, and its
  // reason stands only in LastError. A foreign marker gives 9 and a missing file gives 1.
  for (const Case& c : {Case{"15 bytes", out / "short", 0}, Case{"16 bytes", out / "sixteen", 0},
                        Case{"other marker", out / "other", 9}, Case{"missing", out / "missing", 1}}) {
    // A value that none of the cases expects, so that an expected 0 shows the call reset the code
    // and did not merely leave it alone.
    alice->ErrorCode = 77;
    std::vector<std::string> entries;
    std::string zip_path;
    EXPECT_FALSE(set->DecryptFile(c.path, entries, zip_path)) << c.name;
    EXPECT_EQ(alice->ErrorCode, c.code) << c.name;
  }
  // The 16-byte file got past the header to the password branch.
  std::vector<std::string> entries;
  std::string zip_path;
  set->DecryptFile(out / "sixteen", entries, zip_path);
  EXPECT_EQ(alice->LastError, "password required");

  // This pair is never placed in a key table, so its display line is well formed but leads to no
  // key.
  const std::string display = DisplayLine(testing::StrongPair(2), "nobody@x.test");
  struct EncryptCase {
    const char* name;
    std::vector<TEncryptJob> jobs;
    std::string output;
    std::string key;
    std::int32_t code;
  };
  // A case without a key runs by password: the key's emptiness picks both the text passed and the
  // password flag. The codes separate missing arguments (1), an output that cannot be created (5)
  // and an unknown key (8).
  for (const EncryptCase& c :
       {EncryptCase{"no jobs", {}, out / "t.twf", "", 1}, EncryptCase{"no output", {Job()}, "", "", 1},
        EncryptCase{"missing folder", {Job()}, out / "none/t.twf", "", 5},
        EncryptCase{"key in no table", {Job()}, out / "t.twf", display, 8}}) {
    set->OutputFile = c.output;
    EXPECT_FALSE(set->EncryptFiles(c.jobs, c.key.empty() ? "pw" : c.key, c.key.empty())) << c.name;
    EXPECT_EQ(alice->ErrorCode, c.code) << c.name;
    // The close request is raised even when the arguments are refused before any work starts, so a
    // progress window is not left open.
    EXPECT_EQ(alice->Progress.CloseRequest, 1) << c.name;
  }
  // No t.twf may appear: the listing holds just the three input files.
  EXPECT_TRUE(FolderNames(out.Path()) == (std::vector<std::string>{"other", "short", "sixteen"}));
  EXPECT_TRUE(FolderNames(work.Path()).empty());
}

TEST_F(DesktopFileSetTest, TemporaryArchiveTakesTheFirstFreeNumberPrivately) {
  auto alice = Desktop("Alice");
  AnswerPasswords(*alice, "pw");
  const std::string archive = out / "p.twf";
  auto set = FileSet(*alice, archive);
  ASSERT_TRUE(set->EncryptFiles({Job()}, "pw", true)) << alice->LastError;
  // Both names are occupied only after encrypting, so the decrypting call alone has to step over
  // them: 1000 and 1001 are taken, 1002 is free.
  WriteText(work / "TWF1000.zip", "taken");
  WriteText(work / "TWF1001.zip", "taken too");
  std::vector<std::string> entries;
  std::string zip_path;
  ASSERT_TRUE(set->DecryptFile(archive, entries, zip_path)) << alice->LastError;
  EXPECT_EQ(zip_path, work / "TWF1002.zip");
  struct stat st {};
  ASSERT_EQ(::stat(zip_path.c_str(), &st), 0);
  // The Zip is plaintext, so nobody but its owner may read it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Slurp(work / "TWF1000.zip"), "taken");
  EXPECT_EQ(Slurp(work / "TWF1001.zip"), "taken too");
}

TEST_F(DesktopFileSetTest, AFailedArchiveLeavesTheTargetAndTheSourcesAsTheyWere) {
  const testing::TestKeyPair& damaged = testing::StrongPair(1);
  auto alice = Desktop("Alice");
  // The record is found by its id, but its contents cannot serve as a public key. The failure
  // therefore comes while the key is in use, with code -1, and not from the lookup, which gives 8.
  PlaceKey(alice->RecipientsFile, QORRecord(damaged, "damaged@x.test"), alice->DatabaseSecret(),
           testing::AsBytes("not a public key at all"));
  const std::string archive = out / "a.twf";
  auto set = FileSet(*alice, archive);
  ASSERT_TRUE(set->EncryptFiles({Job()}, "pw", true)) << alice->LastError;
  // A good archive already stands at the target; each failing case must leave these bytes as they
  // are.
  const std::string before = Slurp(archive);

  // Opening a FIFO for reading normally waits for a writer. Since there is none, code that did not
  // refuse it could hang here instead of failing.
  ASSERT_EQ(::mkfifo((src / "fifo").c_str(), 0600), 0);
  // The base is the x folder but the second file lies in y, so it has no relative name below the
  // base.
  const TEncryptJob outside{(src / "x"), {src / "x/a.txt", src / "y/a.txt"}, {}};
  struct Case {
    const char* name;
    std::vector<TEncryptJob> jobs;
    std::string key;  // empty: by password
    std::int32_t code;
    std::string error;  // a part of LastError
  };
  // In the fifo and gone cases a good file comes first, so the failure may strike when an archive
  // has already been started. The duplicate case uses two bases: x/a.txt below x and y/a.txt below
  // y both become the entry a.txt. That is an error, unlike one file selected twice, which is
  // stored once.
  for (const Case& c : {
           Case{"itself", {{out.Path().string(), {archive}, {}}}, "", 5, "one of the files"},
           Case{"fifo", {{src.Path().string(), {src / "x/a.txt", src / "fifo"}, {}}}, "", -1, "fifo"},
           Case{"gone", {{src.Path().string(), {src / "x/a.txt", src / "gone.txt"}, {}}}, "", -1, "gone.txt"},
           Case{"outside", {outside}, "", -1, "y/a.txt"},
           Case{"duplicate",
                {{src / "x", {src / "x/a.txt"}, {}}, {src / "y", {src / "y/a.txt"}, {}}},
                "",
                -1,
                "a.txt"},
           Case{"damaged key", {Job()}, DisplayLine(damaged, "damaged@x.test"), -1, ""},
       }) {
    EXPECT_FALSE(set->EncryptFiles(c.jobs, c.key.empty() ? "pw" : c.key, c.key.empty())) << c.name;
    EXPECT_EQ(alice->ErrorCode, c.code) << c.name;
    EXPECT_NE(alice->LastError.find(c.error), std::string::npos) << c.name << ": " << alice->LastError;
    EXPECT_EQ(Slurp(archive), before) << c.name;
    // Also rules out a half-written file left next to the target.
    EXPECT_EQ(FolderNames(out.Path()), std::vector<std::string>{"a.twf"}) << c.name;
    EXPECT_TRUE(FolderNames(work.Path()).empty()) << c.name;
    EXPECT_EQ(alice->Progress.State, 0) << c.name;
    EXPECT_EQ(alice->Progress.CloseRequest, 1) << c.name;
  }
  EXPECT_EQ(Slurp(src / "y/a.txt"), "second");

  // The job of files from two unrelated folders has the common root as its base and keeps both.
  WriteText(src / "a/b/f1", "one");
  WriteText(src / "c/f2", "two");
  const TFileList list = ExpandFileList({src / "a/b/f1", src / "c/f2"});
  // The same set and the same target work again after the failures, so no error state may stick to
  // either.
  ASSERT_TRUE(set->EncryptFiles({{list.BaseFolder, list.Files, {}}}, "pw", true)) << alice->LastError;
  AnswerPasswords(*alice, "pw");
  std::vector<std::string> entries;
  std::string zip_path;
  ASSERT_TRUE(set->DecryptFile(archive, entries, zip_path)) << alice->LastError;
  EXPECT_EQ(entries, (std::vector<std::string>{"a/b/f1", "c/f2"}));
}

TEST_F(DesktopFileSetTest, ProgressReportsEachStepAndEndsIdleWithTheCloseRequest) {
  const testing::TestKeyPair& pair = testing::StrongPair(0);
  auto alice = Desktop("Alice");
  AddOwnPair(*alice, pair, "alice@x.test");
  alice->ShowProgress = true;
  std::vector<std::string> seen;
  alice->OnProgress = [&seen](TTesserCrypto& engine) {
    const TProgressUpdate& p = engine.Progress;
    // Encryption text wins when both flags are set. When neither is set the line stays empty and
    // is not recorded, so the final idle report does not appear in the list.
    std::string line = p.Encrypting ? p.EncryptionText : p.Compressing ? p.CompressionText : "";
    // The percentage is added only for this step, to keep its reports apart: without it the 50 and
    // 100 reports would have equal text and merge into one.
    if (p.Encrypting && line.starts_with("Encrypting File"))
      line += " " + std::to_string(p.EncryptionPercent);
    // Equal neighbours are merged, so the test fixes the order of the steps and not how often the
    // callback runs.
    if (!line.empty() && (seen.empty() || seen.back() != line)) seen.push_back(line);
  };
  const std::string archive = out / "p.twf";
  SetCompType(*alice, 0);
  ASSERT_TRUE(FileSet(*alice, archive)->EncryptFiles({Job()}, "pw", true));
  EXPECT_EQ(seen, (std::vector<std::string>{"Preparing selected files ...", "Compression Enabled",
                                            "Compressing file x/a.txt ...", "Compressing file y/a.txt ...",
                                            "Encrypting File " + archive + " ... 50",
                                            "Encrypting File " + archive + " ... 100"}));
  EXPECT_EQ(alice->Progress.State, 0);
  EXPECT_EQ(alice->Progress.CloseRequest, 1);

  seen.clear();
  SetCompType(*alice, 1);
  const std::string display = DisplayLine(pair, "alice@x.test");
  ASSERT_TRUE(FileSet(*alice, archive)->EncryptFiles({Job()}, display, false)) << alice->LastError;
  // Guards the slice and the index below, which need five lines to exist.
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
            (std::vector<std::string>{"Preparing selected files ...", "Compression Not Enabled",
                                      "Compressing file x/a.txt ...", "Compressing file y/a.txt ..."}));
  // Only the beginning is compared for a key archive, because the text continues with a percentage
  // whose steps this test does not fix.
  EXPECT_TRUE(seen[4].starts_with("Encrypting File " + archive + " for " + display + " ...")) << seen[4];
  EXPECT_EQ(alice->Progress.State, 0);
  EXPECT_EQ(alice->Progress.CloseRequest, 1);

  seen.clear();
  AnswerPasswords(*alice, "pw");
  std::vector<std::string> entries;
  std::string zip_path;
  // The second run wrote to the same name, so this opens the key archive with Alice's own private
  // key.
  EXPECT_TRUE(FileSet(*alice, "")->DecryptFile(archive, entries, zip_path)) << alice->LastError;
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen[0].starts_with("Decrypting file " + archive + " ...")) << seen[0];
  EXPECT_EQ(alice->Progress.State, 0);
  EXPECT_EQ(alice->Progress.CloseRequest, 1);
}

TEST_F(DesktopFileSetTest, PlainZipArchiveReplacesItsTargetOnlyWhenWhole) {
  auto alice = Desktop("Alice");
  auto set = FileSet(*alice, "");
  const std::string zip = out / "plain.zip";
  WriteText(zip, "old");
  // The base folder ends in a slash here, and the entry names still come out without a leading
  // one.
  ASSERT_TRUE(set->ZipFiles(zip, Job().Files, false, src.Path().string() + "/")) << alice->LastError;
  EXPECT_EQ(RunTool("unzip -Z1 '" + zip + "'").output, "x/a.txt\ny/a.txt\n");
  // The new Zip has replaced the old text and now serves as the content that two failing calls
  // must preserve.
  const std::string whole = Slurp(zip);

  ASSERT_EQ(::mkfifo((src / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(set->ZipFiles(zip, {src / "x/a.txt", src / "fifo"}, false, src.Path().string()));
  EXPECT_NE(alice->LastError.find("fifo"), std::string::npos) << alice->LastError;
  // A file in x is not below the base y, so the call is refused as it is for encrypted archives.
  EXPECT_FALSE(set->ZipFiles(zip, {src / "x/a.txt"}, false, src / "y"));
  EXPECT_EQ(Slurp(zip), whole);
  EXPECT_EQ(FolderNames(out.Path()), std::vector<std::string>{"plain.zip"});
  EXPECT_EQ(alice->Progress.CloseRequest, 1);
}

TEST_F(DesktopFileSetTest, KeyListsCountFTPRecordsOnlyAsTheirOwnType) {
  auto alice = Desktop("Alice");
  AddOwnPair(*alice, testing::StrongPair(0), "alice@x.test");
  AddRecipient(*alice, testing::StrongPair(1), "bob@x.test");
  // Listing relies on the records and not on the key material, so three arbitrary bytes are
  // enough.
  const std::vector<std::uint8_t> block = {1, 2, 3};
  const TKeyRecord ftp = NewRecord("ftp00001", "FTP", "ftp.x.test", "", 0);
  const TKeyRecord smm = NewRecord("smm00001", "SMM", "smm", "", 0);
  PlaceKey(alice->RecipientsFile, ftp, alice->DatabaseSecret(), block);
  PlaceKey(alice->RecipientsFile, smm, alice->DatabaseSecret(), block);
  // Builds the expected lines from the records with the display-name function, so the test does
  // not depend on the layout of a line.
  const auto line = [](const TKeyRecord& r) { return MakeDisplayName(r.OwnerName, r.KeyId, r.GroupName); };
  const std::string bob = line(QORRecord(testing::StrongPair(1), "bob@x.test"));
  const std::string own = line(QORRecord(testing::StrongPair(0), "alice@x.test"));
  auto set = FileSet(*alice, "");
  struct Case {
    int mask;
    int which;
    std::vector<std::string> lines;
  };
  // The first number selects the type: 1 for the QOR keys, 8 for SMM, 16 for FTP. The second is a
  // pair of bits, 1 for own keys and 2 for recipients, so 3 gives both with recipients first and 0
  // gives none.
  for (const Case& c : {Case{1, 3, {bob, own}}, Case{1, 2, {bob}}, Case{1, 1, {own}}, Case{1, 0, {}},
                        Case{8, 3, {line(smm)}}, Case{16, 3, {line(ftp)}}}) {
    // The old line must disappear in each case. With no table selected the call still returns True
    // and leaves an empty list.
    std::vector<std::string> list = {"old"};
    EXPECT_TRUE(set->ListKeysByType(c.mask, list, c.which));
    EXPECT_EQ(list, c.lines) << c.mask << " " << c.which;
  }
  EXPECT_TRUE(set->KeyExists(testing::StrongPair(1).KeyId));
  EXPECT_FALSE(set->KeyExists(testing::StrongPair(0).KeyId));  // own keys are not recipients

  // An archive of the older kind opens but cannot be listed: False, and its plaintext is gone.
  TSecretKey seal;
  const std::vector<std::uint8_t> r(20, 7);
  seal.SetRandomBytes(r);
  const std::vector<std::uint8_t> plain(100, 'p');
  const std::vector<std::uint8_t> sealed = seal.EncryptBuffer(plain, SHA1Hex("pw"));
  // The marker has the usual shape, 7 letters and then PASSWORD, but other letters at the front.
  // The password is right, so the refusal comes from the kind of archive.
  WriteText(out / "old.twf", "FILETXTPASSWORD" + std::string(sealed.begin(), sealed.end()));
  AnswerPasswords(*alice, "pw");
  std::vector<std::string> entries;
  std::string zip_path;
  EXPECT_FALSE(set->DecryptFile(out / "old.twf", entries, zip_path));
  EXPECT_EQ(alice->ErrorCode, -1);
  EXPECT_NE(alice->LastError.find("older version"), std::string::npos) << alice->LastError;
  EXPECT_TRUE(FolderNames(work.Path()).empty());
  // The caller never learns a path, because the decrypted file is already gone when the call
  // returns.
  EXPECT_TRUE(zip_path.empty());
}

}  // namespace
}  // namespace tesser
