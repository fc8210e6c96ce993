#include "viewer/ui/SendField.h"

#include <QFontMetrics>

namespace tesser {

TSendField::TSendField(QWidget* parent, const char* name) : QPlainTextEdit(parent) {
  setObjectName(QString::fromLatin1(name));
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // One line fits 16 pixels and two fit 32.
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  document()->setDocumentMargin(0);
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
}

int TSendField::ShownLines(int width) const {
  // Counted from the text, so that the count holds before the field has been laid out at that width.
  const int room = std::max(1, width - 2 * frameWidth() - 4);
  const QFontMetrics metrics(font());
  int lines = 0;
  for (const QString& line : toPlainText().split(QLatin1Char('\n'))) {
    const int advance = metrics.horizontalAdvance(line);
    lines += std::max(1, (advance + room - 1) / room);
  }
  return lines;
}

}  // namespace tesser
