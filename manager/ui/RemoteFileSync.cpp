/*
 * Brings one of the user's key tables into step with a remote database file, in four numbered
 * steps on one page. TRemoteSync does the work and remembers a remote file for each choice; the
 * page hands it the choice, path and password and shows the message it returns. The chosen path is
 * held only as the text of the RemoteDBFile button.
 */
#include "manager/ui/RemoteFileSync.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesser {

TRemoteFileSyncPage::TRemoteFileSyncPage(TTesserMGR& engine, TSessionRecord& session,
                                         IKeyFileDialogs* dialogs, QWidget* parent)
    : QWidget(parent), engine_(engine), session_(session), dialogs_(dialogs, this), sync_(engine) {
  auto* column = new QVBoxLayout(this);
  auto* type = new QGroupBox("1. Select Local Files to synchronize");
  auto* type_row = new QHBoxLayout(type);
  SyncType = new QComboBox;
  for (const char* name : kSyncTypes) SyncType->addItem(name);
  // Starts with no choice, index -1. Set before the signals are connected, so SyncTypeChange does
  // not run for it.
  SyncType->setCurrentIndex(-1);
  type_row->addWidget(SyncType);
  type_row->addStretch();
  column->addWidget(type);

  auto* remote = new QGroupBox("2. Select Remote Database File");
  auto* remote_row = new QHBoxLayout(remote);
  SelectDBFile = new QPushButton("...");
  SelectDBFile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  RemoteDBFile = new QPushButton;
  RemoteDBFile->setFlat(true);
  RemoteDBFile->setStyleSheet("text-align: left");
  // With the width ignored, a long path is cut off rather than widening the page; the minimum
  // below keeps it readable.
  RemoteDBFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  RemoteDBFile->setMinimumWidth(300);
  remote_row->addWidget(SelectDBFile);
  remote_row->addWidget(RemoteDBFile, 1);
  column->addWidget(remote);

  auto* password = new QGroupBox("3. Enter a Password for the Remote File");
  auto* password_row = new QHBoxLayout(password);
  RemoteFilePass = new QLineEdit;
  RemoteFilePass->setEchoMode(QLineEdit::Password);
  password_row->addWidget(RemoteFilePass);
  password_row->addStretch();
  column->addWidget(password);

  auto* start = new QGroupBox("4. Click Synchronize to Update the Files.");
  auto* start_row = new QHBoxLayout(start);
  SyncStart = new QPushButton("Synchronize");
  start_row->addWidget(SyncStart);
  start_row->addStretch();
  column->addWidget(start);
  column->addStretch();

  connect(SyncType, &QComboBox::currentIndexChanged, this, [this] { SyncTypeChange(); });
  connect(SelectDBFile, &QPushButton::clicked, this, [this] { SelectDBFileClick(); });
  connect(RemoteDBFile, &QPushButton::clicked, this, [this] { SelectDBFileClick(); });
  connect(SyncStart, &QPushButton::clicked, this, [this] { SyncStartClick(); });
}

TRemoteFileSyncPage::~TRemoteFileSyncPage() = default;

void TRemoteFileSyncPage::SyncDatabases1Click() {
  sync_.Reload();
  if (SyncType->currentIndex() >= 0) SyncTypeChange();
}

// Replaces the path on show, including one picked by hand for the previous choice.
void TRemoteFileSyncPage::SyncTypeChange() {
  RemoteDBFile->setText(QString::fromStdString(sync_.RemoteFile(SyncType->currentIndex())));
}

void TRemoteFileSyncPage::SelectDBFileClick() {
  const int choice = SyncType->currentIndex();
  // The range test keeps -1 from being used as an index; the dialog then gets an empty name. A
  // cancelled dialog leaves the path alone.
  const std::string name =
      choice >= 0 && choice < static_cast<int>(kSyncFileNames.size()) ? kSyncFileNames[choice] : "";
  if (const auto file = dialogs_->ChooseRemoteFile(RemoteDBFile->text().toStdString(), name))
    RemoteDBFile->setText(QString::fromStdString(*file));
}

void TRemoteFileSyncPage::SyncStartClick() {
  // Off for the whole run, so a second click cannot start another one while a logon or message box
  // is open.
  SyncStart->setEnabled(false);
  const int choice = SyncType->currentIndex();
  const std::string remote = RemoteDBFile->text().toStdString();
  const std::string password = RemoteFilePass->text().toStdString();
  const bool complete = choice >= 0 && !remote.empty() && !password.empty();
  // An incomplete form goes straight to Synchronize for its message, without a logon. A complete
  // one needs the session, and a cancelled logon does nothing.
  if (!complete || engine_.OpenSession(session_)) {
    const std::string message = sync_.Synchronize(choice, remote, password);
    if (!message.empty()) engine_.Ui().MessageBox(message, "", TMsgButtons::OK);
    SyncDatabases1Click();
  }
  SyncStart->setEnabled(true);
}

}  // namespace tesser
