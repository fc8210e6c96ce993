// Renders the encrypt (by key and by password), Zip, extraction and shred dialogs into PNG files, over a
// throw-away installation with a few keys of its own: tm_dialog_shots [folder]
#include <stdlib.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/DesktopStrings.h"
#include "desktop/RecentFolders.h"
#include "desktop/ui/EncryptForm.h"
#include "desktop/ui/ExtractForm.h"
#include "desktop/ui/KeyTreeView.h"
#include "desktop/ui/ShredForm.h"
#include "desktop/ui/shots/ShotsInstallation.h"
#include "engine/KeyTables.h"
#include "engine/ui/Shots.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// Key rows alone: the tree shows them; nothing is encrypted here.
void PlaceKey(const std::string& key_file, const std::string& key_id, const std::string& owner,
              const std::string& group) {
  // InitKeyRecord runs before the assignments, so the fields below are set on a prepared record.
  // The address doubles as the owner name, because the tree rows are labelled from owner, id and
  // group.
  TKeyRecord record;
  InitKeyRecord(record);
  record.KeyId = key_id;
  record.KeyType = "QOR";
  record.OwnerName = owner;
  record.GroupName = group;
  record.Addresses = owner;
  // This runs once per key, so a file that takes several keys goes through it again with rows
  // already in it. The rows placed before have to survive that, or the first own key could not be
  // picked in the tree later.
  CreateKeyTables(key_file);
  if (!WriteKeyRecord(key_file, record, true)) throw Exception("The sample key " + key_id + " is not stored");
}

// Answers nothing: no message shows while the pictures are taken.
class TSilentMessages : public IDesktopMessages {
 public:
  // Every box is answered with cancel, whatever its kind or buttons, so a question put by a dialog
  // never waits for a person. The text is dropped, so a dialog's complaint leaves no trace in the
  // run.
  int ShowMessageBox(TMessageKind, const std::string&, TMessageButtons) override { return kMessageCancel; }
};

// The installation comes first because its constructor points the registry, HOME and XDG variables
// at the temp folder. Locals are destroyed in reverse order, so the forms, the context and the
// file set are gone before the installation ends its engine and deletes the folder.
std::vector<TShot> RenderDialogShots(const std::string& folder) {
  TShotsInstallation installation("tesser-dialog-shots");
  TTesserMGR& engine = installation.Engine();
  // Both own keys have the same address. Only id and group tell them apart, which is why the
  // selection below needs the full display name.
  PlaceKey(engine.MyKeysFile, "A1B2C3D4", "alice@example.com", "Personal");
  PlaceKey(engine.MyKeysFile, "E5F6A7B8", "alice@example.com", "Business");
  PlaceKey(engine.RecipientsFile, "0F1E2D3C", "bob@example.com", "Personal");
  PlaceKey(engine.RecipientsFile, "4B5A6978", "carol@example.com", "Personal");
  PlaceKey(engine.RecipientsFile, "8C9DAEBF", "dave@example.org", "Business");

  TDesktopFileSet file_set(engine);
  TSilentMessages messages;
  TDesktopSettings settings;
  settings.ShredTimes = 3;
  // The context holds plain pointers to the file set, the messages and the settings. These locals
  // must outlive every form built from it, so keep them declared ahead of the forms.
  TDialogContext context;
  context.FileSet = &file_set;
  context.Messages = &messages;
  context.Dirs.DesktopDir = (installation.Path() / "Desktop").string();
  context.Dirs.WorkDir = (installation.Path() / "work/").string();
  context.Dirs.LocalListsFile = (installation.Path() / "loc.ini").string();
  fs::create_directories(context.Dirs.DesktopDir);
  // The recent folders are written before a form exists, so a form that reads the list while it is
  // built finds both entries. The second entry is only a line in the list; no such folder is made
  // here.
  WriteRecentFolders(context.Dirs.LocalListsFile, kEncryptFoldersSection,
                     {context.Dirs.DesktopDir, "/srv/archive"});
  context.Forms = MakeFormStrings(kDesktopVersion);
  context.Settings = &settings;

  TShooter shooter(folder);
  {
    TEncryptForm form(context, TEncryptMode::Encrypt, {}, "encrypted1");
    form.show();
    // The owner, id and group must be the ones given to PlaceKey for the first own key. Change
    // them in both places, or the row is not found.
    form.KeyTreeView().setCurrentItem(
        form.KeyTreeView().FindItem(MakeDisplayName("alice@example.com", "A1B2C3D4", "Personal")));
    shooter.Shoot(form, "encrypt-own-keys");
  }
  {
    TEncryptForm form(context, TEncryptMode::Encrypt, {}, "encrypted2");
    form.show();
    form.SwitchKeyView();
    // setChecked emits toggled but not clicked, so what the form does on this choice shows in the
    // picture only if it listens to the state change.
    form.ByPasswordRadio().setChecked(true);
    form.PasswordEdit().setText("secret");
    shooter.Shoot(form, "encrypt-password");
  }
  {
    TEncryptForm form(context, TEncryptMode::Zip, {}, "archive1");
    form.show();
    shooter.Shoot(form, "zip");
  }
  {
    TExtractForm form(context, {});
    form.show();
    shooter.Shoot(form, "extract");
  }
  {
    TShredForm form(context, {});
    form.show();
    shooter.Shoot(form, "shred");
  }
  return shooter.Take();
}

}  // namespace
}  // namespace tesser

// The renderer is handed over, not called. Qt allows no widget before its application object
// exists, so the forms may be built only once RunShotsProgram calls back.
int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_dialog_shots", tesser::RenderDialogShots);
}
