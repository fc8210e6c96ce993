/*
 * Shows one modal Qt message box and turns the way it was closed into a TViewerAnswer. The message
 * kind picks the icon, and the button set picks the standard buttons together with their default
 * and Escape buttons. The button clicked is then mapped back to an answer; when there is none, the
 * button set alone decides it.
 */
#include "viewer/ui/ViewerMessageBox.h"

#include <QMessageBox>
#include <QString>

namespace tesser {
namespace {

QMessageBox::Icon IconOf(TViewerMessageKind kind) {
  switch (kind) {
    case TViewerMessageKind::Error:
      return QMessageBox::Critical;
    case TViewerMessageKind::Question:
      return QMessageBox::Question;
    case TViewerMessageKind::Information:
      // Falls out to the shared return below, which also serves a value outside the enum.
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

TViewerAnswer TViewerMessageBox::ShowMessageBox(TViewerMessageKind kind, const std::string& title,
                                                const std::string& text, TViewerButtons buttons) {
  QMessageBox box(IconOf(kind), QString::fromStdString(title.empty() ? std::string(kViewerTitle) : title),
                  QString::fromStdString(text), QMessageBox::NoButton, parent_);
  // Qt's default format guesses whether a text is rich text, so "<b>x</b>" would lose its tags; as
  // plain text it is shown as written.
  box.setTextFormat(Qt::PlainText);
  switch (buttons) {
    case TViewerButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Ok);
      break;
    case TViewerButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case TViewerButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
      break;
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // clickedButton() may be null; NoButton then goes through default to the fallback below.
  switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
    case QMessageBox::Ok:
      return TViewerAnswer::Ok;
    case QMessageBox::Yes:
      return TViewerAnswer::Yes;
    case QMessageBox::No:
      return TViewerAnswer::No;
    case QMessageBox::Cancel:
      return TViewerAnswer::Cancel;
    default:
      break;
  }
  // Closed without a button.
  if (buttons == TViewerButtons::YesNo) return TViewerAnswer::No;
  return buttons == TViewerButtons::OkCancel ? TViewerAnswer::Cancel : TViewerAnswer::Ok;
}

}  // namespace tesser
