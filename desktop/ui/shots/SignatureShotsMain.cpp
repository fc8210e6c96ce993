// Renders the sign, verify and signature properties dialogs into PNG files, over signatures made on a
// throw-away installation of its own (registry, users file, keys and the signed file in a temp folder):
// tm_signature_shots [folder]
#include <stdlib.h>

#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/DesktopStrings.h"
#include "desktop/SignatureFormat.h"
#include "desktop/SignatureVerify.h"
#include "desktop/ui/SignForm.h"
#include "desktop/ui/SignaturePropertiesForm.h"
#include "desktop/ui/VerifyForm.h"
#include "desktop/ui/shots/ShotsInstallation.h"
#include "engine/TextForms.h"
#include "engine/ui/Shots.h"
#include "platform/Exception.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// Creates a key pair and returns its id. The engine leaves the new key in its OwnKey member, which
// the next creation uses again, so the id is returned as a copy before another key is made.
std::string NewDSAKey(TTesserMGR& engine, const std::string& owner, const std::string& address) {
  if (!engine.CreateKeyPair(false, TTesserCrypto::kpDSASigning, "31/12/2030", "Default", {address}, 2, owner,
                            owner))
    throw Exception("No DSA key: " + engine.LastError);
  return engine.OwnKey.KeyId;
}

TKeyRecord OwnKey(TTesserMGR& engine, const std::string& key_id) {
  TKeyRecord record;
  InitKeyRecord(record);
  // The lookup text is a slash followed by the id, so the id alone would be a different request. A
  // missing key raises instead of returning a record with nothing read into it.
  if (!engine.ReadOwnKey("/" + key_id, record)) throw Exception("The key " + key_id + " is not stored");
  return record;
}

std::vector<TShot> RenderSignatureShots(const std::string& folder) {
  TShotsInstallation sample("tesser-sign-shots");
  TTesserMGR& engine = sample.Engine();

  // A root that certifies itself and Alice's signing key; Alice signs, then the root signs as well.
  const std::string root_id = NewDSAKey(engine, "Signing Authority", "ca@example.com");
  const std::string alice_id = NewDSAKey(engine, "Alice Example", "alice@example.com");
  // These are copies read back from the store. Certifying works on the copy in memory, so each one
  // has to be stored afterwards for the file set to find the certificate.
  TKeyRecord root = OwnKey(engine, root_id);
  TKeyRecord alice = OwnKey(engine, alice_id);
  // The || chain runs left to right and stops at the first failure. The root is certified and
  // stored before it certifies Alice's key, so her certificate comes from a root that is already
  // complete.
  if (!engine.CertifyKey(root, root) || !engine.StoreOwnKey(root) || !engine.CertifyKey(alice, root) ||
      !engine.StoreOwnKey(alice))
    throw Exception("The sample keys cannot be certified.");
  const std::string report = (sample.Path() / "Quarterly report.doc").string();
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before the file is signed.
  std::ofstream(report) << "Quarterly figures, for the board only.\n";
  TDesktopFileSet files(engine);
  files.WorkFolder = (sample.Path() / "work").string();
  fs::create_directories(files.WorkFolder);
  // The display lines choose the signer in SignFiles, and Alice's line also finds her row in the
  // sign form. They are built from the stored records so that both uses agree with the key tables.
  const std::string alice_line = MakeDisplayName(alice.OwnerName, alice_id, alice.GroupName);
  const std::string root_line = MakeDisplayName(root.OwnerName, root_id, root.GroupName);
  std::vector<std::string> made;
  // Alice signs first and the root second, over the same report. The pictures below take the
  // signature at index 0 as Alice's, so the order matters.
  if (!files.SignFiles({report}, made, SignatureHeaderLines(), kSignatureExtension, alice_line) ||
      !files.SignFiles({report}, made, SignatureHeaderLines(), kSignatureExtension, root_line))
    throw Exception("The sample file cannot be signed: " + engine.LastError);

  const TFormStrings forms = MakeFormStrings(kDesktopVersion);
  TShooter shooter(folder);
  {
    TSignForm form(files, forms.Sign, TSignMode::Sign, {false, {}});
    // The recursive flag makes the search go into the branches; without it only top-level rows are
    // compared. When nothing matches, the form is still shot with whatever selection it has.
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
    // Pages count from 0, so this is the second tab. The same form is shot twice, once for each
    // page.
    form.Pages().setCurrentIndex(1);
    shooter.Shoot(form, "verify_form_history");

    // This is a copy, so cutting its chain later leaves the form's own list as it was.
    TSignatureInfo info = form.Signatures().at(0);
    TSignaturePropertiesForm properties;
    properties.setWindowTitle(QString::fromStdString(SignaturePropertiesCaption(form.FileLabel())));
    properties.ShowSignature(info);
    shooter.Shoot(properties, "signature_properties");
    // The same signature with its certifier's block gone: the chain breaks at Alice's key.
    info.Chain.pop_back();
    // The stored break belongs to the full chain and must be worked out again after the cut. With
    // Alice's key and the root's in the chain, removing the last leaves Alice's alone, and nothing
    // in it vouches for her key any more.
    info.ChainBreak = TDesktopFileSet::VerifyKeyChain(info.Chain);
    // A second form keeps the first one's picture and title apart from the altered signature; the
    // title is read from the first, which is still alive in this block.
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
  return tesser::RunShotsProgram(argc, argv, "tm_signature_shots", tesser::RenderSignatureShots);
}
