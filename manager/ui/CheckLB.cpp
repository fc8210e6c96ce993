/*
 * Adds a three-state box to each row of a list widget. The states live in states_, apart from the
 * items, and are matched to them by row number alone; handlers on the model's signals insert and
 * remove states as rows come and go. A delegate paints each row from the state, the bitmaps and
 * the offset, and the mouse handler uses the same geometry to decide whether a click hit the box.
 */
#include "manager/ui/CheckLB.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace tesser {
namespace {

// Draws an item as the box's owner draws it: the filled rectangle, the state's bitmap, the text.
class TCheckListDelegate : public QStyledItemDelegate {
 public:
  // The box is also the Qt parent, so it deletes the delegate and box_ stays valid for the
  // delegate's use.
  explicit TCheckListDelegate(TCheckListBox& box) : QStyledItemDelegate(&box), box_(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(rect, selected ? palette.highlight() : palette.base());
    const QPixmap& bitmap = box_.Bitmap(box_.State(index.row()));
    const int left = rect.left() + box_.Offset();
    painter->drawPixmap(left, rect.top() + (rect.height() - bitmap.height()) / 2, bitmap);
    const QFontMetrics metrics(option.font);
    // With an offset of 4 and a bitmap 13 pixels wide, the box starts at 4 and the text at 4 + 13
    // + 4 = 21 from the row's left edge.
    const int text_left = left + bitmap.width() + box_.Offset();
    const int text_top = rect.top() + (rect.height() - metrics.height()) / 2;
    painter->setFont(option.font);
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    // drawText takes the baseline, so the ascent is added to the top of the text.
    painter->drawText(text_left, text_top + metrics.ascent(), index.data(Qt::DisplayRole).toString());
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Room for the text as the base class measures it, plus both gaps and the bitmap.
    return {QStyledItemDelegate::sizeHint(option, index).width() + box_.Offset() * 2 +
                box_.Bitmap(csChecked).width(),
            box_.ItemHeight()};
  }

 private:
  TCheckListBox& box_;
};

}  // namespace

TCheckListBox::TCheckListBox(QWidget* parent)
    : QListWidget(parent),
      checked_(QStringLiteral(":/manager/CHECKED.xpm")),
      grayed_(QStringLiteral(":/manager/GRAYED.xpm")),
      unchecked_(QStringLiteral(":/manager/UNCHECKED.xpm")) {
  setItemDelegate(new TCheckListDelegate(*this));
  setUniformItemSizes(true);
  UpdateItemHeight();
  // Each item's state goes where the item goes.
  connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    // Ascending order puts each state at its final row: for rows 2 to 3, first 2, then 3.
    for (int row = first; row <= last; ++row) states_.Insert(static_cast<std::size_t>(row));
  });
  connect(model(), &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
    // Descending order, because each removal moves the later states down: for rows 2 to 3, taking
    // 2 first would leave the second state at 2, not 3.
    for (int row = last; row >= first; --row) states_.Remove(static_cast<std::size_t>(row));
  });
  // Clearing the list arrives as a reset and not as removed rows, so the states are rebuilt here,
  // one for each row now present.
  connect(model(), &QAbstractItemModel::modelReset, this, [this] {
    states_.Clear();
    for (int row = 0; row < count(); ++row) states_.Insert(static_cast<std::size_t>(row));
  });
}

TCheckListBox::~TCheckListBox() {
  // The list's model outlives this part of the object and tells of its rows going.
  disconnect(model(), nullptr, this, nullptr);
}

const QPixmap& TCheckListBox::Bitmap(int state) const {
  // Any value other than checked or grayed gets the unchecked bitmap.
  return state == csChecked ? checked_ : state == csGrayed ? grayed_ : unchecked_;
}

void TCheckListBox::SetChecked(int index, bool checked) {
  if (states_.SetChecked(index, checked)) Repaint(index);
}

void TCheckListBox::SetState(int index, int state) {
  // The range is tested before the cast, since 256 would otherwise narrow to 0 and pass as a valid
  // state.
  if (state >= 0 && state <= csGrayed && states_.SetState(index, static_cast<std::uint8_t>(state)))
    Repaint(index);
}

void TCheckListBox::SetOffset(int value) {
  if (value == offset_) return;
  offset_ = value;
  viewport()->update();
}

QRect TCheckListBox::BoxRect(int index) const {
  const QRect rect = visualRect(model()->index(index, 0));
  return {rect.left() + offset_, rect.top(), checked_.width(), rect.height()};
}

void TCheckListBox::Repaint(int index) { viewport()->update(visualRect(model()->index(index, 0))); }

void TCheckListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
      const QRect item = visualRect(index);
      const int x = event->position().toPoint().x();
      // The hit range leaves out its right end: with offset 4 and width 13, x from 4 to 16 counts.
      // Height plays no part, so a click above or below the bitmap within the row also hits.
      if (x >= item.left() + offset_ && x < item.left() + offset_ + checked_.width() &&
          states_.Click(index.row()))
        Repaint(index.row());
    }
  }
  // Runs for each press, so a click on the box selects the row as well.
  QListWidget::mousePressEvent(event);
}

void TCheckListBox::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateItemHeight();
}

void TCheckListBox::UpdateItemHeight() {
  // Needs the bitmaps loaded and the new font in force. The fresh layout makes the view ask
  // sizeHint again.
  item_height_ = std::max(checked_.height(), QFontMetrics(font()).height());
  doItemsLayout();
}

}  // namespace tesser
