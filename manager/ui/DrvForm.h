#pragma once
// TDrvForm: the modal dialog "Select Drives to Search" in which the manager's person ticks the drives the
// mail-program detection searches, and the choice that shows it. Main thread only.
#include <QDialog>

#include "platform/DriveTable.h"

class QPushButton;

namespace tesser {

class TCheckListBox;

class TDrvForm : public QDialog {
 public:
  explicit TDrvForm(QWidget* parent = nullptr);

  TCheckListBox* DrvList;
  QPushButton* OKBtn;
};

// Lists the drives to search (ListSearchDrives). With more than one, shows them in TDrvForm, each ticked
// unless remote, and makes the ticked ones the search list; false when the dialog is closed other than
// with OK, which cancels the detection, and the search list then stays as listed. With one drive or
// none there is no dialog.
bool ChooseSearchDrives(const DriveTable& drives, QWidget* parent = nullptr);

}  // namespace tesser
