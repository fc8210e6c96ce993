/*
 * Exercises the registry emulation from its public calls down to the text of its hive files. The
 * fixture points TESSERMAIL_REGISTRY at an empty temporary folder, so the Registry objects in a
 * test share state through HKCU.reg and HKLM.reg there, and tests can write through one object and
 * check through another or in the file itself. Other tests cover where the registry folder is
 * found, which names and paths are accepted, and how errors are reported. The last two drive
 * RegistryHive directly, parsing text and writing it back without touching a file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryHive.h"
#include "platform/StartFolders.h"
#include "platform/testing/AllocatedBytes.h"
#include "platform/testing/ScopedUmask.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

constexpr char kSuiteKey[] = "\\Software\\TesserMail\\Current Version";

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets its own registry folder, restored afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("TESSERMAIL_REGISTRY");
    // Copied before setenv runs, which may invalidate the pointer that getenv returned.
    saved_ = saved ? saved : "";
    ::setenv("TESSERMAIL_REGISTRY", root_.Path().c_str(), 1);
  }
  void TearDown() override { ::setenv("TESSERMAIL_REGISTRY", saved_.c_str(), 1); }

  std::filesystem::path Hive(const char* name) const { return root_.Path() / name; }

  testing::TempDir root_;
  std::string saved_;
};

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheHiveFile) {
  const Bytes binary = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  Bytes long_binary(60);
  // The cast keeps the low byte, so the pattern wraps: index 37 gives 259, stored as 3. Sixty
  // bytes also make a much longer hex value than the five-byte one above.
  for (std::size_t i = 0; i < long_binary.size(); ++i) long_binary[i] = static_cast<std::uint8_t>(i * 7);
  // The visible text is 23 characters with the embedded NUL, so a length of 24 also takes in the
  // literal's own terminator. The string therefore ends in a NUL, and the round trip has to keep
  // both that one and the one in the middle.
  const std::string control = std::string("line one\r\nline two\t\0end", 24);
  {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kSuiteKey, true));
    reg.WriteString("exePath", "/opt/tessermail/");
    reg.WriteString("", "the default value");
    reg.WriteString("Quotes", "say \"hi\" to C:\\TesserMail\\");
    reg.WriteString("Control", control);
    reg.WriteString("Empty", "");
    reg.WriteInteger("Port", 25);
    reg.WriteInteger("Negative", -2);
    reg.WriteBinaryData("Binary", binary);
    reg.WriteBinaryData("LongBinary", long_binary);
    reg.WriteBinaryData("NoBytes", {});
  }
  const std::string text = FileText(Hive("HKCU.reg"));
  EXPECT_TRUE(text.starts_with("REGEDIT4\n")) << text;
  // Integers are written as eight hex digits, so 25 becomes 00000019 and -2 becomes its two's
  // complement, fffffffe. Quotes and backslashes are escaped, while a string with control
  // characters is written as hex(1) bytes, since a quoted line could not hold its line breaks.
  for (const char* line :
       {"[HKEY_CURRENT_USER\\Software\\TesserMail\\Current Version]\n", "\"exePath\"=\"/opt/tessermail/\"\n",
        "@=\"the default value\"\n", "\"Quotes\"=\"say \\\"hi\\\" to C:\\\\TesserMail\\\\\"\n",
        "\"Port\"=dword:00000019\n", "\"Negative\"=dword:fffffffe\n", "\"Binary\"=hex:00,01,7f,80,ff\n",
        "\"Control\"=hex(1):"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  // Writing to one root does not create the hive file of another.
  EXPECT_FALSE(std::filesystem::exists(Hive("HKLM.reg")));

  Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kSuiteKey));
  EXPECT_EQ(reg.ReadString("exePath"), "/opt/tessermail/");
  EXPECT_EQ(reg.ReadString(""), "the default value");
  EXPECT_EQ(reg.ReadString("Quotes"), "say \"hi\" to C:\\TesserMail\\");
  EXPECT_EQ(reg.ReadString("Control"), control);
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.ReadInteger("Port"), 25);
  EXPECT_EQ(reg.ReadInteger("Negative"), -2);
  EXPECT_EQ(reg.ReadBinaryData("Binary"), binary);
  EXPECT_EQ(reg.ReadBinaryData("LongBinary"), long_binary);
  EXPECT_EQ(reg.ReadBinaryData("NoBytes"), Bytes{});
  EXPECT_EQ(reg.GetDataType("Port"), RegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataType("Control"), RegDataType::rdString);
  EXPECT_EQ(reg.GetDataType("Binary"), RegDataType::rdBinary);
  EXPECT_EQ(reg.GetDataType("Missing"), RegDataType::rdUnknown);
  // Names come back in the order they were first written, with the default value listed as an
  // empty name.
  EXPECT_EQ(reg.GetValueNames(), (Strings{"exePath", "", "Quotes", "Control", "Empty", "Port", "Negative",
                                          "Binary", "LongBinary", "NoBytes"}));
}

TEST_F(RegistryTest, HandWrittenHivesAreRead) {
  // Covers what a hand-edited file may contain: CRLF line ends, blank lines, a comment, a hex
  // value continued after a backslash, and a type that RegDataType has no name for.
  std::ofstream(Hive("HKLM.reg"), std::ios::binary)
      << "REGEDIT4\r\n\r\n; written by hand\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Exchange\\Client\\Extensions]\r\n"
         "\"Outlook Setup Extension\"=\"4.0;Outxxx.dll;7;000000000000000;;;\"\r\n"
         "\"Wrapped\"=hex:01,02,\\\r\n  03,04\r\n"
         "\"Expand\"=hex(2):25,00\r\n";
  Registry reg(RootKey::HKEY_LOCAL_MACHINE);
  // The path has no leading backslash but a trailing one. With no key open it starts at the root,
  // and the trailing separator is ignored.
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Exchange\\Client\\Extensions\\"));
  EXPECT_EQ(reg.ReadString("outlook setup extension"), "4.0;Outxxx.dll;7;000000000000000;;;");
  EXPECT_EQ(reg.ReadBinaryData("Wrapped"), (Bytes{1, 2, 3, 4}));
  // A value of an unnamed type reports rdUnknown. Its raw bytes can still be read as binary data,
  // but reading it as a string raises.
  EXPECT_EQ(reg.GetDataType("Expand"), RegDataType::rdUnknown);
  EXPECT_EQ(reg.ReadBinaryData("Expand"), (Bytes{0x25, 0x00}));
  EXPECT_THROW(reg.ReadString("Expand"), ERegistryException);

  // Values of types without a name here survive a rewrite of the hive.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Microsoft\\Exchange\\Client\\Extensions", false));
  reg.WriteString("TesserMail Secure Message", "4.0;Vellum32.dll;1");
  EXPECT_EQ(reg.ReadBinaryData("Expand"), (Bytes{0x25, 0x00}));
  // The file is read while reg still has the key open, so this also needs WriteString to have
  // reached the disk by the time it returns.
  EXPECT_NE(FileText(Hive("HKLM.reg")).find("\"Expand\"=hex(2):25,00\n"), std::string::npos);
}

TEST_F(RegistryTest, FolderComesFromTheEnvironment) {
  EXPECT_EQ(Registry::Folder(), root_.Path().string());
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kSuiteKey, true));
  EXPECT_TRUE(std::filesystem::exists(Hive("HKCU.reg")));

  testing::TempDir config;
  ::unsetenv("TESSERMAIL_REGISTRY");
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string old_config = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  // Without TESSERMAIL_REGISTRY the folder is a fixed subfolder of XDG_CONFIG_HOME. The
  // environment is consulted on each call, so a change made in mid-process takes effect here.
  EXPECT_EQ(Registry::Folder(), (config.Path() / "tessermail/registry").string());
  Registry other;
  EXPECT_FALSE(other.KeyExists(kSuiteKey));  // a different registry
  ASSERT_TRUE(other.OpenKey(kSuiteKey, true));
  EXPECT_TRUE(std::filesystem::exists(config.Path() / "tessermail/registry/HKCU.reg"));
  ::setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
}

TEST_F(RegistryTest, AProgramFindsTheRegistryOfTheFolderItWasStartedFrom) {
  // This program was started by its full path: its folder, once.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(ProgramStartFolders(), Strings{exe});

  testing::TempDir folders;
  const std::string linked = (folders.Path() / "var").string() + "/";
  const std::string built = (folders.Path() / "build").string() + "/";
  std::filesystem::create_directories(built + "registry");
  // Candidates are tried in list order. The first folder has no registry yet, so the second one is
  // used until the first gains its own.
  EXPECT_EQ(RegistryBesideProgram({linked, built}), built + "registry");
  std::filesystem::create_directories(linked + "registry");
  EXPECT_EQ(RegistryBesideProgram({linked, built}), linked + "registry");  // the folder it was started from
  std::filesystem::remove_all(linked + "registry");
  std::filesystem::remove_all(built + "registry");
  // A plain file named registry does not count. The other candidate was removed above, so the
  // result is empty.
  std::ofstream(linked + "registry") << "a file";
  EXPECT_EQ(RegistryBesideProgram({linked, built}), "");
  EXPECT_EQ(RegistryBesideProgram({}), "");
}

TEST_F(RegistryTest, TheRegistryFolderAndHivesAreTheUsersAlone) {
  // With this umask, default creation would give folders 0755 and files 0644. The modes expected
  // below therefore have to be asked for explicitly.
  testing::ScopedUmask loose(022);
  // Neither level exists yet, so opening a key has to create config as well as registry, and both
  // must come out private.
  const std::filesystem::path folder = root_.Path() / "config" / "registry";
  ::setenv("TESSERMAIL_REGISTRY", folder.c_str(), 1);
  Registry(RootKey::HKEY_CURRENT_USER).OpenKey(kSuiteKey, true);
  Registry(RootKey::HKEY_LOCAL_MACHINE).OpenKey(kSuiteKey, true);
  EXPECT_EQ(testing::ModeOf((root_.Path() / "config").c_str()), 0700u);
  EXPECT_EQ(testing::ModeOf(folder.c_str()), 0700u);
  EXPECT_EQ(testing::ModeOf((folder / "HKCU.reg").c_str()), 0600u);
  EXPECT_EQ(testing::ModeOf((folder / "HKLM.reg").c_str()), 0600u);
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCase) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kSuiteKey, true));
  reg.WriteString("exePath", "/a/");
  reg.WriteString("ExePath", "/b/");
  // The second write replaced the value but kept the spelling of the first, so there is one name
  // and not two.
  EXPECT_EQ(reg.GetValueNames(), Strings{"exePath"});
  EXPECT_EQ(reg.ReadString("EXEPATH"), "/b/");
  EXPECT_TRUE(reg.ValueExists("exepath"));

  Registry again;
  ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\tessermail\\CURRENT VERSION\\", false));
  // CurrentPath returns the spelling the caller used, without the outer backslashes, and not the
  // spelling stored in the hive.
  EXPECT_EQ(again.CurrentPath(), "SOFTWARE\\tessermail\\CURRENT VERSION");
  EXPECT_EQ(again.ReadString("exePath"), "/b/");
  EXPECT_TRUE(again.KeyExists("\\software\\TesserMail"));
  // Opening a key under another spelling must not rename it or add a second one to the file.
  EXPECT_EQ(FileText(Hive("HKCU.reg")).find("[HKEY_CURRENT_USER\\SOFTWARE"), std::string::npos);
}

TEST_F(RegistryTest, PathsAreRelativeToTheOpenKeyUnlessTheyStartAtTheRoot) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software", true));
  ASSERT_TRUE(reg.OpenKey("TesserMail", true));  // below the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\TesserMail");
  EXPECT_TRUE(reg.KeyExists("\\Software\\TesserMail"));
  EXPECT_FALSE(reg.KeyExists("\\TesserMail"));
  ASSERT_TRUE(reg.OpenKey("\\Other", true));
  EXPECT_EQ(reg.CurrentPath(), "Other");
  reg.CloseKey();
  // With no key open, the names listed are those directly below the root, in sorted order and not
  // in order of creation.
  EXPECT_EQ(reg.GetKeyNames(), (Strings{"Other", "Software"}));
  EXPECT_FALSE(reg.OpenKey("\\a\\\\b", true));  // an empty key name
  EXPECT_FALSE(reg.OpenKey("\\a\nb", true));
  EXPECT_FALSE(reg.OpenKey("\\Missing", false));
}

TEST_F(RegistryTest, DeleteKeyRemovesSubkeys) {
  Registry reg;
  for (const char* key : {"\\Software\\TesserMail\\Current Version", "\\Software\\TesserMail\\Old\\Deep",
                          "\\Software\\TesserMailer", "\\Software\\Other"})
    ASSERT_TRUE(reg.OpenKey(key, true));
  // The loop leaves its last key open, so this value goes into \Software\Other, a sibling that
  // must survive the deletion.
  reg.WriteString("kept", "yes");
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  EXPECT_EQ(reg.GetKeyNames(), (Strings{"Other", "TesserMail", "TesserMailer"}));

  // The name is relative to the open \Software key. TesserMailer begins with the same letters, so
  // deletion has to match whole key names and not a text prefix.
  EXPECT_TRUE(reg.DeleteKey("tessermail"));
  EXPECT_FALSE(reg.DeleteKey("TesserMail"));
  EXPECT_EQ(reg.GetKeyNames(), (Strings{"Other", "TesserMailer"}));
  for (const char* gone : {"\\Software\\TesserMail", "\\Software\\TesserMail\\Current Version",
                           "\\Software\\TesserMail\\Old\\Deep"})
    EXPECT_FALSE(reg.KeyExists(gone)) << gone;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Other", false));
  EXPECT_EQ(reg.ReadString("kept"), "yes");
}

TEST_F(RegistryTest, WrongTypeAndMissingValueReads) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kSuiteKey, true));
  reg.WriteInteger("Port", 25);
  reg.WriteString("Name", "x");
  EXPECT_THROW(reg.ReadString("Port"), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("Port"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Name"), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("Name"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("Missing"), ERegistryException);
  // A missing string reads as empty, whereas a missing integer or binary value raises. Callers
  // that must tell a missing string from an empty one need ValueExists.
  EXPECT_EQ(reg.ReadString("Missing"), "");

  // A value changes type when written with another.
  reg.WriteString("Port", "25");
  EXPECT_EQ(reg.GetDataType("Port"), RegDataType::rdString);
  EXPECT_TRUE(reg.DeleteValue("PORT"));
  EXPECT_FALSE(reg.DeleteValue("Port"));
  EXPECT_FALSE(reg.ValueExists("Port"));
}

TEST_F(RegistryTest, WritesThatCannotLandRaise) {
  Registry writer;
  ASSERT_TRUE(writer.OpenKey(kSuiteKey, true));
  Registry read_only;
  ASSERT_TRUE(read_only.OpenKeyReadOnly(kSuiteKey));
  EXPECT_THROW(read_only.WriteString("exePath", "/x/"), ERegistryException);
  EXPECT_FALSE(read_only.DeleteValue("exePath"));

  // A second object deletes the key while writer still has it open. The later write must raise and
  // must not bring the key back, which the KeyExists check below confirms.
  Registry other;
  ASSERT_TRUE(other.DeleteKey("\\Software\\TesserMail"));
  EXPECT_THROW(writer.WriteString("exePath", "/x/"), ERegistryException);  // its key is gone
  EXPECT_FALSE(other.KeyExists(kSuiteKey));
  EXPECT_THROW(writer.WriteString("bad\nname", "x"), ERegistryException);
}

// "k\k\...\k" with depth components.
std::string DeepPath(int depth) {
  // The first component carries no backslash, so a depth of 3 gives "k\k\k" and callers add the
  // leading separator themselves.
  std::string path = "k";
  for (int i = 1; i < depth; ++i) path += "\\k";
  return path;
}

// Key names are bounded as on the original platform: 255 bytes a name, 512 levels.
TEST_F(RegistryTest, KeyNamesAreBoundedInLengthAndDepth) {
  Registry reg;
  EXPECT_TRUE(reg.OpenKey("\\" + std::string(255, 'n'), true));
  EXPECT_FALSE(reg.OpenKey("\\" + std::string(256, 'n'), true));
  EXPECT_TRUE(reg.OpenKey("\\" + DeepPath(512), true));
  EXPECT_FALSE(reg.OpenKey("\\" + DeepPath(513), true));
  // Relative to the open key, the whole path counts.
  ASSERT_TRUE(reg.OpenKey("\\" + DeepPath(511), false));
  // The open key is 511 levels deep and this adds the 512th, the last one allowed. From 512 levels
  // the same call would reach 513 and is refused.
  EXPECT_TRUE(reg.OpenKey("k", true));
  ASSERT_TRUE(reg.OpenKey("\\" + DeepPath(512), false));
  EXPECT_FALSE(reg.OpenKey("k", true));
  // A path beyond the bound is simply reported as not existing; it does not raise.
  EXPECT_FALSE(reg.KeyExists("\\" + DeepPath(513)));
}

TEST_F(RegistryTest, ACorruptHiveIsReportedAndLeftUntouched) {
  const std::string corrupt[] = {
      // Deep or long key names would cost memory and stack out of all proportion to the file.
      "REGEDIT4\n[HKEY_CURRENT_USER\\" + DeepPath(100000) + "]\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\" + std::string(256, 'n') + "]\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:xyz\n",
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n",  // the wrong hive
      "REGEDIT4\n\"a\"=\"value before any key\"\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"unclosed\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n\"a\"=hex(1):61\n",  // no terminating NUL
      "Windows Registry Editor Version 5.00\n",
      "garbage",
  };
  for (const std::string& text : corrupt) {
    std::ofstream(Hive("HKCU.reg"), std::ios::binary | std::ios::trunc) << text;
    Registry reg;
    // Even a pure query raises. Answering false would make a damaged hive look like an empty one.
    EXPECT_THROW(reg.KeyExists("\\Software"), ERegistryException) << text;
    // Written as try and catch, not EXPECT_THROW, because the message must name the hive file so
    // that a user can find it.
    try {
      reg.OpenKey(kSuiteKey, true);
      ADD_FAILURE() << "opened in a corrupt hive: " << text;
    } catch (const ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find(Hive("HKCU.reg").string()), std::string::npos) << e.what();
    }
    // The attempt above asked for the key to be created, yet the damaged text must stay byte for
    // byte as it was.
    EXPECT_EQ(FileText(Hive("HKCU.reg")), text);
  }
}

TEST_F(RegistryTest, ClassesRootIsLocalMachineSoftwareClasses) {
  Registry classes(RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKey("\\.QOR", true));
  classes.WriteString("", "QORFile");
  classes.WriteString("Content Type", "application/TesserMail");
  ASSERT_TRUE(classes.OpenKey("\\*\\shellex\\ContextMenuHandlers\\TesserMailDesktopMenu", true));
  classes.CloseKey();
  // '*' (0x2A) sorts before '.' (0x2E), so the key created second is listed first.
  EXPECT_EQ(classes.GetKeyNames(), (Strings{"*", ".QOR"}));

  Registry machine(RootKey::HKEY_LOCAL_MACHINE);
  // The same keys are reached through the other root under Software\Classes, because the classes
  // root has no hive file of its own. That is why the checks below look in HKLM.reg and expect no
  // HKCU.reg.
  ASSERT_TRUE(machine.OpenKeyReadOnly("\\Software\\Classes\\.qor"));
  EXPECT_EQ(machine.ReadString(""), "QORFile");
  EXPECT_EQ(machine.ReadString("content type"), "application/TesserMail");
  EXPECT_FALSE(std::filesystem::exists(Hive("HKCU.reg")));
  EXPECT_NE(FileText(Hive("HKLM.reg"))
                .find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\*\\shellex\\ContextMenuHandlers\\"
                      "TesserMailDesktopMenu]"),
            std::string::npos);
}

// Types without a name here are written "hex(<type in hex>):" and read back unchanged, however often
// the hive is rewritten.
TEST(RegistryHiveTest, EveryValueTypeSurvivesRepeatedRewrites) {
  const std::uint32_t types[] = {0, 1, 9, 0xA, 0xB, 0x10, 0xFFFF, 0xFFFFFFFF};
  for (const std::uint32_t type : types) {
    char line[64];
    std::snprintf(line, sizeof line, "\"v\"=hex(%x):61,00\n", static_cast<unsigned>(type));
    std::string text = std::string("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n") + line;
    // Each pass parses the text the previous one wrote, so a small error would build up. If 0x10
    // were written as decimal 16, for instance, it would be read back as 0x16 and the type would
    // drift on every rewrite.
    for (int rewrite = 0; rewrite < 20; ++rewrite) {
      const RegistryHive hive = RegistryHive::Parse(text, "HKEY_CURRENT_USER", "test");
      const RegValue* v = hive.Find("K") ? hive.Find("K")->FindValue("v") : nullptr;
      ASSERT_NE(v, nullptr) << type;
      EXPECT_EQ(v->type, type) << "rewrite " << rewrite;
      // The bytes are 61,00. For the string type the terminating NUL is dropped from the data,
      // while other types keep both bytes.
      EXPECT_EQ(v->data, type == kRegString ? std::string("a") : std::string("a\0", 2)) << type;
      text = hive.Text();
    }
  }
}

// Each key line of a deep hive names every parent again; held as a tree, the parents are not copied
// once per key, and the text written back is no larger than the one read.
TEST(RegistryHiveTest, ADeepHiveCostsAboutItsOwnSize) {
  std::string text = "REGEDIT4\n";
  // Eight chains differ only in their first name, so they share no parent and each runs to the
  // full depth.
  for (char first = 'a'; first < 'a' + 8; ++first) {
    text += "\n[HKEY_CURRENT_USER";
    // At 255 bytes a name and 512 levels, one key line holds 512 * 256 = 131,072 bytes of path.
    // Storing the full path at every level would take about 33.6 million bytes per chain, far
    // above the limit of eight times the text checked below.
    for (std::size_t level = 0; level < kMaxKeyDepth; ++level)
      text += "\\" + std::string(kMaxKeyNameLength, level == 0 ? first : 'n');
    text += "]\n\"v\"=dword:00000001\n";
  }
  // Measured after the text is built, so the difference counts what parsing allocates and not the
  // input.
  const std::size_t before = testing::AllocatedBytes();
  const RegistryHive hive = RegistryHive::Parse(text, "HKEY_CURRENT_USER", "deep");
  const std::size_t held = testing::AllocatedBytes() - before;
  EXPECT_LT(held, 8 * text.size()) << "a hive of " << text.size() << " bytes holds " << held;
  EXPECT_EQ(hive.SubkeyNames("").size(), 8u);
  const std::string written = hive.Text();
  EXPECT_LE(written.size(), text.size());
  // The first output may differ in layout from the input, but parsing and writing it once more
  // must change nothing.
  EXPECT_EQ(RegistryHive::Parse(written, "HKEY_CURRENT_USER", "again").Text(), written);
}

}  // namespace
}  // namespace tesser
