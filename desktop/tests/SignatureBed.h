#pragma once
// Two installations for signature tests. A (the bed's own installation) holds Alice, whose DSA signing key
// is certified by a root DSA key she has among her recipients; B (an installation of its own: folder,
// WS.INI, users file, secret and key tables) holds Bob with a self-certified DSA key of his own and none of
// Alice's keys. Files are signed in sign/, and the ".twx" can be rewritten line by line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/SignatureFormat.h"
#include "desktop/SignatureVerify.h"
#include "desktop/tests/ArchiveBed.h"
#include "engine/KeyDB.h"
#include "engine/tests/FixtureKeys.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser::testing {

inline const FixtureDSAKey& ThirdDSAKey() {
  static const FixtureDSAKey key = MakeFixtureDSAKey(0x63);
  return key;
}

// The lines of a text split at CR LF; a final line end gives no empty line after it.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

class SignatureBed : public ArchiveBed {
 protected:
  static constexpr char kRootId[] = "R00TCA01";
  static constexpr char kAliceId[] = "A11CE0D5";
  static constexpr char kBobId[] = "B0B0D5A1";
  static constexpr char kSecretB[] = "5555555555EEEEEEEEEE6666666666FFFFFFFFFF";

  void SetUp() override {
    ArchiveBed::SetUp();
    alice = Desktop("Alice");
    alice_set = FileSet(*alice, "");
    MakeAliceKeys();
    MakeInstallationB();
    signed_dir = src / "sign";
    std::filesystem::create_directories(signed_dir);
  }

  // A DSA record sealed under the engine's secret; without a private text block 2 is absent.
  static TKeyRecord DSARecord(TTesserCrypto& engine, const FixtureDSAKey& key, const std::string& key_id,
                              const std::string& owner, const std::string& addresses, bool with_private) {
    TKeyRecord record = NewRecord(key_id, "DSA", owner, addresses, 0);
    record.DisplayName = MakeDisplayName(owner, key_id, record.GroupName);
    TKeysDB db;
    engine.OpenKeysDB(db, "", "");
    const std::string_view secret = with_private ? std::string_view(key.private_text) : std::string_view();
    db.EncryptBlocks(record, AsBytes(secret), AsBytes(key.public_text));
    return record;
  }

  void MakeAliceKeys() {
    TKeyRecord root = DSARecord(*alice, OtherDSAKey(), kRootId, "Root Authority", "ca@root.test", true);
    ASSERT_TRUE(alice->CertifyKey(root, root));
    TKeyRecord mine = DSARecord(*alice, DSAKey(), kAliceId, "Alice", "alice@a.test", true);
    ASSERT_TRUE(alice->CertifyKey(mine, root));
    ASSERT_TRUE(alice->StoreOwnKey(mine));
    // Only the root's public half reaches Alice: it sits among her recipients.
    TKeyRecord public_root =
        DSARecord(*alice, OtherDSAKey(), kRootId, "Root Authority", "ca@root.test", false);
    public_root.Signature = root.Signature;
    public_root.SignatureId = root.SignatureId;
    public_root.SigningName = root.SigningName;
    ASSERT_TRUE(alice->StoreRecipientKey(public_root));
    alice_line = MakeDisplayName("Alice", kAliceId, mine.GroupName);
  }

  void MakeInstallationB() {
    const std::filesystem::path b = other_installation.Path();
    IniFile(b / "WS.INI").WriteString("WorkStation", "SHARE", "0");
    IniFile users(b / "Users.INI");
    users.WriteString("USERS", "Bob", MakeVerifier("pw-Bob", kSecretB));
    for (const char* side : {"personal", "shared"}) {
      std::filesystem::create_directories(b / "Bob" / side);
      users.WriteString("Bob", side == std::string("personal") ? "PERSONALDB" : "SHAREDDB",
                        (b / "Bob" / side).string() + "/");
    }
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(kCurrentVersionKey, true));
    const std::string previous = registry.ReadString("exePath");
    registry.WriteString("exePath", b.string());
    TEngineServices services;
    services.Ui = &ui;
    bob = std::make_unique<TTesserMGR>(timer, cursor, TMgrFlavour::Desktop, std::move(services));
    bob->SetSeed(PatternBytes(40, 23));
    LogOnAs(*bob, "Bob", "pw-Bob");
    registry.WriteString("exePath", previous);
    bob_set = std::make_unique<TDesktopFileSet>(*bob);
    bob_set->WorkFolder = work.Path().string();
    TKeyRecord his = DSARecord(*bob, ThirdDSAKey(), kBobId, "Bob", "bob@b.test", true);
    ASSERT_TRUE(bob->CertifyKey(his, his));
    ASSERT_TRUE(bob->StoreOwnKey(his));
    bob_line = MakeDisplayName("Bob", kBobId, his.GroupName);
    ASSERT_NE(bob->MyKeysFile, alice->MyKeysFile);
  }

  // A file in sign/ with the text, signed by Alice; returns the file's path.
  std::string SignedByAlice(const std::string& name, const std::string& text) {
    const std::string path = signed_dir / name;
    WriteText(path, text);
    std::vector<std::string> made;
    EXPECT_TRUE(alice_set->SignFiles({path}, made, SignatureHeaderLines(), kSignatureExtension, alice_line))
        << alice->LastError;
    return path;
  }

  // Rewrites a ".twx" through its lines (the write permission is lifted for the change).
  static void EditLines(const std::string& twx, const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> lines = CrLfLines(Slurp(twx));
    edit(lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    std::filesystem::permissions(twx, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    WriteText(twx, text);
  }

  // Bob's verification of the ".twx"; the picker answers with pick and counts its questions.
  bool VerifyAsBob(const std::string& twx, TSignatureCheck& check, const std::string& pick = "") {
    check.SpecifyFile = [this, pick](const std::string&) {
      ++picker_asked;
      return pick;
    };
    return check.Load(twx);
  }

  std::unique_ptr<TTesserMGR> alice;
  std::unique_ptr<TDesktopFileSet> alice_set;
  std::string alice_line;
  TempDir other_installation;
  std::unique_ptr<TTesserMGR> bob;
  std::unique_ptr<TDesktopFileSet> bob_set;
  std::string bob_line;
  std::filesystem::path signed_dir;
  int picker_asked = 0;
};

}  // namespace tesser::testing
