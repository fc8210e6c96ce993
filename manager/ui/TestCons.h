#pragma once
// TTestInstall: the dialog "Test TesserMail Install" over the connection tester. "Start Test" runs the
// test in a worker thread whose reports are queued to the GUI thread; the log memo and five disabled
// check boxes show them. "Exit" becomes usable once a run has ended and closes with OK. While a run is
// in progress neither a second run nor closing is possible; destroying the dialog ends the run's waits.
#include <QDialog>
#include <memory>
#include <thread>

#include "manager/ConnectionTester.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace tesser {

class TTestInstall : public QDialog {
 public:
  // Reads the settings now (ReadConnectionTestSettings); raises as that does.
  explicit TTestInstall(QWidget* parent = nullptr);
  explicit TTestInstall(std::unique_ptr<TConnectionTester> tester, QWidget* parent = nullptr);
  ~TTestInstall() override;

  bool Running() const { return running_; }

  QCheckBox* TestListen;
  QCheckBox* TestOut;
  QCheckBox* TestIn;
  QCheckBox* TestDNS;
  QCheckBox* TestOK;
  QPushButton* StartTest;
  QPushButton* Exit;
  QPlainTextEdit* TestResults;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartTestClick();
  void RunEnded();
  QCheckBox* Box(TTestCheck check) const;

  std::unique_ptr<TConnectionTester> tester_;
  std::thread worker_;
  bool running_ = false;
};

}  // namespace tesser
