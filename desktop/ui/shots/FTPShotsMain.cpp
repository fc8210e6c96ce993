// Renders the two FTP dialogs into PNG files over a throw-away installation of their own (registry,
// users file and key tables in a temp folder), the site played by the scripted client:
// tm_ftp_shots [folder]
#include <stdlib.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/DesktopStrings.h"
#include "desktop/FtpAccounts.h"
#include "desktop/testing/FakeFtpClient.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/ui/FTPEncryptForm.h"
#include "desktop/ui/NewFTPForm.h"
#include "desktop/ui/shots/ShotsInstallation.h"
#include "engine/KeyTables.h"
#include "engine/ui/Shots.h"
#include "platform/Exception.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// A key of the tables, for the key tree to show (its blocks are not needed for that).
void PlaceKey(const std::string& key_file, const std::string& owner, const std::string& key_id) {
  TKeyRecord record;
  InitKeyRecord(record);
  record.OwnerName = owner;
  record.KeyId = key_id;
  record.KeyType = "QOR";
  record.GroupName = "Personal";
  // The version is set along with the names because this row stands for a complete key in the
  // tree, although it has no key blocks.
  record.Version = "QOR Strong 3.1-1";
  CreateKeyTables(key_file);
  if (!WriteKeyRecord(key_file, record, true))
    throw Exception("The sample key " + key_id + " is not stored.");
}

// Two forms are shot over one account store. The account has to be stored before the second form
// opens, and the messages collected from both are checked at the end, before the shots are handed
// back.
std::vector<TShot> RenderFTPShots(const std::string& folder) {
  TShotsInstallation sample("tesser-ftp-shots");
  TTesserMGR& engine = sample.Engine();
  PlaceKey(engine.MyKeysFile, "alice@example.com", "3A5F01C2");
  PlaceKey(engine.RecipientsFile, "bob@example.com", "77D0E4B9");
  PlaceKey(engine.RecipientsFile, "carol@example.org", "C01A9E55");

  TDesktopFileSet files(engine);
  // The file set takes the work folder without a final slash, while the FTP settings below get the
  // same path with one added. The folder is created before the account store is built on it.
  files.WorkFolder = (sample.Path() / "work").string();
  fs::create_directories(files.WorkFolder);
  TFTPAccounts accounts(files, MakeFTPSettings(kDesktopVersion, files.WorkFolder + "/"));
  // Server, login and password must equal the entry in the scripted client's logins further down,
  // and the default key id is the one placed for bob. A change on one side only breaks the match.
  TFTPAccount account;
  account.Name = "Archive server";
  account.Server = "ftp.example.com";
  account.Login = "alice";
  account.Password = "secret";
  account.DefaultKeyId = "77D0E4B9";
  // A refused account ends the run here, with the store's own reason, before its id is asked for.
  if (!accounts.AddFTPAccount(account))
    throw Exception("The sample account is not stored: " + accounts.LastError());
  const std::string key_id = accounts.NewKeyId();

  const TFormStrings forms = MakeFormStrings(kDesktopVersion);
  testing::ScriptedMessages messages;
  TShooter shooter(folder);
  {
    // The fields are filled but the form is never confirmed here, so the store still holds just
    // the account added above when the next form opens.
    TNewFTPForm form(accounts, files, messages, forms.NewFTPAccount);
    form.NameBox().setText("Office backup");
    form.ServerBox().setText("ftp.example.org");
    form.RootBox().setText("/backup");
    form.LoginBox().setText("alice");
    form.PasswordBox().setText("secret");
    form.ProxyBox().setText("192.168.1.10");
    shooter.Shoot(form, "ftp_new_account");
  }
  {
    TFTPEncryptContext context;
    context.Accounts = &accounts;
    context.Files = &files;
    context.Messages = &messages;
    // The lambda captures nothing and builds a new client on each call, so every connection meets
    // the same site, whatever an earlier one did. The port is the text 21, and the account above
    // sets none, so the login matches only if that port is used.
    context.MakeClient = [] {
      auto client = std::make_unique<testing::FakeFtpClient>();
      client->logins.insert({"ftp.example.com", "21", "alice", "secret"});
      // The empty name is the folder the site opens in. Lines in the Unix long format end in CR
      // LF; a leading d marks a folder and a leading dash a file.
      client->folders[""] =
          "drwxr-xr-x 2 alice users 4096 Dec 12 09:30 Incoming\r\n"
          "drwxr-xr-x 2 alice users 4096 Dec 10 17:02 Reports\r\n"
          "-rw-r--r-- 1 alice users 1520 Dec 11 08:15 Readme.txt\r\n";
      client->folders["Reports"] = "-rw-r--r-- 1 alice users 40960 Dec 10 17:02 Q4.figures.twf\r\n";
      return client;
    };
    TFTPEncryptForm form(std::move(context), key_id, forms.FTP);
    shooter.Shoot(form, "ftp_store");
    // Child 1 counts on the site being listed already and on its rows keeping the order of the
    // listing: Incoming is 0, Reports is 1. Reordering the text above would open another row.
    QTreeWidgetItem* reports = form.SiteTree().topLevelItem(0)->child(1);
    // The double click is what brings the folder's listing in. The file at child 0 exists only
    // after it, so this call has to stay ahead of the next two.
    form.SiteDoubleClicked(reports);
    form.SiteTree().setCurrentItem(reports->child(0));
    // Setting the current item is not a mouse click, so the click handler is called directly with
    // the same row.
    form.SiteClicked(reports->child(0));
    form.ChosenKeyRadio().setChecked(true);
    shooter.Shoot(form, "ftp_store_file_chosen");
  }
  // A message from either form fails the run, since the pictures would then show a dialog in
  // trouble. Only the first text is reported.
  if (!messages.shown.empty()) throw Exception("The dialogs reported: " + messages.Texts().front());
  return shooter.Take();
}

}  // namespace
}  // namespace tesser

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_ftp_shots", tesser::RenderFTPShots);
}
