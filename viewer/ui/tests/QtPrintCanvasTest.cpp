// The Qt canvas offscreen: a message built from the canvas's own metrics to need two pages is printed
// into a PDF file, which poppler's tools read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <filesystem>
#include <string>

#include "desktop/tests/OutsideTools.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "mail/Message.h"
#include "platform/DateTime.h"
#include "platform/testing/TempDir.h"
#include "viewer/MessagePrinter.h"
#include "viewer/PrintTexts.h"
#include "viewer/ui/MessagePrinterStatus.h"
#include "viewer/ui/QtMessagePrinter.h"

namespace tesser {
namespace {

// The length of the message is worked out from the canvas's own font heights instead of being
// fixed, so the page break falls before the last line whatever fonts the system has.
TEST(QtPrintCanvasTest, AMessageOfTwoPagesPrintsIntoAPdfFile) {
  testing::TempDir folder;
  const std::string pdf = folder / "message.pdf";
  TQtMessagePrinter qt;
  TQtPrintCanvas& canvas = qt.Canvas();
  canvas.SetOutputFile(pdf);
  TmsMessagePrinter& printer = qt.Printer();
  printer.SetPrintDialog(false);
  // The viewer's font of 13 screen pixels reaches the printer in points.
  EXPECT_EQ(kViewerMessageTextFont.Size, 9.75);
  // The size checked above is 13 pixels at 96 to the inch: 13 * 72 / 96 = 9.75 points.
  printer.MessageTextFont() = kViewerMessageTextFont;
  printer.Username() = TmsMailAddress("Bob Jones", "bob@example.org");

  TmsMessage message;
  message.SetSubject("Quarterly figures");
  message.Sender() = TmsMailAddress("Ann Smith", "ann@example.org");
  message.Headers() = {"Date: Tue, 2 Mar 1999 14:05:00 +1300"};
  printer.SetMailMessage(&message);

  // As many lines as page 1 holds in the canvas's metrics, and one more.
  ASSERT_TRUE(canvas.Choose(false, "Message - Quarterly figures"));
  // Measured in the font the canvas has after Choose; the body height below needs the message font
  // set first, and the default font is put back afterwards.
  const int header_height = canvas.TextHeight("Iq") + 8;
  canvas.SetFont(printer.MessageTextFont());
  const int body_height = canvas.TextHeight("Iq") + 8;
  canvas.SetFont(kDefaultPrintFont);
  const TPrintLayout layout = LayOutMessage(canvas.PageHeight(), header_height, body_height, 5, 0);
  // Page 1 holds RowsPerPage - FirstBodyRow + 1 body lines, as both end rows count, and one more
  // makes 2. With 50 rows and the body starting at row 8, that is 43 lines on page 1 and 44 in
  // all.
  const int lines = layout.RowsPerPage - layout.FirstBodyRow + 2;
  for (int i = 1; i <= lines; ++i) message.Body().push_back("Body line number " + std::to_string(i));

  int ends = 0;
  printer.OnEnd = [&](TmsMessagePrinter&) { ++ends; };
  printer.PrintMessage();
  EXPECT_EQ(ends, 1);
  ASSERT_TRUE(std::filesystem::exists(pdf));

  // The quotes keep a path with blanks together as one argument of the command.
  const testing::ToolResult info = testing::RunTool("pdfinfo '" + pdf + "'");
  ASSERT_EQ(info.status, 0) << info.output;
  // The line feed after the number ends the match, so a count such as 21 would not pass for 2.
  EXPECT_NE(info.output.find("Pages:           2\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Title:           Message - Quarterly figures\n"), std::string::npos) << info.output;

  const testing::ToolResult text = testing::RunTool("pdftotext -layout '" + pdf + "' -");
  ASSERT_EQ(text.status, 0) << text.output;
  // The expected text is the header's own 14:05 on 2 March, whatever the time zone of the machine:
  // the offset +1300 is not applied.
  const std::string date = FormatDateTime("dddd d mmmm yyyy hh:nn", EncodeDate(1999, 3, 2) + EncodeTime(14, 5, 0, 0));
  EXPECT_EQ(PrintDateText(message.Headers()), date);
  // The line feeds after the body lines matter: without one, "Body line number 1" would also be
  // found in "Body line number 10".
  for (const std::string& expected :
       {std::string("Bob Jones"), std::string("From:"), std::string("Ann Smith [ann@example.org]"),
        std::string("Date:"), date, std::string("Subject:"), std::string("Quarterly figures"),
        std::string("Page 1 of 2"), std::string("Page 2 of 2"), std::string("Body line number 1\n"),
        "Body line number " + std::to_string(lines) + "\n"}) {
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
  }
  // The last line is alone on page 2, after page 1's footer.
  const std::size_t page_break = text.output.find('\f');
  ASSERT_NE(page_break, std::string::npos);
  EXPECT_LT(text.output.find("Page 1 of 2"), page_break);
  // A text not found gives npos, which is greater than any position; the loop above has already
  // made sure that this line is there.
  EXPECT_GT(text.output.find("Body line number " + std::to_string(lines) + "\n"), page_break);
  EXPECT_LT(text.output.find("Body line number " + std::to_string(lines - 1) + "\n"), page_break);
}

// The number of pages pdfinfo finds in the file; -1 when it cannot read it.
int PdfPages(const std::string& pdf) {
  // Skips the 6 characters of "Pages:"; stoi then passes over the blanks and stops at the end of
  // the number.
  const testing::ToolResult info = testing::RunTool("pdfinfo '" + pdf + "'");
  const std::size_t at = info.output.find("Pages:");
  if (info.status != 0 || at == std::string::npos) return -1;
  return std::stoi(info.output.substr(at + 6));
}

// The events are recorded in order to show that a click during page 1 lets that page finish, then
// calls OnCancel and after it OnEnd, with no progress call for page 2. The file remains, holding
// the one printed page.
TEST(QtPrintCanvasTest, CancelInTheStatusFormStopsAfterThePagePrinting) {
  testing::TempDir folder;
  const std::string pdf = folder / "cancelled.pdf";
  TQtMessagePrinter qt;
  qt.Canvas().SetOutputFile(pdf);
  TmsMessagePrinter& printer = qt.Printer();
  printer.SetPrintDialog(false);
  TmsMessage message;
  message.SetSubject("Long");
  // Enough lines for several pages, so there is something left to cancel after page 1.
  for (int i = 0; i < 400; ++i) message.Body().push_back("line " + std::to_string(i));
  printer.SetMailMessage(&message);
  std::vector<std::string> events;
  printer.OnProgress = [&](TmsMessagePrinter&, int page, int) {
    events.push_back("page " + std::to_string(page));
    if (page != 1) return;
    // The person presses Cancel in the status form while page 1 prints.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      // The form is not handed to the callback, so it is looked for among the application's
      // top-level windows by its type.
      auto* status = dynamic_cast<TmsMessagePrinterStatus*>(window);
      if (status == nullptr || !status->isVisible()) continue;
      EXPECT_EQ(status->Status->text(), QStringLiteral("Printing page 1 of ") +
                                            QString::number(printer.PageCount()) + QStringLiteral("..."));
      status->ButtonCancel->click();
      events.push_back("clicked");
    }
  };
  printer.OnCancel = [&](TmsMessagePrinter&) { events.push_back("cancel"); };
  printer.OnEnd = [&](TmsMessagePrinter&) { events.push_back("end"); };
  printer.PrintMessage();
  EXPECT_EQ(events, (std::vector<std::string>{"page 1", "clicked", "cancel", "end"}));
  EXPECT_EQ(PdfPages(pdf), 1);
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_EQ(dynamic_cast<TmsMessagePrinterStatus*>(window), nullptr) << "the status form is freed";
}

// The print dialog is left on here, unlike in the other tests. With no printer to offer, the
// canvas asks for a PDF file instead, and that is the one dialog expected in each round.
TEST(QtPrintCanvasTest, WithoutAPrinterThePersonPicksThePdfFile) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this system has a default printer";
  testing::TempDir folder;
  TQtMessagePrinter qt;
  TmsMessagePrinter& printer = qt.Printer();
  TmsMessage message;
  message.SetSubject("Plans/2027");
  message.Body() = {"one line"};
  printer.SetMailMessage(&message);
  int starts = 0;
  printer.OnStart = [&](TmsMessagePrinter&) { ++starts; };

