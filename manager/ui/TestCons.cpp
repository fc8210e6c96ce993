/*
 * Runs the tester on a worker thread and keeps all widget changes on the GUI thread.
 * StartTestClick resets the marks and starts the thread, whose callbacks copy their data into
 * calls queued to the dialog. The last queued call is RunEnded, which joins the thread and frees
 * the buttons. Since running_ is changed on the GUI thread alone, it needs no lock.
 */
#include "manager/ui/TestCons.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesser {
namespace {

QCheckBox* MarkBox(const char* caption, const char* name, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromUtf8(name));
  // The marks show results; nobody ticks them.
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->setFocusPolicy(Qt::NoFocus);
  box->setEnabled(false);
  return box;
}

}  // namespace

TTestInstall::TTestInstall(QWidget* parent) : TTestInstall(std::make_unique<TConnectionTester>(), parent) {}

TTestInstall::TTestInstall(std::unique_ptr<TConnectionTester> tester, QWidget* parent)
    : QDialog(parent), tester_(std::move(tester)) {
  setWindowTitle(QStringLiteral("Test TesserMail Install"));
  TestListen = MarkBox("Tested Connecting", "TestListen", this);
  TestOut = MarkBox("Tested Sending", "TestOut", this);
  TestIn = MarkBox("Tested Receiving", "TestIn", this);
  TestDNS = MarkBox("Tested DNS Servers", "TestDNS", this);
  TestOK = MarkBox("Testing Successfull", "TestOK", this);
  StartTest = new QPushButton(QStringLiteral("Start Test"), this);
  StartTest->setDefault(true);
  Exit = new QPushButton(QStringLiteral("Exit"), this);
  Exit->setEnabled(false);
  TestResults = new QPlainTextEdit(this);
  TestResults->setObjectName(QStringLiteral("TestResults"));
  TestResults->setReadOnly(true);
  TestResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TestResults->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* marks = new QVBoxLayout;
  for (QCheckBox* box : {TestListen, TestOut, TestIn, TestDNS, TestOK}) marks->addWidget(box);
  marks->addStretch();
  marks->addWidget(StartTest);
  marks->addWidget(Exit);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(marks);
  layout->addWidget(TestResults, 1);
  resize(620, 360);

  connect(StartTest, &QPushButton::clicked, this, [this] { StartTestClick(); });
  connect(Exit, &QPushButton::clicked, this, &QDialog::accept);
}

TTestInstall::~TTestInstall() {
  if (worker_.joinable()) {
    // Stop comes before join, which would otherwise wait for the whole run. The join itself is
    // required, because destroying a joinable std::thread ends the program. The worker's reports
    // are queued without waiting for the GUI thread, so they cannot block this join.
    tester_->Stop();
    worker_.join();
  }
}

QCheckBox* TTestInstall::Box(TTestCheck check) const {
  switch (check) {
    case TTestCheck::Listen:
      return TestListen;
    case TTestCheck::Out:
      return TestOut;
    case TTestCheck::In:
      return TestIn;
    case TTestCheck::DNS:
      return TestDNS;
    case TTestCheck::OK:
      return TestOK;
  }
  // Reached just for a value outside the enumeration.
  return TestOK;
}

void TTestInstall::StartTestClick() {
  if (running_) return;
  // Assigning a new thread to one that is still joinable would call std::terminate.
  if (worker_.joinable()) worker_.join();
  running_ = true;
  StartTest->setEnabled(false);
  for (QCheckBox* box : {TestListen, TestOut, TestIn, TestDNS, TestOK}) {
    // Enabled so that the marks are drawn as live during and after a run; they still take neither
    // mouse nor focus.
    box->setEnabled(true);
    box->setChecked(false);
  }
  TestResults->clear();

  // Every report is queued to this dialog; those still queued when it goes are dropped with it.
  const auto post = [this](auto call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
  worker_ = std::thread([this, post] {
    TConnectionTestEvents events;
    events.Logged = [post, this](const std::string& block) {
      // The text is copied into the queued call, because the worker's string may be gone by the
      // time the call runs.
      post([this, text = QString::fromStdString(block)] {
        QString lines = text;
        // Turns "a\r\nb" into "a\nb", so that the memo gets plain line ends.
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        TestResults->appendPlainText(lines);
      });
    };
    events.Checked = [post, this](TTestCheck check, bool on) {
      post([this, check, on] { Box(check)->setChecked(on); });
    };
    events.Failed = [post, this](const std::string& text) {
      post([this, message = QString::fromStdString(text)] {
        QMessageBox::information(this, QApplication::applicationName(), message);
      });
    };
    tester_->Run(events);
    // Queued calls to one object are delivered in order, so this one starts after the reports
    // posted before it.
    post([this] { RunEnded(); });
  });
}

void TTestInstall::RunEnded() {
  // The worker posted this call as its last act, so the join has next to nothing to wait for.
  if (worker_.joinable()) worker_.join();
  running_ = false;
  StartTest->setEnabled(true);
  Exit->setEnabled(true);
}

// Escape reaches a dialog through reject rather than closeEvent, so both have to refuse while a
// test runs.
void TTestInstall::reject() {
  if (!running_) QDialog::reject();
}

void TTestInstall::closeEvent(QCloseEvent* event) {
  if (running_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

}  // namespace tesser
