// Whatever the user's umask, the files that hold password verifiers, sealed keys and trust entries are
// the user's alone, and so are the folders made for them; the shared key files of a network
// installation (a shared folder its group may enter) are open to the group and to nobody else.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/tests/KeyEngineBed.h"
#include "platform/testing/ScopedUmask.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

class SecretFileModes : public testing::KeyEngineBed {};

// Every file and folder below root, by its path below root, with its mode.
std::map<std::string, unsigned> ModesBelow(const fs::path& root) {
  std::map<std::string, unsigned> modes;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    modes[fs::relative(entry.path(), root).string()] = testing::ModeOf(entry.path().c_str());
  return modes;
}

TEST_F(SecretFileModes, AnInstallationMadeUnderAnOpenUmaskKeepsItsSecretsPrivate) {
  testing::ScopedUmask loose(022);
  // A registry the installation makes itself, folders included.
  const fs::path registry = folder.Path() / "config" / "registry";
  ::setenv("TESSERMAIL_REGISTRY", registry.c_str(), 1);
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kCurrentVersionKey, true));
  reg.WriteString("exePath", folder.Path().string());
  Settings().WriteString("Setup", "Installed", "1");

  // Alice's shared folder is a network installation's, open to its group; Bob's is his alone.
  const auto log_on = [&](const std::string& user, mode_t shared_folder_mode) {
    AddUserWithKeyFolders(user, "pw-" + user, folder.Path() / user);
    EXPECT_EQ(::chmod((folder.Path() / user / "personal").c_str(), 0700), 0);
    EXPECT_EQ(::chmod((folder.Path() / user / "shared").c_str(), shared_folder_mode), 0);
    auto engine = MakeEngine();
    LogOnAs(*engine, user, "pw-" + user);
    engine->SetSeed(std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(user.size())));
    return engine;
  };
  auto bob = log_on("Bob", 0700);
  ASSERT_TRUE(bob->StoreOwnKey(SampleRecord(*bob, "bob00001", 1)));
  auto engine = log_on("Alice", 02770);
  StoreOwnQORKey(*engine, testing::StrongKey(), "Alice", "alice@example.com");
  ASSERT_TRUE(engine->StoreOwnKey(SampleRecord(*engine, "shr00001", 1)));
  ASSERT_TRUE(engine->StoreRecipientKey(SampleRecord(*engine, "rcp00001", 0)));
  ASSERT_TRUE(engine->StoreRecipientKey(SampleRecord(*engine, "rcp00002", 1)));
  IniFile(engine->TrustFile).WriteString("send1234", "bob@example.com", "NONE");
  IniFile(engine->SharedTrustFile).WriteString("send1234", "bob@example.com", "NONE");

  // The key folders are the test's own (an installer makes them); everything else is the suite's.
  const std::set<std::string> made_by_test = {"Alice", "Alice/personal", "Alice/shared",
                                              "Bob",   "Bob/personal",   "Bob/shared"};
  const std::set<std::string> shared = {"Alice/shared/SHRKeys.DAT", "Alice/shared/URLSHRKeys.DAT",
                                        "Alice/shared/SHRRecip.DAT", "Alice/shared/URLSHRRecip.DAT"};
  const std::set<std::string> expected = {"WS.INI",
                                          "Users.INI",
                                          "config",
                                          "config/registry",
                                          "config/registry/HKCU.reg",
                                          "Alice/personal/MYKEYS.DAT",
                                          "Alice/personal/URLMYKEYS.DAT",
                                          "Alice/personal/RECIPS.DAT",
                                          "Alice/personal/URLRECIPS.DAT",
                                          "Alice/personal/TRUST.INI",
                                          "Alice/shared/SHRTRUST.INI",
                                          "Bob/personal/MYKEYS.DAT",
                                          "Bob/shared/SHRKeys.DAT",
                                          "Bob/shared/URLSHRKeys.DAT"};
  std::set<std::string> seen;
  for (const auto& [path, mode] : ModesBelow(folder.Path())) {
    if (made_by_test.contains(path)) continue;
    seen.insert(path);
    const bool is_folder = fs::is_directory(folder.Path() / path);
    const unsigned want = is_folder ? 0700u : shared.contains(path) ? 0660u : 0600u;
    EXPECT_EQ(mode, want) << path << " is " << std::oct << mode;
  }
  for (const std::string& path : expected) EXPECT_TRUE(seen.contains(path)) << path << " was not made";
  for (const std::string& path : shared) EXPECT_TRUE(seen.contains(path)) << path << " was not made";
}

}  // namespace
}  // namespace tesser
