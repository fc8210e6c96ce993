#pragma once
// Desktop engines for archive tests: users of one installation, each with key folders of their own and
// a Strong key pair made once per test program, engines whose random bytes repeat for a given seed, a
// selection of files with one name in two sub-folders, and a private working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "engine/tests/MailEngineBed.h"
#include "engine/tests/MgrTestBed.h"
#include "platform/testing/TempDir.h"

namespace tesser::testing {

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ArchiveBed : public MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    std::filesystem::create_directories(folder.Path() / "PowerTables");
    std::filesystem::create_directories(work.Path());
    WriteText(src / "x/a.txt", std::string(3000, 'x') + " first");
    WriteText(src / "y/a.txt", "second");
  }

  // A logged-on desktop engine of the user; the same seed gives the same random bytes every time.
  std::unique_ptr<TTesserMGR> Desktop(const std::string& user) {
    if (!Users().ValueExists("USERS", user)) AddUserWithKeyFolders(user, "pw-" + user, folder.Path() / user);
    TEngineServices services;
    services.Ui = &ui;
    services.SystemRandom = [](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 13 + 5);
    };
    auto mgr = std::make_unique<TTesserMGR>(timer, cursor, TMgrFlavour::Desktop, std::move(services));
    mgr->SetSeed(PatternBytes(40, 91));
    LogOnAs(*mgr, user, "pw-" + user);
    mgr->UserLevel = 255;
    return mgr;
  }

  // The user's compression setting, as the manager stores it (a logon check reloads the settings).
  static void SetCompType(TTesserMGR& mgr, int comp_type) {
    TUserOptions options = mgr.Options;
    options.CompType = comp_type;
    mgr.SaveUserOptions(mgr.User, options);
    mgr.Options = options;
  }

  static TKeyRecord QORRecord(const TestKeyPair& pair, const std::string& owner) {
    return NewRecord(pair.KeyId, "QOR", owner, owner, 0);
  }
  static void AddOwnPair(TTesserMGR& mgr, const TestKeyPair& pair, const std::string& owner) {
    PlaceKey(mgr.MyKeysFile, QORRecord(pair, owner), mgr.DatabaseSecret(), pair.PublicKey, pair.PrivateKey);
  }
  static void AddRecipient(TTesserMGR& mgr, const TestKeyPair& pair, const std::string& owner) {
    PlaceKey(mgr.RecipientsFile, QORRecord(pair, owner), mgr.DatabaseSecret(), pair.PublicKey);
  }
  static std::string DisplayLine(const TestKeyPair& pair, const std::string& owner) {
    return MakeDisplayName(owner, pair.KeyId, "Staff");
  }

  // The two files of one name below src.
  TEncryptJob Job() const { return {src.Path().string(), {src / "x/a.txt", src / "y/a.txt"}, {}}; }

  std::unique_ptr<TDesktopFileSet> FileSet(TTesserMGR& mgr, const std::string& output) {
    auto set = std::make_unique<TDesktopFileSet>(mgr);
    set->WorkFolder = work.Path().string();
    set->OutputFile = output;
    return set;
  }

  // Scripts the password prompt: each question is recorded and answered with answer, or cancelled.
  void AnswerPasswords(TTesserMGR& mgr, const std::string& answer, bool cancel = false) {
    mgr.OnPassword = [this, answer, cancel](TTesserCrypto&, const std::string& file_name,
                                            std::string& password, bool& try_again) {
      asked.push_back(file_name);
      password = answer;
      try_again = !cancel;
    };
  }

  TempDir src;
  TempDir out;
  TempDir work;
  std::vector<std::string> asked;
};

}  // namespace tesser::testing
