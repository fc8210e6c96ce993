/*
 * Puts the wizard's questions on screen as Qt dialogs over parent_ and turns the answers back into
 * plain C++ values, so callers handle no Qt types. Text is taken as UTF-8 and returned as UTF-8.
 * Each call blocks until the person answers, and a question that is dismissed comes back as false,
 * Cancel or an empty optional.
 */
#include "setup/ui/QtSetupPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "setup/ui/SmallForms.h"

namespace tesser {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Title() { return QStringLiteral("TesserMail Setup"); }

}  // namespace

void TQtSetupPrompts::Message(std::string_view text) {
  QMessageBox::information(parent_, Title(), Q(text));
}

bool TQtSetupPrompts::AskYesNo(std::string_view text) {
  return QMessageBox::question(parent_, Title(), Q(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

bool TQtSetupPrompts::AskOkCancel(std::string_view text) {
  return QMessageBox::question(parent_, Title(), Q(text), QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

TOkCancelIgnore TQtSetupPrompts::AskOkCancelIgnore(std::string_view text) {
  const auto answer = QMessageBox::information(parent_, Title(), Q(text),
                                               QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Ignore);
  // Whatever is neither Ok nor Ignore, closing the box included, counts as Cancel.
  if (answer == QMessageBox::Ok) return TOkCancelIgnore::OK;
  return answer == QMessageBox::Ignore ? TOkCancelIgnore::Ignore : TOkCancelIgnore::Cancel;
}

bool TQtSetupPrompts::InputBox(std::string_view title, std::string_view prompt, std::string& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_, Q(title), Q(prompt), QLineEdit::Normal, Q(value), &ok);
  // value is written only on OK, so after a cancel the caller still holds the default it passed
  // in.
  if (ok) value = text.toStdString();
  return ok;
}

std::optional<std::string> TQtSetupPrompts::SaveFileName(std::string_view title, std::string_view file_name,
                                                         std::string_view folder) {
  // A folder "C:/Mail" and the name "a.txt" suggest "C:/Mail/a.txt"; with no folder the bare name
  // is suggested.
  const QString start = Q(folder).isEmpty() ? Q(file_name) : Q(folder) + QLatin1Char('/') + Q(file_name);
  // The dialog does not ask before an existing file is chosen, so the path returned may name one.
  const QString chosen = QFileDialog::getSaveFileName(parent_, Q(title), start, QString(), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::optional<std::string> TQtSetupPrompts::OpenFileName(std::string_view default_name, std::string_view filters) {
  // "name|patterns|name|patterns" becomes Qt's "name (patterns);;name (patterns)" with the patterns
  // separated by blanks.
  const QStringList parts = Q(filters).split(QLatin1Char('|'));
  QStringList qt_filters;
  // Takes the parts in pairs; a last part without a partner is dropped. "Keys (*.key)|*.key;*.bak"
  // loses the bracket in its name and becomes "Keys (*.key *.bak)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const qsizetype bracket = name.indexOf(QLatin1String(" ("));
    if (bracket >= 0) name.truncate(bracket);
    qt_filters << name + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                      QLatin1Char(')');
  }
  const QString chosen =
      QFileDialog::getOpenFileName(parent_, QString(), Q(default_name), qt_filters.join(QStringLiteral(";;")));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

void TQtSetupPrompts::CalyTimeout() {
  TCalyTimeout form(parent_);
  form.exec();
}

}  // namespace tesser
