#pragma once
// The set-up program's secondary windows: the backdrop behind the wizard, the advice for Calypso-family
// mail programs, the wait window of the finish, and two forms that are made at start and never shown.
// Main thread only.
#include <QDialog>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tesser {

struct TBackdropPlacement;

// "Installing TesserMail": teal, the product picture and a small "TM"; disabled, minimize button only.
class TBackDropForm : public QWidget {
 public:
  explicit TBackDropForm(QWidget* parent = nullptr);
  // Sizes the form: no task bar can be asked for on this system, so it is maximized.
  void FormCreate();
  void Place(const TBackdropPlacement& placement);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// "Letterbox Timeout Settings.": the advice text, OK and a picture of the property sheet; a click on the
// picture closes it like OK.
class TCalyTimeout : public QDialog {
 public:
  explicit TCalyTimeout(QWidget* parent = nullptr);

  QLabel* Label1;
  QWidget* Image1;
  QPushButton* OKBtn;

  void Image1Click() { accept(); }
};

// "Please Wait...": stays on top while set-up saves its data.
class TSaveData : public QWidget {
 public:
  explicit TSaveData(QWidget* parent = nullptr);
};

// "Preparing to Install": made, never shown.
class TPrepForm : public QWidget {
 public:
  explicit TPrepForm(QWidget* parent = nullptr);
};

// "Microsoft Outlook Extended Support": made, never shown.
class TPromptUserOutlook : public QDialog {
 public:
  explicit TPromptUserOutlook(QWidget* parent = nullptr);
};

}  // namespace tesser
