// The viewer's message box: its title, text and buttons, and the answer each button gives.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "engine/ui/testing/QtTestApplication.h"
#include "viewer/ui/ViewerMessageBox.h"

namespace tesser {
namespace {

// Shows the box once for each pairing of button set and pressed button, with a modal driver
// pressing in place of a person, and compares the returned answer. The empty title passed in must
// come out as the viewer's own, and the text must arrive unchanged, markup characters included.
TEST(ViewerMessageBoxTest, AnswersByTheButtonPressed) {
  struct Case {
    TViewerButtons buttons;
    const char* press;  // "": the default button
    TViewerAnswer answer;
  } const cases[] = {
      {TViewerButtons::Ok, "", TViewerAnswer::Ok},
      {TViewerButtons::OkCancel, "", TViewerAnswer::Ok},
      {TViewerButtons::OkCancel, "Cancel", TViewerAnswer::Cancel},
      {TViewerButtons::YesNo, "", TViewerAnswer::Yes},
      {TViewerButtons::YesNo, "No", TViewerAnswer::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    // A new driver for each case, so its record holds just that case's box and index 0 is the
    // right one.
    testing::TModalDriver driver;
    driver.AnswerWith = QString::fromUtf8(c.press);
    TViewerMessageBox box;
    EXPECT_EQ(box.ShowMessageBox(TViewerMessageKind::Question, "", "Line 1\nLine <b>2</b>", c.buttons), c.answer);
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].title, QString::fromUtf8(kViewerTitle));
    EXPECT_EQ(driver.Messages()[0].text, QStringLiteral("Line 1\nLine <b>2</b>"));
  }
}

TEST(ViewerMessageBoxTest, AMessageNamesItsOwnTitle) {
  testing::TModalDriver driver;
  TViewerMessageBox box;
  box.ShowMessage("Version : TesserMail 3.0", "About TesserMail");
  box.ShowError("The QOR Message file /tmp/x.qor\r\n could not be decrypted");
  ASSERT_EQ(driver.Messages().size(), 2u);
  EXPECT_EQ(driver.Messages()[0].title, QStringLiteral("About TesserMail"));
  // ShowError is given no title, so it falls back to the viewer's.
  EXPECT_EQ(driver.Messages()[1].title, QString::fromUtf8(kViewerTitle));
}

}  // namespace
}  // namespace tesser
