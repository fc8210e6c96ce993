/*
 * Shows the lines of an authentication report in a small window of fixed size. ShowAuthReport
 * first gets a caption from the path, then reads the file, and builds the window only when both
 * have worked; otherwise the user gets an error message and the caller false. The lines arrive as
 * bytes and are decoded one at a time, so UTF-8 and Latin-1 lines can stand in one report.
 */
#include "viewer/ui/AuthDisplay.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <optional>

#include "engine/ui/WindowPlacement.h"
#include "platform/Exception.h"
#include "viewer/AuthReport.h"

namespace tesser {
namespace {

// UTF-8 is tried first because Latin-1 accepts every byte and could never report a mismatch. In
// "R\xE9mi" the byte E9 is followed by a plain letter, which is invalid UTF-8, so the line is read
// again as "Rémi".
QString LineText(const std::string& line) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  // The decoder does its work when its result is converted to QString, so the text must have that
  // type before hasError is asked.
  QString text = utf8(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
  if (utf8.hasError()) text = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
  return text;
}

}  // namespace

TAuthDisplay::TAuthDisplay(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AuthDisplay"));
  setWindowTitle(QString::fromUtf8(kAuthDisplayCaption));
  // This call replaces the whole set of flags, so the title bar and the close button have to be
  // listed again.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  AuthText = new QPlainTextEdit(this);
  AuthText->setObjectName(QStringLiteral("AuthText"));
  AuthText->setReadOnly(true);
  AuthText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  AuthText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  AuthText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  OkButton = new QPushButton(QStringLiteral("OK"), this);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addWidget(AuthText, 1);
  layout->addLayout(buttons);

  setFixedSize(kClientWidth, kClientHeight);
  CentreOnScreen(*this);
}

// Replaces whatever was shown before; an empty vector leaves the text empty.
void TAuthDisplay::SetLines(const std::vector<std::string>& lines) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) texts.push_back(LineText(line));
  AuthText->setPlainText(texts.join(QLatin1Char('\n')));
}

bool ShowAuthReport(const std::string& path, IViewerMessages& messages, QWidget* parent) {
  const std::optional<std::string> caption = AuthReportCaption(path);
  if (!caption) {
    messages.ShowError("The file " + path + " is not an authentication report");
    return false;
  }
  std::vector<std::string> lines;
  // The file is read before the window exists, so a failed read never shows an empty report.
  try {
    lines = ReadAuthReport(path);
  } catch (const Exception& e) {
    messages.ShowError(e.Message());
    return false;
  }
  TAuthDisplay window(parent);
  window.setWindowTitle(QString::fromStdString(*caption));
  window.SetLines(lines);
  window.exec();
  return true;
}

}  // namespace tesser
