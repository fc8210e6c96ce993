#pragma once
// The machine a test of the extension runs on: an install folder with its WS.INI and the registry values
// the set-up program and the mail client's installer write, in a fixture root of its own.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outlookext/VellumLibrary.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser::testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a log, without their CR LF.
inline std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class TVellumMachine {
 public:
  TVellumMachine() { SetInstallFolder(root_.Path() / "TesserMail", "1"); }

  // The install folder the set-up program registered, with WS.INI's DEBUG ("" for none).
  void SetInstallFolder(const std::filesystem::path& folder, const std::string& debug,
                        const std::string& ini_name = "ws.ini") {
    install_ = folder;
    std::filesystem::create_directories(folder);
    std::ofstream ini(folder / ini_name, std::ios::trunc);
    ini << "[WORKSTATION]\n";
    if (!debug.empty()) ini << "DEBUG=" << debug << "\n";
    Registry user(RootKey::HKEY_CURRENT_USER);
    user.OpenKey(kCurrentVersionKey, true);
    user.WriteString("exePath", folder.string() + "/");
  }

  // The mail client's program path as its installer registers it.
  static void SetClientPath(const std::string& path) {
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    machine.OpenKey(kOutlookAppPathKey, true);
    machine.WriteString("", path);
  }

  const std::filesystem::path& Root() const { return root_.Path(); }
  std::filesystem::path LogPath() const { return install_ / kVellumLogName; }
  std::string Log() const { return ReadText(LogPath()); }

 private:
  TFixtureRoot root_;
  std::filesystem::path install_;
};

}  // namespace tesser::testing
