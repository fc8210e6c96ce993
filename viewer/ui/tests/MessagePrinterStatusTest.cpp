// The printer's status form: its caption and texts, and Cancel from the button, Escape or the close box,
// which leave the form for the printer to close.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "engine/ui/testing/QtTestApplication.h"
#include "viewer/ui/MessagePrinterStatus.h"

namespace tesser {
namespace {

TEST(MessagePrinterStatusTest, CaptionStatusAndCancel) {
  for (const char* how : {"button", "escape", "close"}) {
    SCOPED_TRACE(how);
    TmsMessagePrinterStatus status;
    status.show();
    EXPECT_EQ(status.windowTitle(), QStringLiteral("Printing"));
    EXPECT_EQ(status.Status->text(), QStringLiteral("Printing..."));
    EXPECT_EQ(status.ButtonCancel->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(status.ButtonCancel->isDefault());
    status.SetStatus("Printing page 1 of 2...");
    EXPECT_EQ(status.Status->text(), QStringLiteral("Printing page 1 of 2..."));
    EXPECT_FALSE(status.Cancel());
    if (std::string(how) == "button") status.ButtonCancel->click();
    if (std::string(how) == "escape") QTest::keyClick(&status, Qt::Key_Escape);
    if (std::string(how) == "close") status.close();
    EXPECT_TRUE(status.Cancel());
  }
}

}  // namespace
}  // namespace tesser
