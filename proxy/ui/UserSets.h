#pragma once
// TUserSets: the "User Settings" dialog of the tray menu: the logged-on user's compression and decryption
// thresholds and progress displays, and three settings of the workstation. It only shows and edits
// values; the server form reads and stores them. Main thread only.
#include <QDialog>
#include <cstdint>

#include "engine/UsersFile.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;

namespace tesser {

// What the dialog edits: the user's options and the three WS.INI keys.
struct TUserSetsValues {
  TUserOptions Options;
  bool PassShare = false;  // [WORKSTATION] SHARE
  bool StartLogon = true;  // [STARTUP] STARTUP
  int AutoLogoff = 0;      // [DESKTOP] TIMEOUT, minutes
};

class TUserSets : public QDialog {
 public:
  explicit TUserSets(QWidget* parent = nullptr);

  // A type outside the three items leaves its group without a choice, and Values() gives it back as it
  // came; sizes and minutes outside their ranges show at the nearest end.
  void SetValues(const TUserSetsValues& values);
  TUserSetsValues Values() const;

  // The radio groups: the checked item's index, -1 when none.
  static int ItemIndex(const QButtonGroup& group);
  static void SetItemIndex(QButtonGroup& group, int index);

  QGroupBox* Compression;
  QButtonGroup* SelectComp;
  QSpinBox* CompMsg;
  QGroupBox* Decryption;
  QButtonGroup* SelectDec;
  QSpinBox* DecSize;
  QCheckBox* ProgressDisplay;
  QCheckBox* PassShare;
  QCheckBox* StartLogon;
  QSpinBox* AutoLogoff;
  QPushButton* Update;
  QPushButton* Cancel;

 private:
  TUserSetsValues loaded_;
};

}  // namespace tesser
