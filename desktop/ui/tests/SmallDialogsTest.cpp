// The desktop's small windows: the message box, the password box, the progress window and About.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "desktop/ui/AboutForm.h"
#include "desktop/ui/MsgForm.h"
#include "desktop/ui/PassForm.h"
#include "desktop/ui/ProgressForm.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using testing::TModalDriver;

// Shows the box through the message service and lets the person act on it once it is up.
int ShowAndAct(TMessageKind kind, TMessageButtons buttons, const std::function<void(TMsgForm&)>& act) {
  // The driver must exist before the box opens, because ShowMessageBox returns only once the box
  // has closed, and it is the act that closes it.
  TModalDriver driver;
  driver.OnDialog = [&](QWidget& dialog) {
    auto* box = dynamic_cast<TMsgForm*>(&dialog);
    ASSERT_NE(box, nullptr);
    act(*box);
  };
  TMsgFormMessages messages;
  const int result = messages.ShowMessageBox(kind, "Some text", buttons);
  // Without a dialog the act would not have run, and its expectations would have proved nothing.
  EXPECT_EQ(driver.Dialogs(), 1);
  return result;
}

TEST(MsgForm, KindSetsCaptionAndImage) {
  TMsgForm error(TMessageKind::Error, "Could not read file x", TMessageButtons::Ok);
  EXPECT_EQ(error.windowTitle(), "Error");
  EXPECT_FALSE(error.ErrorImage().isHidden());
  EXPECT_TRUE(error.QMarkImage().isHidden());
  EXPECT_EQ(error.MsgLabel().text(), "Could not read file x");
  EXPECT_TRUE(error.MsgLabel().wordWrap());

  TMsgForm question(TMessageKind::Question, "Overwrite ?", TMessageButtons::OkCancel);
  // A question has an empty caption and the question mark, while an error has both a caption and
  // its own image.
  EXPECT_EQ(question.windowTitle(), "");
  EXPECT_TRUE(question.ErrorImage().isHidden());
  EXPECT_FALSE(question.QMarkImage().isHidden());
}

TEST(MsgForm, ButtonsStandAroundTheMiddle) {
  TMsgForm one(TMessageKind::Error, "x", TMessageButtons::Ok);
  const int w = one.width();
  const int bw = one.OkButton().width();
  EXPECT_FALSE(one.OkButton().isHidden());
  EXPECT_TRUE(one.CancelButton().isHidden());
  // Both halves are cut to whole pixels separately. With a width of 300 and a button of 75 this is
  // 150 - 37 = 113, where (300 - 75) / 2 would give 112.
  EXPECT_EQ(one.OkButton().x(), w / 2 - bw / 2);

  // The 400 letters have no space to break at and the words after them do, so the text is far
  // wider than one line.
  TMsgForm two(TMessageKind::Question, std::string(400, 'w') + " long text that wraps",
               TMessageButtons::OkCancel);
  EXPECT_FALSE(two.OkButton().isHidden());
  EXPECT_FALSE(two.CancelButton().isHidden());
  // The pair stands around the middle with a small gap. With a width of 300 and buttons of 75, OK
  // starts at 150 - 75 - 1 = 74 and covers up to 148, and Cancel starts at 152.
  EXPECT_EQ(two.OkButton().x(), two.width() / 2 - two.OkButton().width() - 1);
  EXPECT_EQ(two.CancelButton().x(), two.width() / 2 + 2);
  // The text never runs under the buttons.
  EXPECT_LE(two.MsgLabel().geometry().bottom(), two.OkButton().y());
}

TEST(MsgForm, OkGivesOneCancelAndTheCloseBoxTwo) {
  // One row of the table: a way to leave the box and the result it must give. The name goes into
  // the trace, so a failure tells which row it was.
  struct Case {
    const char* what;
    TMessageButtons buttons;
    std::function<void(TMsgForm&)> act;
    int result;
  };
  // The close box counts as Cancel even where OK is the sole button, so a caller cannot take it
  // for consent. Enter on such a box gives OK.
  const Case cases[] = {
      {"OK", TMessageButtons::OkCancel, [](TMsgForm& box) { box.OkButton().click(); }, kMessageOk},
      {"Cancel", TMessageButtons::OkCancel, [](TMsgForm& box) { box.CancelButton().click(); },
       kMessageCancel},
      {"close box", TMessageButtons::OkCancel, [](TMsgForm& box) { box.close(); }, kMessageCancel},
      {"close box, one button", TMessageButtons::Ok, [](TMsgForm& box) { box.close(); }, kMessageCancel},
      {"Enter", TMessageButtons::Ok, [](TMsgForm& box) { QTest::keyClick(&box, Qt::Key_Return); },
       kMessageOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShowAndAct(TMessageKind::Error, c.buttons, c.act), c.result);
  }
}

