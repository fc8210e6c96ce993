// Renders the sign, verify and signature properties dialogs into PNG files, over signatures made on a
// throw-away installation of its own (registry, users file, keys and the signed file in a temp folder):
// tm_signature_shots [folder]
#include <stdlib.h>

#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/DesktopStrings.h"
#include "desktop/SignatureFormat.h"
#include "desktop/SignatureVerify.h"
#include "desktop/ui/SignForm.h"
#include "desktop/ui/SignaturePropertiesForm.h"
#include "desktop/ui/VerifyForm.h"
#include "engine/PasswordVerifier.h"
#include "engine/TextForms.h"
#include "engine/ui/QtCursorPosition.h"
#include "engine/ui/QtPulseTimer.h"
#include "engine/ui/Shots.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

constexpr char kUser[] = "Alice";
constexpr char kPassword[] = "shots-pw";

// A folder of its own for the whole run, named in the environment so nothing reaches the user's home.
struct TScratch {
  fs::path path;
  TScratch() {
    std::string pattern = (fs::temp_directory_path() / "tesser-sign-shots-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw Exception("Cannot make a folder for the sample installation.");
    path = pattern;
    ::setenv("TESSERMAIL_REGISTRY", (path / "registry").c_str(), 1);
    ::setenv("HOME", path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~TScratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string NewDSAKey(TTesserMGR& engine, const std::string& owner, const std::string& address) {
  if (!engine.CreateKeyPair(false, TTesserCrypto::kpDSASigning, "31/12/2030", "Default", {address}, 2, owner,
                            owner))
    throw Exception("No DSA key: " + engine.LastError);
  return engine.OwnKey.KeyId;
}

TKeyRecord OwnKey(TTesserMGR& engine, const std::string& key_id) {
  TKeyRecord record;
  InitKeyRecord(record);
  if (!engine.ReadOwnKey("/" + key_id, record)) throw Exception("The key " + key_id + " is not stored");
  return record;
}

std::vector<TShot> RenderSignatureShots(const std::string& folder) {
  TScratch scratch;
  const fs::path install = scratch.path / "install";
  for (const char* side : {"personal", "shared"}) fs::create_directories(install / side);
  Registry registry;
  registry.OpenKey(kCurrentVersionKey, true);
  registry.WriteString("exePath", install.string());
  IniFile users((install / "Users.INI").string());
  const std::vector<std::uint8_t> r(20, 0x5C);
  users.WriteString("USERS", kUser,
                    SealVerifier(SHA1Hex(kPassword), "0123456789ABCDEF0123456789ABCDEF01234567", r));
  users.WriteString(kUser, "PERSONALDB", (install / "personal").string() + "/");
  users.WriteString(kUser, "SHAREDDB", (install / "shared").string() + "/");

  TQtPulseTimer timer;
  TQtCursorPosition cursor;
  TTesserMGR engine(timer, cursor, TMgrFlavour::Desktop);
  std::string typed = kPassword;
  if (!engine.CheckPassword(kUser, typed)) throw Exception("The sample user cannot log on.");
  engine.LoadUserSettings();
  engine.SetSeed(std::vector<std::uint8_t>(40, 0x5A));

  // A root that certifies itself and Alice's signing key; Alice signs, then the root signs as well.
  const std::string root_id = NewDSAKey(engine, "Signing Authority", "ca@example.com");
  const std::string alice_id = NewDSAKey(engine, "Alice Example", "alice@example.com");
  TKeyRecord root = OwnKey(engine, root_id);
  TKeyRecord alice = OwnKey(engine, alice_id);
  if (!engine.CertifyKey(root, root) || !engine.StoreOwnKey(root) || !engine.CertifyKey(alice, root) ||
      !engine.StoreOwnKey(alice))
    throw Exception("The sample keys cannot be certified.");
  const std::string report = (scratch.path / "Quarterly report.doc").string();
  std::ofstream(report) << "Quarterly figures, for the board only.\n";
  TDesktopFileSet files(engine);
  files.WorkFolder = (scratch.path / "work").string();
  fs::create_directories(files.WorkFolder);
  const std::string alice_line = MakeDisplayName(alice.OwnerName, alice_id, alice.GroupName);
  const std::string root_line = MakeDisplayName(root.OwnerName, root_id, root.GroupName);
  std::vector<std::string> made;
  if (!files.SignFiles({report}, made, SignatureHeaderLines(), kSignatureExtension, alice_line) ||
      !files.SignFiles({report}, made, SignatureHeaderLines(), kSignatureExtension, root_line))
    throw Exception("The sample file cannot be signed: " + engine.LastError);

  const TFormStrings forms = MakeFormStrings(kDesktopVersion);
  TShooter shooter(folder);
  {
    TSignForm form(files, forms.Sign, TSignMode::Sign, {false, {}});
    const auto found =
        form.KeyTree().findItems(QString::fromStdString(alice_line), Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty()) form.KeyTree().setCurrentItem(found.front());
    shooter.Shoot(form, "sign_form");
  }
  {
    TVerifyForm form(files, forms.Verify);
    if (!form.LoadSignatureFile(report + kSignatureExtension))
      throw Exception("The sample signature does not read.");
    shooter.Shoot(form, "verify_form");
    form.Pages().setCurrentIndex(1);
    shooter.Shoot(form, "verify_form_history");

    TSignatureInfo info = form.Signatures().at(0);
    TSignaturePropertiesForm properties;
    properties.setWindowTitle(QString::fromStdString(SignaturePropertiesCaption(form.FileLabel())));
    properties.ShowSignature(info);
    shooter.Shoot(properties, "signature_properties");
    // The same signature with its certifier's block gone: the chain breaks at Alice's key.
    info.Chain.pop_back();
    info.ChainBreak = TDesktopFileSet::VerifyKeyChain(info.Chain);
    TSignaturePropertiesForm broken;
    broken.setWindowTitle(properties.windowTitle());
    broken.ShowSignature(info);
    shooter.Shoot(broken, "signature_properties_broken_chain");
  }
  return shooter.Take();
}

}  // namespace
}  // namespace tesser

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  const std::string folder = argc > 1 ? argv[1] : "shots";
  return tesser::ReportShots("tm_signature_shots", [&] { return tesser::RenderSignatureShots(folder); });
}
