/*
 * Builds radio groups and edit rows for the settings pages, and keeps a page's columns beside or
 * below each other as the room allows. The last part is done by an event filter that hangs on the
 * page as its child, so callers need not hold or delete it.
 */
#include "manager/ui/PageWidgets.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tesser {

QGroupBox* RadioGroupBox(const QString& title, std::initializer_list<const char*> items,
                         QButtonGroup*& group) {
  auto* box = new QGroupBox(title);
  auto* column = new QVBoxLayout(box);
  group = new QButtonGroup(box);
  int id = 0;
  for (const char* item : items) {
    auto* button = new QRadioButton(QString::fromUtf8(item));
    // Explicit ids make a button's id its place in the list; without them Qt would hand out
    // negative ids.
    group->addButton(button, id++);
    column->addWidget(button);
  }
  return box;
}

QLineEdit* AddEditRow(QGridLayout& grid, int row, const QString& label) {
  auto* edit = new QLineEdit;
  grid.addWidget(new QLabel(label), row, 0);
  grid.addWidget(edit, row, 1);
  return edit;
}

namespace {

// Watches the page's width and turns its columns to fit it.
class TColumnStacker final : public QObject {
 public:
  TColumnStacker(QWidget& page, QBoxLayout& columns) : QObject(&page), page_(page), columns_(columns) {
    page.installEventFilter(this);
  }

  // The room is the parent's (a scroll area's viewport): the page itself is never narrower than its
  // columns side by side want.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A page put into a scroll area later gets a new parent, and that parent's resizes are what
    // tell how much room there is.
    if (watched == &page_ && event->type() == QEvent::ParentChange && page_.parentWidget() != nullptr)
      page_.parentWidget()->installEventFilter(this);
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      const QWidget* room = page_.parentWidget() != nullptr ? page_.parentWidget() : &page_;
      const auto direction =
          SideBySideWidth() <= room->width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
      // Set only on a real change, so that a resize which alters nothing does not start another
      // layout.
      if (columns_.direction() != direction) columns_.setDirection(direction);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Adds up the columns' minimum widths, the margins and the gaps between columns, whichever way
  // they stand now. Three columns of 200 with margins of 9 on each side and a spacing of 6 need 18
  // + 600 + 12 = 630. The max calls keep an empty layout or a negative spacing from lowering the
  // sum.
  int SideBySideWidth() const {
    const QMargins margins = columns_.contentsMargins();
    int width = margins.left() + margins.right();
    for (int i = 0; i < columns_.count(); ++i) width += columns_.itemAt(i)->minimumSize().width();
    return width + std::max(0, columns_.count() - 1) * std::max(0, columns_.spacing());
  }

  QWidget& page_;
  QBoxLayout& columns_;
};

}  // namespace

void StackColumnsWhenNarrow(QWidget& page, QBoxLayout& columns) { new TColumnStacker(page, columns); }

}  // namespace tesser