  // The cancelled round comes first, while starts is still 0 and the file cannot exist yet; the
  // picked one then raises starts to 1, as the counter is not reset in between.
  for (const bool pick : {false, true}) {
    SCOPED_TRACE(pick);
    // A new driver for each round makes Dialogs() count from 0 again.
    testing::TModalDriver driver;
    QString offered;
    driver.OnDialog = [&](QWidget& dialog) {
      auto* files = dynamic_cast<QFileDialog*>(&dialog);
      ASSERT_NE(files, nullptr);
      offered = files->selectedFiles().value(0);
      if (!pick) {
        files->reject();
        return;
      }
      files->selectFile(QString::fromStdString(folder / "picked.pdf"));
      // QFileDialog declares accept() protected, while QDialog has it public; the call through the
      // base class still reaches the file dialog's own version.
      static_cast<QDialog*>(files)->accept();
    };
    printer.PrintMessage();
    EXPECT_EQ(driver.Dialogs(), 1);
    // The subject's "/" does not lead the file into another folder.
    EXPECT_EQ(offered, QDir::home().filePath(QStringLiteral("Message - Plans_2027.pdf")));
    EXPECT_EQ(starts, pick ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(folder / "picked.pdf"), pick);
  }
  EXPECT_EQ(PdfPages(folder / "picked.pdf"), 1);
}

// The output folder is missing, and it is not created. The failure comes after OnStart has been
// called and leaves PrintMessage as an EPrinter, so OnEnd is not called: code that sets something
// up in OnStart cannot count on OnEnd to undo it.
TEST(QtPrintCanvasTest, AFileThatCannotBeWrittenIsAPrinterError) {
  testing::TempDir folder;
  TQtMessagePrinter qt;
  qt.Canvas().SetOutputFile(folder / "no such folder/message.pdf");
  qt.Printer().SetPrintDialog(false);
  TmsMessage message;
  message.Body() = {"one line"};
  qt.Printer().SetMailMessage(&message);
  int starts = 0, ends = 0;
  qt.Printer().OnStart = [&](TmsMessagePrinter&) { ++starts; };
  qt.Printer().OnEnd = [&](TmsMessagePrinter&) { ++ends; };
  EXPECT_THROW(qt.Printer().PrintMessage(), EPrinter);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "no such folder"));
}

}  // namespace
}  // namespace tesser
