// The main window's secure FTP menus: "&New Account", and one item per account in "Remove Account",
// "Connect" and "Store at secure FTP archive site", rebuilt after every expand and every new or removed
// account; and the viewer's double click on an FTP folder.
#include <QAction>
#include <QMenu>
#include <QTimer>
#include <memory>

#include "desktop/EncryptJobs.h"
#include "desktop/FtpBrowse.h"
#include "desktop/FtpCurlClient.h"
#include "desktop/FtpForms.h"
#include "desktop/ui/FTPEncryptForm.h"
#include "desktop/ui/NewFTPForm.h"
#include "desktop/ui/TesserForm.h"

namespace tesser {

TFTPAccounts TTesserForm::FtpAccounts() const {
  return TFTPAccounts(*file_set_, MakeFTPSettings(dirs_.Version, dirs_.WorkDir));
}

void TTesserForm::RebuildFtpMenus() {
  QMenu* remove = Item(*FTPPopUp, "Remove Account")->menu();
  QMenu* connect_to = Item(*FTPPopUp, "Connect")->menu();
  QMenu* store = Item(*ArchivePopUp, "Store at secure FTP archive site")->menu();
  for (QMenu* menu : {remove, connect_to, store}) menu->clear();
  TFTPAccounts accounts = FtpAccounts();
  for (const TFTPMenuEntry& entry : FTPMenuEntries(accounts)) {
    const auto add = [&](QMenu* menu, auto call) {
      QAction* action = menu->addAction(QString::fromStdString(entry.Caption));
      action->setStatusTip(QString::fromStdString(entry.Hint));
      action->setToolTip(QString::fromStdString(entry.Hint));
      connect(action, &QAction::triggered, this, [this, hint = entry.Hint, call] { call(hint); });
    };
    add(remove, [this](const std::string& hint) {
      TFTPAccounts current = FtpAccounts();
      // Later: the menu that holds this item is cleared by the rebuild.
      if (RemoveFTPAccountEntry(current, Messages(), hint))
        QTimer::singleShot(0, this, [this] { RebuildFtpMenus(); });
    });
    add(connect_to, [this](const std::string& hint) {
      TFTPAccounts current = FtpAccounts();
      ConnectFTPSite(*viewer_, current, Messages(), hint, std::make_shared<TCurlFtpClient>());
    });
    add(store, [this](const std::string& hint) { StoreAtFTPSiteDialog(hint); });
  }
}

void TTesserForm::NewFTPAccount() {
  TFTPAccounts accounts = FtpAccounts();
  TWTimer->stop();
  {
    TNewFTPForm form(accounts, *file_set_, Messages(), forms_.NewFTPAccount, this);
    form.exec();
  }
  RebuildFtpMenus();
  RestartInactivityTimer();
}

void TTesserForm::StoreAtFTPSiteDialog(const std::string& hint) {
  TFTPAccounts accounts = FtpAccounts();
  std::vector<TEncryptJob> collected;
  TFTPEncryptContext context;
  context.Accounts = &accounts;
  context.Files = file_set_.get();
  context.Messages = &Messages();
  context.MakeClient = [] { return std::make_unique<TCurlFtpClient>(); };
  context.CollectJobs = [this, &collected](bool decrypt_first) {
    std::vector<std::string> folders;
    collected.clear();
    viewer_->CollectEncryptJobs(collected, folders, false, decrypt_first);
    return collected;
  };
  context.ShredTimes = settings_.ShredTimes;
  TWTimer->stop();
  {
    TFTPEncryptForm form(std::move(context), hint, forms_.FTP, this);
    form.exec();
  }
  // The copies extracted for the archive go whatever became of it.
  for (const TEncryptJob& job : collected) SweepExtractedJob(job, dirs_.WorkDir, settings_.ShredTimes);
  RebuildFtpMenus();
  RestartInactivityTimer();
}

void TTesserForm::OpenFTPFolder(TMSTreeNode& folder) {
  TFTPAccounts accounts = FtpAccounts();
  tesser::OpenFTPFolder(*viewer_, accounts, folder);
}

}  // namespace tesser
