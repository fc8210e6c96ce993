#pragma once
// TSendField: a recipient field of the compose window. It holds one or more lines; the window makes it
// taller when its text runs over more than one (SendHeadLayout.h).
#include <QPlainTextEdit>

namespace tesser {

class TSendField final : public QPlainTextEdit {
 public:
  TSendField(QWidget* parent, const char* name);

  QString text() const { return toPlainText(); }
  void setText(const QString& text) { setPlainText(text); }
  // The lines the field shows at the given width, wrapped ones counted.
  int ShownLines(int width) const;
};

}  // namespace tesser
