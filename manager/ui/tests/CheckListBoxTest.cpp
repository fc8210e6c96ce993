/*
 * Checks a list box that keeps a three-state tick for each row, using real mouse clicks and the
 * pixels it paints. The fixture shows a box with two rows, and the tests then go through the click
 * areas, the states as rows come and go, the measurements and the drawing. Positions are taken
 * from BoxRect and visualRect in viewport coordinates, so the box has to be on screen before a
 * test uses them.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/CheckLB.h"

namespace tesser {
namespace {

class CheckListBoxTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test clicks on a window that
  // never appeared.
  void SetUp() override {
    box_.addItems({QStringLiteral("C:\\ - [SYSTEM]"), QStringLiteral("D:\\ - [DATA]")});
    box_.resize(240, 120);
    box_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box_));
  }

  // The x is a viewport coordinate and the y is the row's middle, so a caller chooses only how far
  // across the row the click lands.
  void ClickAt(int index, int x) {
    const QRect item = box_.visualRect(box_.model()->index(index, 0));
    QTest::mouseClick(box_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, item.center().y()));
  }

  TCheckListBox box_;
};

TEST_F(CheckListBoxTest, ClicksOnTheBoxCycleThroughGrayedAndClicksOnTheTextDoNot) {
  box_.SetAllowGrayed(true);
  const QRect box = box_.BoxRect(0);
  EXPECT_EQ(box.left(), box_.visualRect(box_.model()->index(0, 0)).left() + 4);
  EXPECT_EQ(box.width(), 13);
  // Starting from unchecked, each click goes one step: grayed, checked, then unchecked again. The
  // click is 6 pixels into the 13 pixel box, its middle, and row 1 must stay as it was.
  for (const int expected : {csGrayed, csChecked, csUnchecked}) {
    ClickAt(0, box.left() + 6);
    EXPECT_EQ(box_.State(0), expected);
    EXPECT_EQ(box_.State(1), csUnchecked);
  }
  // QRect::right() is the last pixel inside, so adding 1 gives the first one outside; the offset
  // and 10 more pixels then reach the text.
  ClickAt(0, box.right() + 1 + box_.Offset() + 10);  // on the text
  EXPECT_EQ(box_.State(0), csUnchecked);
  EXPECT_EQ(box_.currentRow(), 0);  // the usual selection still happens
  ClickAt(0, box.left() - 1);       // left of the box
  EXPECT_EQ(box_.State(0), csUnchecked);

  // Without the grayed state a click only toggles. The two clicks fall on the outermost columns of
  // the box, which still count as inside; the x values from row 0 serve for row 1 too.
  box_.SetAllowGrayed(false);
  ClickAt(1, box.left());
  EXPECT_TRUE(box_.Checked(1));
  ClickAt(1, box.right());
  EXPECT_FALSE(box_.Checked(1));
}

TEST_F(CheckListBoxTest, StatesOutsideTheListAndStatesThatFollowTheirItems) {
  box_.SetChecked(1, true);
  // Rows 5 and -1 don't exist: setting them is ignored, reading them gives unchecked, and no row
  // is added.
  box_.SetState(5, csChecked);
  box_.SetChecked(-1, true);
  EXPECT_EQ(box_.State(5), csUnchecked);
  EXPECT_FALSE(box_.Checked(-1));
  EXPECT_EQ(box_.count(), 2);
  // The tick belongs to the item and not to the row number: a row inserted on top moves it from 1
  // to 2, and taking that row out moves it back.
  box_.insertItem(0, QStringLiteral("A:\\ Type UnKnown"));
  EXPECT_TRUE(box_.Checked(2));
  // takeItem hands the item over to the caller, who has to delete it.
  delete box_.takeItem(0);
  EXPECT_TRUE(box_.Checked(1));
  box_.clear();
  EXPECT_EQ(box_.State(1), csUnchecked);
}

TEST_F(CheckListBoxTest, BitmapsItemHeightAndOffset) {
  for (const int state : {csUnchecked, csChecked, csGrayed}) {
    EXPECT_FALSE(box_.Bitmap(state).isNull()) << state;
    EXPECT_EQ(box_.Bitmap(state).size(), QSize(13, 13));
  }
  EXPECT_NE(box_.Bitmap(csChecked).toImage(), box_.Bitmap(csGrayed).toImage());
  EXPECT_EQ(box_.Offset(), 4);
  // A row is as high as the taller of the bitmap and the font's line, here checked for the
  // default, a large and a tiny font.
  EXPECT_EQ(box_.ItemHeight(), std::max(13, box_.fontMetrics().height()));

  QFont big = box_.font();
  big.setPointSize(big.pointSize() * 3);
  box_.setFont(big);
  EXPECT_EQ(box_.ItemHeight(), QFontMetrics(big).height());
  EXPECT_EQ(box_.visualRect(box_.model()->index(0, 0)).height(), box_.ItemHeight());
  QFont tiny = box_.font();
  tiny.setPixelSize(6);
  box_.setFont(tiny);
  EXPECT_EQ(box_.ItemHeight(), 13);  // never below the bitmap

  box_.SetOffset(10);
  EXPECT_EQ(box_.BoxRect(0).left(), box_.visualRect(box_.model()->index(0, 0)).left() + 10);
}

TEST_F(CheckListBoxTest, ItemsAreDrawnWithTheirStatesBitmap) {
  box_.SetState(0, csChecked);
  box_.SetState(1, csGrayed);
  const QImage shot = box_.viewport()->grab().toImage();
  for (const int row : {0, 1}) {
    const QRect box = box_.BoxRect(row);
    const QImage bitmap = box_.Bitmap(box_.State(row)).toImage();
    // The bitmap sits in the vertical middle of its rectangle: with a height of 17 it starts (17 -
    // 13) / 2 = 2 pixels down.
    const int top = box.top() + (box.height() - 13) / 2;
    bool same = true;
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 13; ++x) same = same && shot.pixel(box.left() + x, top + y) == bitmap.pixel(x, y);
    EXPECT_TRUE(same) << row;
  }
}

}  // namespace
}  // namespace tesser
