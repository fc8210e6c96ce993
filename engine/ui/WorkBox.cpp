/*
 * Builds a small captioned window without a close button and forces its first paint, because the
 * caller's long work then keeps the event loop from running.
 */
#include "engine/ui/WorkBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/ui/WindowPlacement.h"

namespace tesser {

TWorkBox::TWorkBox()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), panel_(new QLabel(this)) {
  panel_->setObjectName(QStringLiteral("ProgressDialog"));
  panel_->setAlignment(Qt::AlignCenter);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel_);
  setFixedSize(kWidth, kHeight);
}

void ShowWorkBox(std::unique_ptr<TWorkBox>& form, const std::string& caption, const std::string& text) {
  // Assigning destroys a box still held from an earlier call, once the new one is built.
  form = std::make_unique<TWorkBox>();
  form->setWindowTitle(QString::fromStdString(caption));
  form->ProgressDialog().setText(QString::fromStdString(text));
  CentreOnScreen(*form);
  form->show();
  form->ProgressDialog().repaint();
  QCoreApplication::processEvents();
}

}  // namespace tesser
