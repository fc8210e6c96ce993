/*
 * Checks how scan profiles are written to and read from an INI file. Phrases, banned files and
 * filter files become entry names in their sections, with the weight or a fixed word as the value,
 * which is why a second save merges with the first and why some characters cannot be stored.
 * Sample() is the common starting profile, and profiles are compared as a whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/ScanProfileFile.h"
#include "platform/IniFile.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;
using testing::FileBytes;
using testing::TempDir;

TScanProfileData Sample() {
  TScanProfileData profile;
  profile.text_phrases = {"top secret", "Project X", "budget"};
  // Weights pair with phrases by position. The last one is no number, so the round trip also shows
  // that weights are kept as plain text.
  profile.text_phrase_weights = {"60", "40", "heavy"};
  profile.banned_files = {".EXE", ".QO1", "application/x-msdownload"};
  profile.filter_files = {"FILE SIGNATURE.TXT"};
  profile.virus_enabled = true;
  profile.virus_action = 2;
  profile.logging = {true, false, true, false, true, true};
  return profile;
}

TEST(ScanProfileFileTest, ASavedProfileLoadsBackTheSame) {
  TempDir dir;
  const std::string path = dir / "office.csp";
  WriteScanProfile(path, Sample());
  EXPECT_EQ(ReadScanProfile(path), Sample());
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadString("BannedFiles", ".EXE", ""), "BAN");
  EXPECT_EQ(ini.ReadString("FilterFiles", "FILE SIGNATURE.TXT", ""), "FILTER");
  EXPECT_EQ(ini.ReadString("LOGGING", "Attach", ""), "1");
  EXPECT_EQ(ini.ReadString("VIRUS", "ONDETECT", ""), "2");

  // Blank rows and lines are not written; a missing file reads as an empty profile with the defaults.
  TScanProfileData blanks = Sample();
  // This phrase has no weight to go with it. Since blank phrases are skipped, the file still reads
  // back with three phrases and three weights.
  blanks.text_phrases.push_back("  ");
  blanks.banned_files.push_back("");
  WriteScanProfile(dir / "blanks.csp", blanks);
  EXPECT_EQ(ReadScanProfile(dir / "blanks.csp"), Sample());
  EXPECT_EQ(ReadScanProfile(dir / "missing.csp"), TScanProfileData{});
}

TEST(ScanProfileFileTest, SavingOverwritesEntriesAndNeverErasesThem) {
  TempDir dir;
  const std::string path = dir / "office.csp";
  WriteScanProfile(path, Sample());
  TScanProfileData changed;
  changed.text_phrases = {"budget"};
  changed.text_phrase_weights = {"10"};
  changed.filter_files = {".ZIP"};
  WriteScanProfile(path, changed);
  const TScanProfileData read = ReadScanProfile(path);
  // The phrase saved again keeps its third place and takes the new weight 10; the two that the
  // second profile lacks stay with 60 and 40.
  EXPECT_EQ(read.text_phrases, (Strings{"top secret", "Project X", "budget"}));
  EXPECT_EQ(read.text_phrase_weights, (Strings{"60", "40", "10"}));
  EXPECT_EQ(read.banned_files, Sample().banned_files);
  EXPECT_EQ(read.filter_files, (Strings{"FILE SIGNATURE.TXT", ".ZIP"}));
  // Single settings have one fixed entry each, so here the second save replaces the old values
  // with the defaults instead of merging.
  EXPECT_FALSE(read.virus_enabled);
  EXPECT_EQ(read.logging, TScanLogging{});
}

TEST(ScanProfileFileTest, WhatTheSettingsFileCannotHoldIsRefusedBeforeAnyWrite) {
  TempDir dir;
  const std::string path = dir / "office.csp";
  WriteScanProfile(path, Sample());
  const std::string before = FileBytes(path);
  const struct {
    const char* phrase;
    const char* weight;
    const char* banned;
  } cases[] = {
      {"a=b", "50", ".BAT"},        {"[TEXT]", "50", ".BAT"},  {";note", "50", ".BAT"},
      {"two\nlines", "50", ".BAT"}, {"fine", "5\r\n", ".BAT"}, {"fine", "50", "x=y"},
  };
  // Each row has one text that would break the INI syntax: an equals sign ends a name early, a
  // leading bracket or semicolon starts a section or comment, and a line break splits the entry.
  for (const auto& c : cases) {
    TScanProfileData profile = Sample();
    // Good entries come first, so a write before the check would show.
    profile.text_phrases.insert(profile.text_phrases.begin(), "new phrase");
    profile.text_phrase_weights.insert(profile.text_phrase_weights.begin(), "99");
    profile.text_phrases.push_back(c.phrase);
    profile.text_phrase_weights.push_back(c.weight);
    profile.banned_files.push_back(c.banned);
    // Sample() has action 2, so a virus setting written ahead of the check would also change the
    // file's bytes.
    profile.virus_action = 1;
    EXPECT_THROW(WriteScanProfile(path, profile), EIniFileException) << c.phrase;
    EXPECT_EQ(FileBytes(path), before) << c.phrase;
  }
}

}  // namespace
}  // namespace tesser
