#include "viewer/ui/SendField.h"

#include <QTextBlock>
#include <QTextLayout>

namespace tesser {

TSendField::TSendField(QWidget* parent, const char* name) : QPlainTextEdit(parent) {
  setObjectName(QString::fromLatin1(name));
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  document()->setDocumentMargin(1);
}

int TSendField::ShownLines() const {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    lines += layout != nullptr && layout->lineCount() > 0 ? layout->lineCount() : 1;
  }
  return lines;
}

}  // namespace tesser
