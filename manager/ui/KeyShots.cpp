/*
 * Sets up a throwaway installation, drives a real manager window through its buttons and menu
 * actions and takes a picture of each state; three dialogs are then filled with sample values and
 * shot alone. The installation and its user have to exist before the window is constructed, since
 * construction runs the logon. The keys have to exist before the page buttons are clicked, since
 * the clicks load the lists. A failed set-up step raises an exception, so no pictures are
 * returned.
 */
#include "manager/ui/KeyShots.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "engine/ui/QtTesserMGR.h"
#include "manager/BulkKeys.h"
#include "manager/RoutingControl.h"
#include "manager/ui/AliasEditor.h"
#include "manager/ui/CertRequestForm.h"
#include "manager/ui/CreateKeys.h"
#include "manager/ui/KeyDetails.h"
#include "manager/ui/KeyManager.h"
#include "manager/ui/KeyPages.h"
#include "manager/ui/KeysPage.h"
#include "manager/ui/RecipPage.h"
#include "manager/ui/RemoteFileSync.h"
#include "engine/ui/ShotsScratch.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SharedBlock.h"

namespace tesser {
namespace {

// An installation with an Administrator without a password.
void MakeInstallation(const std::filesystem::path& root) {
  IniFile(root / "WS.INI").WriteString("WORKSTATION", "REMFILE0", "/srv/keys/Recips.DAT");
  IniFile(root / "Users.INI").WriteString("Policies", "Standard", "1");
  TQtTesserMGR engine;
  TUserRec user = engine.ReadUser(kAdministrator);
  user.Level = 255;
  user.DefaultEmail = "admin@example.test";
  // AddUser runs only if WriteUser succeeded; a failure of either raises with the engine's last
  // error.
  if (!engine.WriteUser(user) || !engine.AddUser(user, ""))
    throw Exception("Cannot make the pictures' user: " + engine.LastError);
}

// Own keys (their public halves among the recipients too), a signing key and a routing control.
void MakeKeys(TTesserMGR& engine) {
  // A fixed seed, which suits keys that are made only for the pictures.
  engine.SetSeed(std::vector<std::uint8_t>(32, 0x5A));
  const struct {
    bool shared;
    int kind;
    const char* owner;
    const char* addresses;
    int key_class;
  } keys[] = {{false, 0, "Alice Admin", "admin@example.test,alice@example.test", 1},
              {false, 0, "Alice Admin", "alice@example.test", 1},
              {false, 0, "Sales Desk", "sales@example.test", 2},
              {false, 2, "TesserMail Signing", "ca@example.test", 3},
              {true, 0, "Support Team", "support@example.test", 2}};
  // The addresses are one comma-separated text, split on the way in: the first row gives its key
  // two addresses, the second row one. The first failure stops the loop.
  for (const auto& k : keys) {
    if (!engine.CreateKeyPair(k.shared, k.kind, "13/12/2027", "Default", SplitAddresses(k.addresses),
                              k.key_class, k.owner, k.owner))
      throw Exception("Cannot make the pictures' keys: " + engine.LastError);
  }
  TKeyRecord control;
  InitKeyRecord(control);
  PrepareRoutingControl(control, EncodeDate(2026, 12, 13) + EncodeTime(4, 5, 9, 0));
  TRoutingControlForm form = RoutingControlForm(control);
  // The tree entry sought in RenderKeyShots begins with this name, so the two have to change
  // together.
  form.Name = "Legal desk";
  form.Aliases = "*@legal.example.test,joe@example.test";
  form.Inbound = {0, "", "archive@example.test", 0};
  form.Outbound = {0, "desk@example.test", "", 1};
  // An empty text means success here, unlike the bool results above.
  const std::string error = SaveRoutingControl(engine, control, form, true);
  if (!error.empty()) throw Exception("Cannot make the pictures' routing control: " + error);
}

// The first display name of the tree, selected.
void SelectFirstKey(QTreeWidget& tree) {
  // Display names are recognised by their slash, as in "Legal desk/09260413:Routing Control". With
  // no such entry the selection is left alone and the picture is still taken.
  const auto names = NodesContaining(tree, "/");
  if (!names.empty()) tree.setCurrentItem(names.front());
}

}  // namespace

std::vector<TShot> RenderKeyShots(const std::string& folder) {
  TShooter shooter(folder);
  const TShotsInstallation installation("tmkeyshots");
  MakeInstallation(installation.Path());
  {
    // The enclosing block destroys the window and its engine before the shared block's name is
    // removed below.
    TKeyManager window({});
    if (window.Ended() || !window.KeyPages)
      throw Exception("The manager window did not start for the pictures");
    MakeKeys(*window.Engine());
    window.ApplyView(false);
    window.show();
    // A stack lays out only the page it shows: each page is shown once so that its captions are
    // measured where they really sit.
    for (int i = 0; i < window.Pages->count(); ++i) {
      // Changing the index directly moves the stack without clicking a button, so the key lists
      // are not loaded by it; processing events lets each page be laid out before the next
      // replaces it.
      window.Pages->setCurrentIndex(i);
      QCoreApplication::processEvents();
    }
    TKeyPages& pages = *window.KeyPages;
    window.Button(TMgrCommand::UserKeysButton)->click();
    SelectFirstKey(*pages.Keys->EntityList);
    shooter.Shoot(window, "manager_keys_page");

    window.Button(TMgrCommand::PeopleButton)->click();
    SelectFirstKey(*pages.Recipients->reciplist);
    shooter.Shoot(window, "manager_recipients_page");
    // Without a matching entry the earlier selection stays and the picture is taken all the same.
    if (QTreeWidgetItem* control =
            NodeWithText(*pages.Recipients->reciplist, "Legal desk/09260413:Routing Control"))
      pages.Recipients->reciplist->setCurrentItem(control);
    shooter.Shoot(window, "manager_routing_control");

    window.Action(TMgrCommand::SynchronizeItem)->trigger();
    pages.Sync->SyncType->setCurrentIndex(0);
    shooter.Shoot(window, "manager_sync_page");
  }
  ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
  {
    TAliasEditor editor;
    editor.Prepare({"admin@example.test", "alice@example.test", "sales@example.test"},
                   {"alice@example.test", "ally@example.test"});
    shooter.Shoot(editor, "alias_editor");
  }
  {
    TCertRequestForm form;
    TCertRequestView view;
    view.Signers = {"Alice Admin/DSA-1A2B3C4D:Organisation", "TesserMail Signing/TES1A2B3C:Organisation"};
    view.Signer = 1;
    view.CertName = "Alice Admin";
    view.KeyRef = "9F3C2A71B0E4D58C";
    view.Emails = {"admin@example.test", "alice@example.test"};
    form.Prepare(view);
    shooter.Shoot(form, "cert_request");
  }
  {
    TCreateKeys create;
    // The sample lines part name and address with a comma or a tab, and the middle one carries two
    // addresses after its tab.
    create.SetRows(
        ParseBulkKeyLines({"Ann Archer,ann@example.test", "Bob Baker\tbob@example.test,robert@example.test",
                           "Carol Cole\tcarol@example.test"}));
    shooter.Shoot(create, "create_keys");
  }
  return shooter.Take();
}

}  // namespace tesser
