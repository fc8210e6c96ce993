#pragma once
// The synchronisation page (RemoteFileSync): which of the user's four key tables, the remote database
// file (remembered per choice in WS.INI), its password, and "Synchronize". Main thread only.
#include <QWidget>
#include <memory>

#include "engine/SessionRecord.h"
#include "manager/RemoteSync.h"
#include "manager/ui/KeyFileDialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesser {

class TRemoteFileSyncPage : public QWidget {
 public:
  // dialogs: nullptr gives the Qt file dialogs.
  TRemoteFileSyncPage(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs* dialogs = nullptr,
                      QWidget* parent = nullptr);
  ~TRemoteFileSyncPage() override;

  // SyncDatabases1Click: the remembered files read again, the chosen one shown.
  void SyncDatabases1Click();
  void SyncTypeChange();
  void SelectDBFileClick();
  void SyncStartClick();

  QComboBox* SyncType;
  QPushButton* SelectDBFile;
  QPushButton* RemoteDBFile;  // the label that also chooses
  QLineEdit* RemoteFilePass;
  QPushButton* SyncStart;

 private:
  TTesserMGR& engine_;
  TSessionRecord& session_;
  TKeyFileDialogsChoice dialogs_;
  TRemoteSync sync_;
};

}  // namespace tesser