// Runs a password box with the prompt and lets the person act once it is up.
std::optional<std::string> AskAndAct(const std::function<void(TPassForm&)>& act) {
  // The first expectations describe the box before anything is typed, with OK disabled; then the
  // act takes over and must close the box, as AskPassword waits for that.
  TModalDriver driver;
  driver.OnDialog = [&](QWidget& dialog) {
    auto* form = dynamic_cast<TPassForm*>(&dialog);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "TesserMail Desktop 3.0 Password Entry");
    EXPECT_EQ(form->PassLabel().text(), "Please enter password to open file a.twf");
    EXPECT_FALSE(form->OkButton().isEnabled());
    act(*form);
  };
  return AskPassword(nullptr, "TesserMail Desktop 3.0 Password Entry",
                     "Please enter password to open file a.twf");
}

TEST(PassForm, EnterWhileEmptyCancelsAndTypedTextGivesOk) {
  // Cancel is the default while the field is empty, so Enter leaves without a password.
  // EXPECT_FALSE tests that the optional holds nothing; an empty string in it would fail.
  EXPECT_FALSE(AskAndAct([](TPassForm& form) { QTest::keyClick(&form.PassEdit(), Qt::Key_Return); }));

  const auto typed = AskAndAct([](TPassForm& form) {
    QTest::keyClicks(&form.PassEdit(), "s3cret pw");
    EXPECT_TRUE(form.OkButton().isEnabled());
    // Typing makes OK the default button, which is why the Enter below accepts.
    EXPECT_TRUE(form.OkButton().isDefault());
    EXPECT_EQ(form.PassEdit().echoMode(), QLineEdit::Password);
    QTest::keyClick(&form.PassEdit(), Qt::Key_Return);
  });
  // The comparison fails for an empty optional as well as for a different text.
  EXPECT_EQ(typed, "s3cret pw");

  // Typed and wiped again: back to Cancel as the default.
  EXPECT_FALSE(AskAndAct([](TPassForm& form) {
    QTest::keyClicks(&form.PassEdit(), "ab");
    // Two steps back, from "ab" to "a" to the empty field, since just the last one may turn the
    // default.
    QTest::keyClick(&form.PassEdit(), Qt::Key_Backspace);
    QTest::keyClick(&form.PassEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(form.OkButton().isEnabled());
    EXPECT_TRUE(form.CancelButton().isDefault());
    QTest::keyClick(&form.PassEdit(), Qt::Key_Return);
  }));
  // Cancel discards what was typed: the result is empty, not "typed".
  EXPECT_FALSE(AskAndAct([](TPassForm& form) {
    QTest::keyClicks(&form.PassEdit(), "typed");
    form.CancelButton().click();
  }));
}

TEST(ProgressForm, CaptionAndBarFromZeroToHundred) {
  TProgressForm form;
  EXPECT_EQ(form.windowTitle(), "TesserMail Progress");
  EXPECT_EQ(form.EncryptProgress().minimum(), 0);
  EXPECT_EQ(form.EncryptProgress().maximum(), 100);
  EXPECT_EQ(form.EncryptProgress().value(), 0);
  EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
  // There is no close button in the title bar, and the search below goes through all descendants
  // for a push button.
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(form.findChildren<QPushButton*>().isEmpty()) << "no way to cancel";
}

TEST(AboutForm, MemoHoldsTheCaptionAnEmptyLineAndTheVersion) {
  TAboutForm about("About TesserMail Desktop 3.0", "TesserMail Desktop 3.0", "3.0");
  EXPECT_EQ(about.windowTitle(), "About TesserMail Desktop 3.0");
  const QStringList lines = about.AboutMemo().toPlainText().split('\n');
  // Four lines are read by index below. More may follow, so the check is a minimum and not an
  // exact count.
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "TesserMail Desktop 3.0");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Version 3.0");
  EXPECT_FALSE(lines[3].isEmpty());
  EXPECT_TRUE(about.AboutMemo().isReadOnly());
}

}  // namespace
}  // namespace tesser
