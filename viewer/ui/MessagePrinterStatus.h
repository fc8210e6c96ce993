#pragma once
// TmsMessagePrinterStatus: the status window while a message prints: caption "Printing", a fixed dialog
// border, centred on the screen; a printer picture, the label Status (at first "Printing...") and the
// button "Cancel" (default, also Escape and the close box), which sets Cancel. The printer hides and
// frees it when it is done.
#include <QDialog>
#include <string>

#include "viewer/MessagePrinter.h"

class QLabel;
class QPushButton;

namespace tesser {

class TmsMessagePrinterStatus final : public QDialog, public IPrinterStatus {
 public:
  explicit TmsMessagePrinterStatus(QWidget* parent = nullptr);

  void SetStatus(const std::string& text) override;
  bool Cancel() const override { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

  QLabel* Image;
  QLabel* Status;
  QPushButton* ButtonCancel;

 protected:
  // Escape and the close box ask to cancel; the window stays until printing ends.
  void reject() override;

 private:
  bool cancel_ = false;
};

}  // namespace tesser
