/*
 * Puts two progress windows on the screen, one with a compression and an encryption panel and one
 * with a single gauge and two texts. Each form holds a model that decides captions, values,
 * visibility and positions, and the widgets only mirror it. The constructor builds the widgets
 * from the model once; after that every setter changes the model first and then calls Render,
 * which copies the model into the widgets and opens the window when the model says so. A change
 * made to a widget directly is lost at the next Render if the model holds that property.
 */
#include "proxy/ui/ProgressForms.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>

#include "engine/ui/WindowPlacement.h"

namespace tesser {
namespace {

QRect Rect(const TFormBounds& bounds) { return {bounds.Left, bounds.Top, bounds.Width, bounds.Height}; }

// Chooses the picture of a button and nothing more. Each panel has one button per state, and the
// model's Visible flags decide which of them show.
enum class TState { Working, Failed, Done };

// The state pictures: an hourglass-yellow disc while working, a red cross, a green tick.
QIcon StatePicture(TState state) {
  // The size matches the icon size set in StateButton, and all coordinates below are in this 20 by
  // 20 square.
  QPixmap picture(20, 20);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  switch (state) {
    case TState::Working:
      painter.setPen(QPen(QColor(0x8a, 0x6d, 0x00), 1.5));
      painter.setBrush(QColor(0xf2, 0xc2, 0x2e));
      painter.drawEllipse(QRectF(2, 2, 16, 16));
      painter.drawLine(QPointF(10, 10), QPointF(10, 5));
      painter.drawLine(QPointF(10, 10), QPointF(14, 10));
      break;
    case TState::Failed:
      painter.setPen(QPen(QColor(0xc0, 0x20, 0x20), 3));
      painter.drawLine(QPointF(4, 4), QPointF(16, 16));
      painter.drawLine(QPointF(16, 4), QPointF(4, 16));
      break;
    case TState::Done:
      painter.setPen(QPen(QColor(0x20, 0x90, 0x30), 3));
      painter.drawLine(QPointF(3, 10), QPointF(8, 15));
      painter.drawLine(QPointF(8, 15), QPointF(17, 4));
      break;
  }
  // The painter has to let go of the pixmap before it is copied into the icon; otherwise it would
  // stay active on it until the function returns.
  painter.end();
  return QIcon(picture);
}

QToolButton* StateButton(QWidget* panel, const TFormStateButton& model, TState state) {
  auto* button = new QToolButton(panel);
  button->setObjectName(QString::fromStdString(model.Name));
  button->setAutoRaise(true);
  // The button serves as a picture: it takes no keyboard focus, is drawn flat and gets no click
  // handler here. Its parent panel owns it, as Qt parents own their children, so nothing deletes
  // it by hand.
  button->setFocusPolicy(Qt::NoFocus);
  button->setIcon(StatePicture(state));
  button->setIconSize(QSize(20, 20));
  button->setGeometry(Rect(model.Bounds));
  return button;
}

QProgressBar* Gauge(QWidget* panel, const TFormGauge& model) {
  auto* gauge = new QProgressBar(panel);
  gauge->setObjectName(QString::fromStdString(model.Name));
  // The range is taken over only here. RenderGauge does not set it again, so limits that change in
  // the model later would not reach the bar.
  gauge->setRange(model.MinValue, model.MaxValue);
  gauge->setGeometry(Rect(model.Bounds));
  gauge->setTextVisible(false);
  return gauge;
}

QLabel* Label(QWidget* panel, const TFormLabel& model) {
  auto* label = new QLabel(panel);
  label->setObjectName(QString::fromStdString(model.Name));
  label->setGeometry(Rect(model.Bounds));
  return label;
}

QWidget* Panel(QWidget* form, const TFormPanel& model) {
  auto* panel = new QWidget(form);
  panel->setObjectName(QString::fromStdString(model.Name));
  panel->setGeometry(Rect(model.Bounds));
  return panel;
}

void RenderGauge(QProgressBar& gauge, const TFormGauge& model) {
  // QProgressBar ignores a value outside its range: with a range of 0 to 100, a Progress of 120
  // would leave the bar where it was.
  gauge.setValue(model.Progress);
  gauge.setVisible(model.Visible);
}

void RenderLabel(QLabel& label, const TFormLabel& model) {
  label.setText(QString::fromStdString(model.Caption));
  label.setVisible(model.Visible);
}

void SetUpFrame(QWidget& window, const TFormFrame& frame) {
  window.setObjectName(QString::fromStdString(frame.Name));
  Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint;
  // Without border icons the caption keeps only its title: the window cannot be closed by hand.
  if (!frame.BorderIcons) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // Changing the flags hides a window that is already showing, so this belongs in the constructor,
  // before the first ShowFrame.
  window.setWindowFlags(flags);
  window.setFixedSize(frame.ClientWidth, frame.ClientHeight);
  // The windows are small by design and their controls sit where the model puts them: the small type of
  // the suite's windows keeps every caption whole inside them.
  QFont small = window.font();
  // Child widgets inherit this font, so the labels made afterwards need none of their own.
  small.setPointSizeF(8);
  window.setFont(small);
  window.setWindowTitle(QString::fromStdString(frame.Caption));
}

void ShowFrame(QWidget& window, const TFormFrame& frame) {
  window.setWindowTitle(QString::fromStdString(frame.Caption));
  // A window that is already open is left where it is, so one the user has moved does not jump
  // back to the centre with each progress step. Nothing here hides a window either: a Visible that
  // turns false only keeps a closed one from opening.
  if (!frame.Visible || window.isVisible()) return;
  if (frame.ScreenCenter) CentreOnScreen(window);
  window.show();
}

}  // namespace

// The frame comes first, then each panel before its controls, whose bounds count from the panel's
// corner. The closing Render brings values and visibility in line with the model, which the
// building helpers leave out.
TQtCryptoForm::TQtCryptoForm(QWidget* parent) : QWidget(parent) {
  SetUpFrame(*this, model_.Form);
  CompPanel = Panel(this, model_.CompPanel);
  CompGauge = Gauge(CompPanel, model_.CompGauge);
  CompLabel = Label(CompPanel, model_.CompLabel);
  CompressOK = StateButton(CompPanel, model_.CompressOK, TState::Working);
  CompressFail = StateButton(CompPanel, model_.CompressFail, TState::Failed);
  CompressDone = StateButton(CompPanel, model_.CompressDone, TState::Done);
  CryptoPanel = Panel(this, model_.CryptoPanel);
  EncGuage = Gauge(CryptoPanel, model_.EncGuage);
  EncLabel = Label(CryptoPanel, model_.EncLabel);
  EncryptOK = StateButton(CryptoPanel, model_.EncryptOK, TState::Working);
  EncryptFail = StateButton(CryptoPanel, model_.EncryptFail, TState::Failed);
  EncryptDone = StateButton(CryptoPanel, model_.EncryptDone, TState::Done);
  Render();
}

void TQtCryptoForm::SetCaption(std::string_view caption) {
  model_.SetCaption(caption);
  Render();
}

void TQtCryptoForm::SetCompression(bool working, std::string_view text, int percent) {
  model_.SetCompression(working, text, percent);
  Render();
}

void TQtCryptoForm::SetEncryption(bool working, std::string_view text, int percent) {
  model_.SetEncryption(working, text, percent);
  Render();
}

// The model is only marked here; the window itself opens at the end of Render.
void TQtCryptoForm::Show() {
  model_.Show();
  Render();
}

// The frame comes last, so that a window which opens now already has its current texts and gauges.
void TQtCryptoForm::Render() {
  RenderGauge(*CompGauge, model_.CompGauge);
  RenderLabel(*CompLabel, model_.CompLabel);
  CompressOK->setVisible(model_.CompressOK.Visible);
  CompressFail->setVisible(model_.CompressFail.Visible);
  CompressDone->setVisible(model_.CompressDone.Visible);
  RenderGauge(*EncGuage, model_.EncGuage);
  RenderLabel(*EncLabel, model_.EncLabel);
  EncryptOK->setVisible(model_.EncryptOK.Visible);
  EncryptFail->setVisible(model_.EncryptFail.Visible);
  EncryptDone->setVisible(model_.EncryptDone.Visible);
  ShowFrame(*this, model_.Form);
}

// Built in the same way as TQtCryptoForm, with one panel and no state buttons.
TQtComsForm::TQtComsForm(QWidget* parent) : QWidget(parent) {
  SetUpFrame(*this, model_.Form);
  CompPanel = Panel(this, model_.CompPanel);
  CompGauge = Gauge(CompPanel, model_.CompGauge);
  CompLabel = Label(CompPanel, model_.CompLabel);
  EstRemain = Label(CompPanel, model_.EstRemain);
  Render();
}

void TQtComsForm::SetProgress(std::string_view label, int percent) {
  model_.SetProgress(label, percent);
  Render();
}

void TQtComsForm::SetElapsed(std::string_view text) {
  model_.SetElapsed(text);
  Render();
}

void TQtComsForm::Show() {
  model_.Show();
  Render();
}

void TQtComsForm::Render() {
  RenderGauge(*CompGauge, model_.CompGauge);
  RenderLabel(*CompLabel, model_.CompLabel);
  RenderLabel(*EstRemain, model_.EstRemain);
  ShowFrame(*this, model_.Form);
}

// Each call makes a new form without a Qt parent, so the returned pointer is its only owner. Like
// any widget, it needs a running QApplication and has to be made and used in the GUI thread.
std::unique_ptr<ICryptoProgressView> TQtProgressViews::CreateCryptoView() {
  return std::make_unique<TQtCryptoForm>();
}

std::unique_ptr<ICommProgressView> TQtProgressViews::CreateCommView() {
  return std::make_unique<TQtComsForm>();
}

}  // namespace tesser
