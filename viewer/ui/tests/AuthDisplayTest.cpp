// The report window: the caption by the file's extension, the report's lines, its size and kind of
// window; files that cannot be shown are reported instead.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <fstream>

#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/TempDir.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/AuthDisplay.h"

namespace tesser {
namespace {

// The three files cover both captions and the reading of the text. The last character of the
// extension picks the caption, 0 for failed and 1 for successful, and the extension's case does
// not matter. Line ends of "\r\n" and "\n" both come out as single line breaks, and a final one
// adds no empty line.
TEST(AuthDisplayTest, AReportFileOpensModallyWithItsCaptionAndLines) {
  testing::TempDir folder;
  struct Case {
    const char* file;
    const char* caption;
    std::string bytes;
    QString text;
  } const cases[] = {
      {"File Signature.QO0", "Authentication of Message Failed",
       "Received as Encrypted Message.\r\nAuthentication of the sender (ann@example.org) FAILED\r\n"
       "Verification of message contents failed\r\n",
       "Received as Encrypted Message.\nAuthentication of the sender (ann@example.org) FAILED\n"
       "Verification of message contents failed"},
      {"File Signature.qo1", "Authentication of Message Successful",
       "Successfully Authenticated Digital Signature of the sender (J\xC3\xBCrgen)\nMessage contents verified",
       QStringLiteral("Successfully Authenticated Digital Signature of the sender (J\u00FCrgen)\n"
                      "Message contents verified")},
      {"latin1.Qo1", "Authentication of Message Successful", "Signed by J\xFCrgen\r\n",
       QStringLiteral("Signed by J\u00FCrgen")},
  };
  // In the second file the bytes C3 BC are UTF-8 for the u with diaeresis. In the third a lone FC,
  // which is not valid UTF-8, must give the same letter, so such text is read as Latin-1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder / c.file;
    // Binary mode keeps the bytes as listed; text mode would turn "\n" into "\r\n" on Windows.
    std::ofstream(path, std::ios::binary) << c.bytes;
    testing::TModalDriver driver;
    int seen = 0;
    // ShowAuthReport does not return while its modal window is open, so the window is checked from
    // this callback, and the click on OK at its end closes it.
    driver.OnDialog = [&](QWidget& dialog) {
      ++seen;
      auto* window = dynamic_cast<TAuthDisplay*>(&dialog);
      // ASSERT leaves only the lambda, not the test; the count in seen shows afterwards that the
      // callback ran exactly once.
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.caption));
      EXPECT_EQ(window->AuthText->toPlainText(), c.text);
      EXPECT_TRUE(window->AuthText->isReadOnly());
      EXPECT_EQ(window->AuthText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
      EXPECT_EQ(window->size(), QSize(356, 138));
      // Qt's window types share bits, so the type is masked out and compared whole; testing for
      // the Tool bits alone could not tell it from a type that contains them.
      EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
      EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_TRUE(window->isModal());
      EXPECT_EQ(window->OkButton->text(), QStringLiteral("OK"));
      window->OkButton->click();
    };
    testing::ScriptedViewerMessages messages;
    EXPECT_TRUE(ShowAuthReport(path, messages));
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(messages.shown.empty());
  }
}

TEST(AuthDisplayTest, TheCaptionUntilTheViewerSetsOne) {
  TAuthDisplay window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Message Authentication Browser"));
}

// Covers two reasons for refusal: a file that does not exist, and one that exists but has an
// extension other than a report's. Both give false and one message naming the file, without a
// window being opened.
TEST(AuthDisplayTest, AFileThatCannotBeShownIsReported) {
  testing::TempDir folder;
  testing::TModalDriver driver;
  testing::ScriptedViewerMessages messages;
  EXPECT_FALSE(ShowAuthReport(folder / "missing.QO1", messages));
  std::ofstream(folder / "report.txt") << "text";
  EXPECT_FALSE(ShowAuthReport(folder / "report.txt", messages));
  EXPECT_EQ(driver.Dialogs(), 0);
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_NE(messages.shown[0].Text.find("missing.QO1"), std::string::npos);
  EXPECT_EQ(messages.shown[0].Kind, TViewerMessageKind::Error);
  EXPECT_NE(messages.shown[1].Text.find("report.txt"), std::string::npos);
}

}  // namespace
}  // namespace tesser
