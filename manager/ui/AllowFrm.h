#pragma once
// TAccessControl: the dialog "TesserMail Access Control" in which the addresses the proxy takes
// connections from, and those it refuses, are edited one a line. The dialog only shows and gives back
// the lines; the communication page reads and stores them. Main thread only.
#include <QDialog>

#include "manager/CommSettings.h"

class QPlainTextEdit;
class QPushButton;

namespace tesser {

class TAccessControl : public QDialog {
 public:
  explicit TAccessControl(QWidget* parent = nullptr);

  // The memos := the lists, one entry a line (the design lines go in every case).
  void SetLists(const TAccessLists& lists);
  // The memos' lines as typed.
  TAccessLists Lists() const;

  QPlainTextEdit* Allow;
  QPlainTextEdit* Deny;
  QPushButton* OK;
  QPushButton* Cancel;
};

}  // namespace tesser
