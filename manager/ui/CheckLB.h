#pragma once
// TCheckListBox: a list box whose items each carry a box that is unchecked, checked or grayed, drawn from
// the bitmaps "CHECKED", "GRAYED" and "UNCHECKED". A left click on an item's box changes it (through
// grayed with AllowGrayed); a click on the text only selects. Main thread only; never raises.
#include <QListWidget>
#include <QPixmap>

#include "manager/CheckListState.h"

namespace tesser {

class TCheckListBox : public QListWidget {
 public:
  explicit TCheckListBox(QWidget* parent = nullptr);
  ~TCheckListBox() override;

  // Outside the list: false and unchecked; writing there does nothing. A change repaints.
  bool Checked(int index) const { return states_.Checked(index); }
  void SetChecked(int index, bool checked);
  int State(int index) const { return states_.State(index); }
  void SetState(int index, int state);
  bool AllowGrayed() const { return states_.AllowGrayed(); }
  void SetAllowGrayed(bool value) { states_.SetAllowGrayed(value); }
  // The gap in pixels left of the box and between box and text; 4 at first.
  int Offset() const { return offset_; }
  void SetOffset(int value);

  const QPixmap& Bitmap(int state) const;
  // The larger of the "CHECKED" bitmap's height and the height of a blank in the font.
  int ItemHeight() const { return item_height_; }
  // Where a click changes the item: from left + Offset to left + Offset + the bitmap's width.
  QRect BoxRect(int index) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateItemHeight();
  void Repaint(int index);

  TCheckListState states_;
  QPixmap checked_;
  QPixmap grayed_;
  QPixmap unchecked_;
  int offset_ = 4;
  int item_height_ = 0;
};

}  // namespace tesser
