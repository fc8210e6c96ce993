/*
 * Turns tables of command lines into parser calls against a real temporary folder and compares the
 * verb and the absolute paths that come back; a second table checks the name matcher alone,
 * without files. The parser takes the folder as an argument, so relative items resolve against it
 * and not against the process's current folder. Items that name nothing on disk are dropped
 * without an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/CommandLine.h"
#include "desktop/WildcardName.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(CommandLine, VerbsAndPaths) {
  testing::TempDir temp;
  const std::string dir = fs::canonical(temp.Path()).string();
  // A file named ENC exists so that the SHD case proves a later verb word is dropped even when it
  // names a file: SHD stays the verb, and ENC and FTP yield no path.
  for (const char* name : {"a.txt", "b.txt", "c.doc", "a*b", "[x].txt", "ENC"})
    std::ofstream(dir + "/" + name) << "x";
  fs::create_directory(dir + "/sub");
  fs::create_symlink("/etc/hostname", dir + "/link");
  fs::create_symlink(dir + "/nowhere", dir + "/dangling");

  struct Case {
    Strings items;
    TDesktopVerb verb;
    Strings paths;  // below dir
  };
  // "*.txt" fits three files but gives "[x].txt", which comes first in byte order: "[" is 0x5B and
  // "a" is 0x61. "?.txt" cannot fit that name, as "?" stands for exactly one character.
  const Case cases[] = {
      {{"TesserDesktop", "ENC", "a.txt", "missing.txt", "sub"}, TDesktopVerb::Encrypt, {"a.txt", "sub"}},
      {{"TesserDesktop", "RET", "gone", "gone/too"}, TDesktopVerb::Extract, {}},
      {{"TesserDesktop", "SHD", "a.txt", "ENC", "b.txt", "FTP"}, TDesktopVerb::Shred, {"a.txt", "b.txt"}},
      {{"TesserDesktop", "a.txt", dir + "/b.txt"}, TDesktopVerb::None, {"a.txt", "b.txt"}},
      {{"TesserDesktop", "open", "c.doc"}, TDesktopVerb::None, {"c.doc"}},  // another word is a path
      {{"TesserDesktop", "enc", "c.doc"}, TDesktopVerb::None, {"c.doc"}},   // verbs compare exactly
      {{"TesserDesktop", "FTP", "*.txt"}, TDesktopVerb::FTP, {"[x].txt"}},  // the first match only
      {{"TesserDesktop", "FLX", "?.txt", "b?txt"}, TDesktopVerb::Sign, {"a.txt", "b.txt"}},
      {{"TesserDesktop", "CKX", "[*].txt"}, TDesktopVerb::Verify, {"[x].txt"}},  // "[" is plain
      {{"TesserDesktop", "SHD", "a*b"}, TDesktopVerb::Shred, {"a*b"}},           // exists as written: itself
      {{"TesserDesktop", "SHD", "sub/../c.doc", "./sub/"}, TDesktopVerb::Shred, {"c.doc", "sub"}},
      {{"TesserDesktop", "SHD", "link", "dangling"},
       TDesktopVerb::Shred,
       {"link", "dangling"}},                                        // not followed
      {{"TesserDesktop", "SHD", "sub/*"}, TDesktopVerb::Shred, {}},  // an empty folder matches nothing
      {{"TesserDesktop"}, TDesktopVerb::None, {}},
  };
  for (const Case& c : cases) {
    const TDesktopCommand command = ParseCommandLine(c.items, dir);
    Strings expected;
    for (const std::string& path : c.paths) expected.push_back(dir + "/" + path);
    EXPECT_EQ(command.Verb, c.verb) << ::testing::PrintToString(c.items);
    EXPECT_EQ(command.Paths, expected) << ::testing::PrintToString(c.items);
  }
  // "./sub/" loses its final slash above, but the root must keep its own.
  EXPECT_EQ(ParseCommandLine({"TesserDesktop", "ENC", "/"}, dir).Paths, Strings{"/"});
}

TEST(CommandLine, WildcardNames) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // "*.*" matches README although it has no dot, while "*.txt" still needs the dot and so refuses
  // "txt".
  const Case cases[] = {
      {"report.txt", "*.txt", true},
      {"report.txt", "*.TXT", false},
      {"a.b.txt", "*.txt", true},
      {"txt", "*.txt", false},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"README", "*.*", true},
      {"[x]", "[x]", true},
      {"x", "[x]", false},
      {"aXbYc", "a*b*c", true},
      {"aXbY", "a*b*c", false},
      {"", "*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
  EXPECT_TRUE(HasWildcard("a?b"));
  EXPECT_FALSE(HasWildcard("[ab]"));
}

}  // namespace
}  // namespace tesser
