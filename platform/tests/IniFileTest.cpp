/*
 * Pins down how IniFile reads, edits and replaces a settings file on disk. The fixture binds one
 * IniFile to a path in its own temporary folder; Put writes raw bytes behind that object's back
 * and Get reads them back, so expectations can cover exact file contents as well as what the class
 * reports. Several tests call Put again while the same IniFile lives on, so its calls must reflect
 * the file as it is at that moment. The first tests deal with parsing and line edits, the later
 * ones with permission bits, leftover copies, links, pipes and folders that cannot be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/ScopedUmask.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

class IniFileTest : public ::testing::Test {
 protected:
  // Binary mode keeps "\r\n" and NUL bytes as given, and trunc drops what an earlier Put left. The
  // stream closes on return, so the bytes are in place before the next call on ini_.
  void Put(const std::string& text) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // A file that cannot be opened comes back as an empty string, so tests that care whether the
  // file exists ask the file system instead.
  std::string Get() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Declaration order matters: path_ is built from dir_, and ini_ from path_. Destruction runs the
  // other way, so the folder outlives the object that works in it.
  testing::TempDir dir_;
  std::string path_ = dir_ / "WS.INI";
  IniFile ini_{path_};
};

TEST_F(IniFileTest, ReadStringFollowsProfileRules) {
  Put("; the users\n"
      "[USERS]\n"
      "  Administrator = abc  \n"
      "a=b=c\n"
      "Quoted=\"x\"\n"
      "Single='x'\n"
      "Open=\"x\n"
      "Mixed=\"x'\n"
      "Inner=\"a\" and \"b\"\n"
      "TwoLines=\"A\",\"B\"\n"
      "OneLine=\"A\",\n"
      "Empty=\n"
      "administrator=second line\n"
      "no equals sign here\n"
      "[Users]\n"
      "Late=in the second section\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // The quote rows turn on the first and last character only: "A","B" starts and ends with a quote
  // and loses just that outer pair, giving A","B, while "A", ends in a comma and stays whole.
  const Case cases[] = {
      {"Users", "administrator", "abc"},    // names ignore case and are trimmed; the first key wins
      {" users ", "ADMINISTRATOR", "abc"},  //
      {"USERS", "a", "b=c"},                // the first "=" splits
      {"Users", "Quoted", "x"},             // one enclosing pair of quotes goes
      {"Users", "Single", "x"},
      {"Users", "Open", "\"x"},  // an unclosed quote stays
      {"Users", "Mixed", "\"x'"},
      {"Users", "Inner", "a\" and \"b"},
      {"Users", "TwoLines", "A\",\"B"},  // a policy's warning text keeps its inner quotes
      {"Users", "OneLine", "\"A\","},
      {"Users", "Empty", ""},
      {"Users", "Late", "default"},  // the first section of a name wins
      {"Users", "no equals sign here", "default"},
      {"Nowhere", "a", "default"},
  };
  // The fallback is a word that no line holds, so an empty value ("Empty") can be told from a key
  // that was not found.
  for (const Case& c : cases) EXPECT_EQ(ini_.ReadString(c.section, c.key, "default"), c.expected) << c.key;
}

TEST_F(IniFileTest, ReadIntegerAndReadBool) {
  Put("[S]\nDec=12\nJunk=12abc\nHex=0x1F\nDollar=$ff\nNeg=-7\nQuoted=\"42\"\nBig=2147483648\nAllOnes=$"
      "FFFFFFFF\n"
      "Zero=0\nOne=1\nSeven=7\nWord=True\nBlank=\n");
  struct Case {
    const char* key;
    std::int32_t expected;
  };
  // -99 stands for "not parsed", as no line holds it. Big is 2147483648, one more than a 32-bit
  // signed integer can hold, so the default comes back; $FFFFFFFF fits in 32 bits and is read as
  // the bit pattern of -1.
  const Case integers[] = {{"Dec", 12},   {"Junk", -99},  {"Hex", 31},     {"Dollar", 255},
                           {"Neg", -7},   {"Quoted", 42}, {"Big", -99},    {"AllOnes", -1},
                           {"Word", -99}, {"Blank", -99}, {"Missing", -99}};
  for (const Case& c : integers) EXPECT_EQ(ini_.ReadInteger("S", c.key, -99), c.expected) << c.key;

  // For the numeric keys the default is the opposite of the expected result, so a pass cannot come
  // from the default. Any number but zero counts as true, as Seven shows.
  EXPECT_FALSE(ini_.ReadBool("S", "Zero", true));
  EXPECT_TRUE(ini_.ReadBool("S", "One", false));
  EXPECT_TRUE(ini_.ReadBool("S", "Seven", false));
  EXPECT_TRUE(ini_.ReadBool("S", "Word", true));  // not a number: the default
  EXPECT_FALSE(ini_.ReadBool("S", "Word", false));
  EXPECT_TRUE(ini_.ReadBool("S", "Missing", true));
}

TEST_F(IniFileTest, ListingsKeepFileOrder) {
  // Y repeats y and [a] repeats [A] in another case, so the listings must drop the second of each:
  // the first spelling is the one reported.
  Put("[b]\nz=1\ny=\"2\"\nx=3\nY=dup\n[A]\n[c]\nk=v\n[a]\nq=1\n");
  EXPECT_EQ(ini_.ReadSections(), (Strings{"b", "A", "c"}));
  EXPECT_EQ(ini_.ReadSection("B"), (Strings{"z", "y", "x"}));
  // Values are listed as ReadString would give them: y="2" appears as y=2.
  EXPECT_EQ(ini_.ReadSectionValues("b"), (Strings{"z=1", "y=2", "x=3"}));
  EXPECT_EQ(ini_.ReadSection("a"), Strings{});  // the first [a] is empty
  // A section without keys does not count as existing, although ReadSections lists it. The lookup
  // stops at the empty [A] and does not go on to the q=1 of the later [a].
  EXPECT_FALSE(ini_.SectionExists("a"));
  EXPECT_TRUE(ini_.SectionExists("C"));
  EXPECT_FALSE(ini_.SectionExists("d"));
  EXPECT_TRUE(ini_.ValueExists("b", "X"));
  EXPECT_FALSE(ini_.ValueExists("b", "w"));
}

TEST_F(IniFileTest, MissingFileReadsAsDefaultsAndIsNotCreated) {
  EXPECT_EQ(ini_.ReadString("S", "k", "d"), "d");
  EXPECT_EQ(ini_.ReadInteger("S", "k", 5), 5);
  EXPECT_TRUE(ini_.ReadSections().empty());
  EXPECT_FALSE(ini_.SectionExists("S"));
  // Deleting from a file that does not exist has nothing to remove and must not leave an empty
  // file behind.
  ini_.DeleteKey("S", "k");
  ini_.EraseSection("S");
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniFileTest, WritesKeepCommentsOrderAndLineEndings) {
  const std::string crlf =
      "; settings\r\n"
      "[WorkStation]\r\n"
      "SHARE=0\r\n"
      "; the default user\r\n"
      "DefaultUser=Administrator\r\n"
      "\r\n"
      "; ports\r\n"
      "[OUTMAPSERVER]\r\n"
      "127.0.2.1=mail.example.com\r\n";
  Put(crlf);
  // The lower-case names must find the existing lines. If case mattered here, a second section or
  // key would be added, which reads would then ignore.
  ini_.WriteBool("workstation", "share", true);
  ini_.WriteString("WorkStation", "MSGFOLDER", "Messages\\");
  ini_.WriteInteger("DESKTOP", "TIMEOUT", 10);
  EXPECT_EQ(Get(),
            "; settings\r\n"
            "[WorkStation]\r\n"
            "SHARE=1\r\n"  // stays on its line, in the file's spelling
            "; the default user\r\n"
            "DefaultUser=Administrator\r\n"
            "MSGFOLDER=Messages\\\r\n"  // after the section's last key
            "\r\n"
            "; ports\r\n"
            "[OUTMAPSERVER]\r\n"
            "127.0.2.1=mail.example.com\r\n"
            "[DESKTOP]\r\n"  // a new section goes at the end
            "TIMEOUT=10\r\n");

  // The same kind of insertion in a file with bare "\n" takes that ending. The value is stored
  // trimmed, which is also how a read would return it.
  Put("[S]\nk=1\n");
  ini_.WriteString("S", "j", " spaced ");
  EXPECT_EQ(Get(), "[S]\nk=1\nj=spaced\n");
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
  Put("[A]\nk=1\n; about j\nj=2\nK=3\n[B]\nx=1\n[a]\nk=4\n");
  ini_.DeleteKey("a", "K");  // every line of the key, so no second one surfaces
  // Both k=1 and K=3 go, as K=3 would otherwise become the value of k. The k=4 under the second
  // [a] may stay, because reads look only at the first section of a name.
  EXPECT_EQ(Get(), "[A]\n; about j\nj=2\n[B]\nx=1\n[a]\nk=4\n");
  EXPECT_FALSE(ini_.ValueExists("A", "k"));

  ini_.EraseSection("A");  // every section of the name
  EXPECT_EQ(Get(), "[B]\nx=1\n");
  EXPECT_EQ(ini_.ReadSections(), Strings{"B"});
  ini_.DeleteKey("B", "missing");
  EXPECT_EQ(Get(), "[B]\nx=1\n");
}

TEST_F(IniFileTest, RefusedWritesChangeNothing) {
  const std::string before = "[USERS]\nAdministrator=verifier\n";
  Put(before);
  struct Case {
    // Strings rather than char pointers, so that a value can carry a NUL byte.
    std::string section, key, value;
  };
  // Written as they stand, these would read back as something else: the key "k=v" would split at
  // its first "=" into k and "v=1", "[X]" would pass for a section header, and ";k" for a comment.
  const Case cases[] = {
      {"USERS", "eve", "x\n[USERS]\nAdministrator=mine"},  // would inject a key
      {"USERS", "eve", "x\rAdministrator=mine"},
      {"USERS", "eve\nAdministrator", "mine"},
      {"USERS]\n[X", "eve", "1"},
      {"a]b", "k", "v"},
      {"S", "k=v", "1"},
      {"S", "[X]", "1"},
      {"S", ";k", "1"},
      {"S", "", "1"},
      {"", "k", "1"},
      {"S", "k", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(ini_.WriteString(c.section, c.key, c.value), EIniFileException) << c.section << "/" << c.key;
    EXPECT_EQ(Get(), before);
  }
}

TEST_F(IniFileTest, UnparseableOrOversizedFilesRaiseAndAreNeverReplaced) {
  // The length of 8 counts four bytes for "[S]\n", three for "k=1" and one for the NUL, which a
  // plain literal would cut off. The third text is over the cap whatever its value, since the
  // filler alone is that long.
  const std::string bad[] = {
      std::string("[S]\nk=1\0\n", 8),
      "[S]\nk=1\n[Unclosed\nj=2\n",
      "[S]\nk=" + std::string(kSettingsFileCap, 'x') + "\n",
  };
  for (const std::string& text : bad) {
    Put(text);
    EXPECT_THROW(ini_.ReadString("S", "k", ""), EIniFileException);
    // The message has to be inspected, so this is no EXPECT_THROW. ADD_FAILURE lets the test go on
    // to compare the file's contents.
    try {
      ini_.WriteString("S", "k", "2");
      ADD_FAILURE() << "write accepted";
    } catch (const EIniFileException& e) {
      EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
    }
    EXPECT_EQ(Get(), text);
  }
}

TEST_F(IniFileTest, WriteKeepsTheFileModeAndLeavesNoTempFiles) {
  Put("[S]\nk=1\n");
  // 0640 differs from the 0600 that a new file gets, so the check below shows that the mode was
  // carried over and not merely set afresh.
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  ini_.WriteString("S", "k", "2");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The only entry allowed is WS.INI itself; a temporary copy left behind would make it two.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.Path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// Settings files hold password verifiers and passwords: a new one is the user's alone whatever the
// umask, and a rewrite takes away what others could read of an old one.
TEST_F(IniFileTest, NewFilesAreTheUsersAloneAndRewritesShutOthersOut) {
  testing::ScopedUmask loose(022);
  ini_.WriteString("S", "k", "1");
  EXPECT_EQ(testing::ModeOf(path_.c_str()), 0600u);

  // Owner and group bits stay and the last digit is cleared: 0666 becomes 0660, and 0604 becomes
  // 0600.
  const struct {
    unsigned before, after;
  } rewrites[] = {{0644, 0640}, {0666, 0660}, {0600, 0600}, {0604, 0600}};
  for (const auto& r : rewrites) {
    ASSERT_EQ(::chmod(path_.c_str(), r.before), 0);
    ini_.WriteString("S", "k", std::to_string(r.before));
    EXPECT_EQ(testing::ModeOf(path_.c_str()), r.after) << std::oct << r.before;
  }
  // The value is the mode in decimal, so the last round left "388" (6 * 64 + 4): tightening the
  // mode does not cost the new contents.
  EXPECT_EQ(ini_.ReadString("S", "k", ""), std::to_string(0604));
}

// Copies that killed writers left are removed by the next write; others' files are not touched.
TEST_F(IniFileTest, AWriteRemovesCopiesThatDeadWritersLeft) {
  Put("[S]\nk=1\n");
  // A leftover is a dot, the file's name, another dot and exactly six letters or digits. The kept
  // names each miss one part: wrong length, a hyphen among the six, another file's name, or no
  // leading dot.
  const Strings dead = {".WS.INI.a1B2c3", ".WS.INI.XXXXXX"};
  const Strings kept = {".WS.INI.toolong7", ".WS.INI.ab", ".WS.INI.ab-cde", ".OTHER.INI.a1B2c3",
                        "WS.INI.a1B2c3"};
  for (const auto& name : dead) std::ofstream(dir_ / name) << "[S]\nold=1\n";
  for (const auto& name : kept) std::ofstream(dir_ / name) << "x";
  ini_.WriteString("S", "k", "2");
  for (const auto& name : dead) EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
  EXPECT_EQ(Get(), "[S]\nk=2\n");
}

TEST_F(IniFileTest, WritesGoThroughALinkAndALinkToNothingRaises) {
  Put("[S]\nk=1\n");
  const std::filesystem::path link = dir_ / "link.ini";
  std::filesystem::create_symlink(path_, link);
  IniFile(link).WriteString("S", "k", "2");
  // Putting a new file in place of the link itself would fail here and leave the target with k=1.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Get(), "[S]\nk=2\n");

  // A read takes a link without a target for a missing file, but a write raises instead of
  // creating the target, and its message names the link.
  const std::filesystem::path dangling = dir_ / "dangling.ini";
  std::filesystem::create_symlink(dir_ / "gone.ini", dangling);
  IniFile ini(dangling);
  EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
  try {
    ini.WriteString("S", "k", "1");
    ADD_FAILURE() << "write accepted";
  } catch (const EIniFileException& e) {
    EXPECT_NE(std::string(e.what()).find(dangling.string()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gone.ini"));
}

TEST_F(IniFileTest, AFileThatIsNoRegularFileRaisesAtOnce) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);  // opening a pipe for reading waits for a writer
  EXPECT_THROW(ini_.ReadString("S", "k", ""), EIniFileException);
  EXPECT_THROW(ini_.WriteString("S", "k", "1"), EIniFileException);
  // The refused write must not have put a regular file in the pipe's place.
  EXPECT_TRUE(std::filesystem::is_fifo(path_));
}

TEST_F(IniFileTest, WriteIntoAMissingFolderRaisesNamingTheFile) {
  IniFile ini(dir_ / "no/such/folder/WS.INI");
  try {
    ini.WriteString("S", "k", "1");
    FAIL() << "write accepted";
  } catch (const EIniFileException& e) {
    EXPECT_NE(std::string(e.what()).find("no/such/folder/WS.INI"), std::string::npos) << e.what();
  }
}

TEST_F(IniFileTest, WriteIntoAReadOnlyFolderOrFileRaises) {
  // Root ignores permission bits, so the writes run as an unprivileged user.
  const std::filesystem::path folder = dir_.Path() / "ro";
  std::filesystem::create_directory(folder);
  Put("[S]\nk=1\n");
  std::filesystem::copy_file(path_, folder / "existing.ini");
  // The unprivileged user must be able to pass through both parent folders. Without this the
  // writes would fail for want of access to the path, not because of the modes set below.
  for (const auto& p : {dir_.Path().parent_path(), dir_.Path()})
    std::filesystem::permissions(p, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  // Only now, since the copy above still had to be created in the folder.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(::chmod((folder / "existing.ini").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);

  // Rights given up cannot be regained, so this happens in a child process. Failed gtest checks
  // there would not reach this process, so the child counts failures and hands the number back.
  testing::ChildProcess child([&] {
    testing::DropRootRights();
    int failures = 0;
    for (const std::string& file :
         {(folder / "new.ini").string(), (folder / "existing.ini").string(), path_}) {
      try {
        IniFile(file).WriteString("S", "k", "2");
        ++failures;
      } catch (const EIniFileException& e) {
        if (std::string(e.what()).find(file) == std::string::npos) ++failures;
      }
    }
    return failures;
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Get(), "[S]\nk=1\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "new.ini"));
  ::chmod(folder.c_str(), 0755);  // so that the folder can be cleaned up without root rights
}

}  // namespace
}  // namespace tesser
