/*
 * Reads the desktop's settings from small ini files and checks defaults, limits, the conversion to
 * timer intervals and what writing leaves alone. Settings travel from the ini file into a plain
 * struct and back, and only some of its fields are written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "desktop/DesktopSettings.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(DesktopSettings, DefaultsWithoutASettingsFile) {
  testing::TempDir dir;
  const TDesktopSettings s = ReadDesktopSettings(IniFile(dir / "WS.INI"));
  EXPECT_EQ(s.Timeout, 2);
  EXPECT_FALSE(s.LogOffOnCollapse);
  EXPECT_TRUE(s.ExpandLinks);
  EXPECT_EQ(s.ShredTimes, 1);
  EXPECT_EQ(s.ShredTimeout, 10);
  EXPECT_TRUE(s.SingleInstance);
  EXPECT_EQ(s.ExpandHeight, 390);
  // Timeout counts minutes and ShredTimeout seconds: 2 * 60000 = 120000 and 10 * 1000 = 10000.
  EXPECT_EQ(s.InactivityIntervalMs(), 120000);
  EXPECT_EQ(s.ShredIntervalMs(), 10000);
}

TEST(DesktopSettings, StoredValues) {
  struct Case {
    const char* lines;
    int inactivity_ms;
    int shred_ms;
    int shred_times;
  };
  // Negative times become 0 and the number of passes is held between 1 and 30. 99999999 minutes
  // would be 5999999940000 ms, so the interval stops at the largest 32-bit int.
  const Case cases[] = {
      {"timeout=5\nshredtimeout=3\n", 300000, 3000, 1},  // the proxy writes "TIMEOUT"; case does not matter
      {"TIMEOUT=0\nShredTimeout=0\n", 0, 0, 1},          // 0 turns a timer off
      {"Timeout=-4\nShredTimeout=-1\nShredTimes=0\n", 0, 0, 1},
      {"Timeout=99999999\nShredTimes=31\n", 2147483647, 10000, 30},
      {"Timeout=soon\nShredTimes=7\n", 120000, 10000, 7},  // not a number: the default
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    // The stream truncates the file, so no key survives from the previous case, and it closes at
    // the end of the statement, before the file is read.
    std::ofstream(dir / "WS.INI") << "[desktop]\n" << c.lines;
    const TDesktopSettings s = ReadDesktopSettings(IniFile(dir / "WS.INI"));
    EXPECT_EQ(s.InactivityIntervalMs(), c.inactivity_ms) << c.lines;
    EXPECT_EQ(s.ShredIntervalMs(), c.shred_ms) << c.lines;
    EXPECT_EQ(s.ShredTimes, c.shred_times) << c.lines;
  }
  std::ofstream(dir / "WS.INI")
      << "[DESKTOP]\nLogOffOnCollapse=1\nExpandLinks=0\nSingleInstance=0\nExpandHeight=500\n";
  const TDesktopSettings s = ReadDesktopSettings(IniFile(dir / "WS.INI"));
  EXPECT_TRUE(s.LogOffOnCollapse);
  EXPECT_FALSE(s.ExpandLinks);
  EXPECT_FALSE(s.SingleInstance);
  EXPECT_EQ(s.ExpandHeight, 500);
}

TEST(DesktopSettings, WritingKeepsEveryOtherKey) {
  testing::TempDir dir;
  std::ofstream(dir / "WS.INI")
      << "[WORKSTATION]\nDEBUG=3\n[DESKTOP]\nTIMEOUT=7\nShredTimes=2\nLogOffOnCollapse=1\n";
  IniFile ini(dir / "WS.INI");
  TDesktopSettings s = ReadDesktopSettings(ini);
  s.ShredTimes = 4;
  s.ExpandHeight = 612;
  s.Timeout = 9;  // not the desktop's to write
  WriteDesktopSettings(ini, s);

  const TDesktopSettings again = ReadDesktopSettings(ini);
  EXPECT_EQ(again.ShredTimes, 4);
  EXPECT_EQ(again.ExpandHeight, 612);
  // The changed Timeout of 9 is ignored and the stored 7 remains.
  EXPECT_EQ(again.Timeout, 7);
  EXPECT_TRUE(again.LogOffOnCollapse);
  EXPECT_EQ(ini.ReadInteger("WORKSTATION", "DEBUG", 0), 3);
  // Existing keys keep their place and spelling, and the new one goes last. Settings left at their
  // defaults, such as ExpandLinks, are not added.
  EXPECT_EQ(ini.ReadSection("DESKTOP"),
            (std::vector<std::string>{"TIMEOUT", "ShredTimes", "LogOffOnCollapse", "ExpandHeight"}));
}

}  // namespace
}  // namespace tesser
