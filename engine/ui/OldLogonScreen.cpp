/*
 * Builds the dialog's widgets and leaves the decisions to controller_: selection and password
 * edits are pushed into it as they happen, while Prepare() pulls its texts and user list back out.
 * exec() runs Prepare() before the modal loop and skips the loop when that fails. accept() and
 * reject() tell the controller the outcome before the dialog closes.
 */
#include "engine/ui/OldLogonScreen.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "engine/ui/LogonScreen.h"
#include "engine/ui/NoTask.h"
#include "engine/ui/WindowPlacement.h"

namespace tesser {

TOldLogonScreen::TOldLogonScreen(QWidget* parent)
    : QDialog(parent),
      bf1_(this),
      version_(new QLabel(this)),
      product_(new QLabel(this)),
      userid_(new QComboBox(this)),
      password_(new QLineEdit(this)),
      logon_(new QPushButton(QStringLiteral("Logon"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QString::fromUtf8(TLogonScreen::kCaption));
  // CustomizeWindowHint drops the default title bar buttons, leaving the title alone.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  new TNoTask(this, false);  // owned by the dialog
  bf1_.Title = TOldLogonController::kBrowseTitle;
  bf1_.Folder = foMyComputer;

  controller_.BrowseForFolder = [this]() -> std::optional<std::string> {
    if (!bf1_.Execute()) return std::nullopt;
    return bf1_.Path();
  };
  // The box belongs to the dialog's parent because the dialog itself is still hidden while
  // Prepare() runs.
  controller_.ShowMessage = [this](const std::string& text) {
    QMessageBox::information(parentWidget(), QApplication::applicationName(), QString::fromStdString(text));
  };

  QFont heading = version_->font();
  heading.setBold(true);
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  version_->setFont(heading);
  EchoStars(*password_);
  logon_->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("User"), this), 0, 0);
  fields->addWidget(userid_, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
  fields->addWidget(password_, 1, 1);
  fields->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(logon_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(version_);
  layout->addWidget(product_);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  setFixedWidth(340);

  QObject::connect(userid_, &QComboBox::currentIndexChanged, this,
                   [this](int index) { controller_.SetItemIndex(index); });
  QObject::connect(password_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { controller_.SetPassword(text.toStdString()); });
  QObject::connect(logon_, &QPushButton::clicked, this, &TOldLogonScreen::accept);
  QObject::connect(cancel_, &QPushButton::clicked, this, &TOldLogonScreen::reject);
}

bool TOldLogonScreen::Prepare() {
  if (!controller_.Showing()) return false;
  version_->setText(QString::fromStdString(controller_.Version));
  product_->setText(QString::fromStdString(controller_.Product));
  // Refilling the box changes its current index, and the lambda connected in the constructor would
  // write those passing values into the controller before ItemIndex() is read below. The blocker
  // holds until the return, so the restored index is not echoed back either.
  const QSignalBlocker block(userid_);
  userid_->clear();
  for (const std::string& user : controller_.Users()) userid_->addItem(QString::fromStdString(user));
  userid_->setCurrentIndex(controller_.ItemIndex());
  return true;
}

int TOldLogonScreen::exec() {
  if (!Prepare()) {
    // QDialog::exec() is not reached here, so result() would otherwise keep the value of an
    // earlier run.
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void TOldLogonScreen::accept() {
  // Comes first because QDialog::accept() emits accepted() and finished(), whose slots should find
  // the controller up to date.
  controller_.Logon();
  QDialog::accept();
}

void TOldLogonScreen::reject() {
  // Escape and closing the window also arrive here through QDialog, so the controller hears of
  // those cancels too.
  controller_.Cancel();
  QDialog::reject();
}

void TOldLogonScreen::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen(*this);
  // The combo box was created earlier and would otherwise come first in the focus order.
  password_->setFocus();
}

}  // namespace tesser
