// The message printer on a recording canvas (a text 1.2 × its size high, half its size wide per
// character): the header block, the rows and pages of the body, the footer, the status texts and events,
// Cancel, and the faults of body fonts of another size and of pages too small.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mail/Message.h"
#include "viewer/MessagePrinter.h"
#include "viewer/testing/RecordingCanvas.h"

namespace tesser {
namespace {

using testing::RecordingCanvas;
using Op = RecordingCanvas::Op;

// The status window for tests: records its texts; Cancel is what the test sets.
struct ScriptedStatus : IPrinterStatus {
  // Lives in the fixture, outside the status window, because the printer destroys the window
  // before the test can look at it. After a print, made tells how many windows there were, and
  // alive must be back at 0.
  struct Shared {
    std::vector<std::string> texts;
    bool cancel = false;
    int made = 0;
    int alive = 0;
  };
  explicit ScriptedStatus(Shared& shared) : shared(shared) {
    ++shared.made;
    ++shared.alive;
  }
  ~ScriptedStatus() override { --shared.alive; }
  void SetStatus(const std::string& text) override { shared.texts.push_back(text); }
  // Read from the shared record at each call, so a test can press Cancel in the middle of a print.
  bool Cancel() const override { return shared.cancel; }
  Shared& shared;
};

// With the recording canvas's default page (600 × 1000) and fonts: H = 12 + 8, L = 1000 / 20 - 7.
constexpr int kH = 20;
// 1000 / 20 = 50 rows, less 7, leaves 43 for the text. Row r is drawn at (r + 4) * 20 and the
// footer at (43 + 6) * 20 = 980, so the footer's row ends exactly at the page's 1000.
constexpr int kRows = 43;

// The lines are numbered from 1 so that each has a text of its own, by which the canvas can find
// it. A count of 0 gives an empty body.
std::vector<std::string> Lines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("body line " + std::to_string(i));
  return lines;
}

class MessagePrinterTest : public ::testing::Test {
 protected:
  // Sets up a message with neither To nor Cc and a printer that prints without asking. The
  // callbacks write into one list, so a test can check their order among themselves and against
  // the processing of events.
  MessagePrinterTest() {
    message.SetSubject("Quarterly figures");
    message.Sender() = TmsMailAddress("Ann Smith", "ann@example.org");
    message.Headers() = {"Date: Tue, 2 Mar 1999 14:05:00 +1300"};
    printer.SetMailMessage(&message);
    printer.SetCanvas(&canvas);
    printer.SetPrintDialog(false);
    printer.Username() = TmsMailAddress("Bob Jones", "bob@example.org");
    // A new window is made for each print, and all of them report to the same shared record.
    printer.SetStatusFactory([this] { return std::make_unique<ScriptedStatus>(status); });
    printer.OnStart = [this](TmsMessagePrinter&) { events.push_back("start"); };
    printer.OnEnd = [this](TmsMessagePrinter&) { events.push_back("end"); };
    printer.OnCancel = [this](TmsMessagePrinter&) { events.push_back("cancel"); };
    printer.OnProgress = [this](TmsMessagePrinter& sender, int page, int pages) {
      // The page numbers given to the callback must agree with what the printer itself answers at
      // that moment.
      EXPECT_EQ(sender.PageNumber(), page);
      EXPECT_EQ(sender.PageCount(), pages);
      events.push_back("progress " + std::to_string(page) + "/" + std::to_string(pages));
    };
  }

  // Every body line is drawn once, in the body font, at the page and row the layout gives.
  void ExpectBodyRows(int first_row, int rows, int line_height) {
    const std::vector<std::string>& body = message.Body();
    for (std::size_t i = 0; i < body.size(); ++i) {
      SCOPED_TRACE(body[i]);
      const RecordingCanvas::Drawn& line = canvas.Find(body[i]);
      // Page 1 gives up the rows above first_row to the header. With 43 rows and first_row 5 it
      // holds 43 - 5 + 1 = 39 lines.
      const std::size_t on_first = static_cast<std::size_t>(rows - first_row + 1);
      // With those numbers, index 38 is the last on page 1 at row 43, index 39 opens page 2 at row
      // 1, and index 82 opens page 3, since (82 - 39) / 43 = 1.
      const int page = i < on_first ? 1 : 2 + static_cast<int>((i - on_first) / rows);
      const int row = i < on_first ? first_row + static_cast<int>(i) : 1 + static_cast<int>((i - on_first) % rows);
      EXPECT_EQ(line.page, page);
      EXPECT_EQ(line.x, 10);
      // The same offset of 4 rows applies on every page: row 5 at height 20 lies at 180, row 1 of
      // a later page at 100.
      EXPECT_EQ(line.y, (row + 4) * line_height);
      EXPECT_EQ(line.font, printer.MessageTextFont());
    }
  }

  TmsMessage message;
  TmsMessagePrinter printer;
  RecordingCanvas canvas;
  ScriptedStatus::Shared status;
  std::vector<std::string> events;
};

TEST_F(MessagePrinterTest, NoMessageRaisesAndACancelledDialogPrintsNothing) {
  printer.SetMailMessage(nullptr);
  // Caught by hand, not with EXPECT_THROW, because the text of the exception is checked too.
  try {
    printer.PrintMessage();
    FAIL() << "printed without a message";
  } catch (const ENoMailMessage& e) {
    EXPECT_STREQ(e.what(), "No MailMessage defined to print");
  }

  printer.SetMailMessage(&message);
  printer.SetPrintDialog(true);
  canvas.choose = false;
  printer.PrintMessage();
  // The dialog is asked for exactly once and gets the document's title. When it is declined, the
  // print ends before the start event, the status window and the first drawing call.
  EXPECT_EQ(canvas.asked_dialog, std::vector<bool>{true});
  EXPECT_EQ(canvas.chosen_title, "Message - Quarterly figures");
  EXPECT_TRUE(canvas.drawn.empty());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(status.made, 0);
}

TEST_F(MessagePrinterTest, HeaderRowsByTheMessageShape) {
  // The first body row m starts at 5 and moves down by one for a To row and by one for a Cc row:
  // 5, 6, 6 and 7 in the four cases. The user line shows the name, or the address if the name is
  // empty.
  struct Case {
    const char* what;
    TmsMailAddress sender;
    std::vector<TmsMailAddress> to, cc;
    const char* date_header;  // nullptr: none
    TmsMailAddress user;
    // Expected: the first body row and the texts of the rows from 5 on ("label value").
    int m;
    std::vector<std::string> rows;
    const char* user_line;
  } const cases[] = {
      {"neither To nor Cc; a sender with a name",
       {"Ann Smith", "ann@example.org"},
       {},
       {},
       "Tue, 2 Mar 1999 14:05:00 +1300",
       {"Bob Jones", "bob@example.org"},
       5,
       {"From: Ann Smith [ann@example.org]", "Date: Tuesday 2 March 1999 14:05", "Subject: Quarterly figures"},
       "Bob Jones"},
      {"To only; a sender without a name; no Date header",
       {"", "ann@example.org"},
       {{"Carl", "carl@example.org"}, {"", "dora@example.org"}},
       {},
       nullptr,
       {"", "bob@example.org"},
       6,
       {"From: ann@example.org", "To: Carl; dora@example.org", "Date: Saturday 30 December 1899 00:00",
        "Subject: Quarterly figures"},
       "bob@example.org"},
      {"Cc only",
       {"Ann Smith", "ann@example.org"},
       {},
       {{"Eve", "eve@example.org"}},
       "Tue, 2 Mar 1999 14:05:00 +1300",
       {"Bob Jones", ""},
       6,
       {"From: Ann Smith [ann@example.org]", "Cc: Eve", "Date: Tuesday 2 March 1999 14:05",
        "Subject: Quarterly figures"},
       "Bob Jones"},
      {"To and Cc",
       {"Ann Smith", "ann@example.org"},
       {{"Carl", "carl@example.org"}},
       {{"", "eve@example.org"}, {"Finn", "finn@example.org"}},
       "Tue, 2 Mar 1999 14:05:00 +1300",
       {"Bob Jones", "bob@example.org"},
       7,
       {"From: Ann Smith [ann@example.org]", "To: Carl", "Cc: eve@example.org; Finn",
        "Date: Tuesday 2 March 1999 14:05", "Subject: Quarterly figures"},
       "Bob Jones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    message.Sender() = c.sender;
    // One message serves all the cases, so recipients, copies and headers are emptied first;
    // otherwise the rows of one case would show up in the next.
    message.Recipients().Clear();
    for (const TmsMailAddress& a : c.to) message.Recipients().Add(a);
    message.CC().Clear();
    for (const TmsMailAddress& a : c.cc) message.CC().Add(a);
    message.Headers().clear();
    // Without this header the Date row is still printed, with Saturday 30 December 1899 00:00 as
    // its value.
    if (c.date_header) message.Headers().push_back(std::string("Date: ") + c.date_header);
    message.Body() = {"first body line"};
    printer.Username() = c.user;
    // Assigning a new canvas clears the record but keeps the object in place, so the pointer the
    // printer was given stays valid.
    canvas = RecordingCanvas();
    printer.PrintMessage();

    const std::vector<RecordingCanvas::Drawn> texts = canvas.Texts();
    // One user line, then a label and a value for each row: 7 texts for three rows. This must be
    // an ASSERT, because the loop below indexes that far.
    ASSERT_GE(texts.size(), 1u + 2 * c.rows.size());
    const RecordingCanvas::Drawn& user = texts[0];
    EXPECT_EQ(user.text, c.user_line);
    EXPECT_EQ(user.x, 10);
    EXPECT_EQ(user.y, 3 * kH);
    EXPECT_EQ(user.font, (TPrintFont{"Arial", 12, true}));
    // Exactly one rule may be drawn, at 4 * 20 + 10 = 90, between the user line at 60 and the
    // first header row at 100. It leaves a margin of 10 on both sides.
    bool rule = false;
    for (const RecordingCanvas::Drawn& d : canvas.drawn) {
      if (d.op != Op::Line) continue;
      EXPECT_FALSE(rule) << "two rules";
      rule = true;
      EXPECT_EQ(d.x, 10);
      EXPECT_EQ(d.y, 4 * kH + 10);
      EXPECT_EQ(d.x2, 600 - 10);
      EXPECT_EQ(d.y2, 4 * kH + 10);
    }
    EXPECT_TRUE(rule);
    // Values at 1.2 × the width of "Subject:" (8 characters × 5 in bold 10 points) = 48.
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const RecordingCanvas::Drawn& label = texts[1 + 2 * i];
      const RecordingCanvas::Drawn& value = texts[2 + 2 * i];
      EXPECT_EQ(label.text + " " + value.text, c.rows[i]);
      EXPECT_EQ(label.y, static_cast<int>(5 + i) * kH);
      EXPECT_EQ(value.y, label.y);
      EXPECT_EQ(label.x, 10);
      EXPECT_EQ(value.x, 48);
      EXPECT_EQ(label.font, (TPrintFont{"Arial", 10, true}));
      EXPECT_EQ(value.font, (TPrintFont{"Arial", 10, false}));
    }
    const RecordingCanvas::Drawn& body = canvas.Find("first body line");
    // One row stays free under the header. For m = 5 the Subject row is at 140 and ends at 160,
    // and the body starts at (5 + 4) * 20 = 180.
    EXPECT_EQ(body.y, (c.m + 4) * kH);
  }
}

TEST_F(MessagePrinterTest, PagesHoldEveryBodyLineOnceWithTheFooter) {
  // Neither To nor Cc: m = 5, so page 1 holds L - 5 + 1 lines and every further page L.
  const int on_first = kRows - 5 + 1;
  // The counts lie on both sides of each page break: 39 lines fill one page, 40 need two, 82 fill
  // two and 83 need three. An empty body still prints one page.
  struct Case {
    int lines;
    int pages;
  } const cases[] = {
      {0, 1}, {1, 1}, {on_first, 1}, {on_first + 1, 2}, {on_first + kRows, 2}, {on_first + kRows + 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    message.Body() = Lines(c.lines);
    canvas = RecordingCanvas();
    printer.PrintMessage();
    EXPECT_EQ(canvas.Pages(), c.pages);
    ExpectBodyRows(5, kRows, kH);
    for (int page = 1; page <= c.pages; ++page) {
      const std::string text = "Page " + std::to_string(page) + " of " + std::to_string(c.pages);
      const RecordingCanvas::Drawn& footer = canvas.Find(text);
      EXPECT_EQ(footer.page, page);
      // Centred, with each character 5 wide in the 10-point font: "Page 1 of 1" has 11 characters,
      // so x is (600 - 55) / 2 = 272 in whole numbers.
      EXPECT_EQ(footer.x, (600 - static_cast<int>(text.size()) * 5) / 2);
      EXPECT_EQ(footer.y, (kRows + 6) * kH);
      EXPECT_EQ(footer.font, (TPrintFont{"Arial", 10, false}));
    }
    EXPECT_EQ(canvas.drawn.front().op, Op::Begin);
    EXPECT_EQ(canvas.drawn.front().text, "Message - Quarterly figures");
    EXPECT_EQ(canvas.drawn.back().op, Op::End);
  }
}

TEST_F(MessagePrinterTest, StatusTextsEventsAndCancel) {
  // 53 lines: 39 on page 1 and the other 14 on page 2.
  message.Body() = Lines(kRows + 10);  // two pages
  int pumped = 0;
  printer.SetProcessMessages([&] {
    ++pumped;
    events.push_back("events");
  });
  printer.PrintMessage();
  // Events are processed once for each page, before its progress event, which gives Cancel a
  // chance to be seen ahead of that page.
  EXPECT_EQ(pumped, 2);
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Formatting...", "Printing...", "Printing page 1 of 2...",
                                                    "Printing page 2 of 2...", "Finished printing"}));
  EXPECT_EQ(events, (std::vector<std::string>{"start", "events", "progress 1/2", "events", "progress 2/2", "end"}));
  EXPECT_EQ(status.made, 1);
  EXPECT_EQ(status.alive, 0);

  // Cancel pressed while page 1 prints (seen when the events are processed before page 2): no page 2, the
  // document still ends, OnCancel then OnEnd.
  events.clear();
  canvas = RecordingCanvas();
  status.texts.clear();
  pumped = 0;
  // The first call leaves Cancel off and later calls turn it on, because pumped is compared before
  // it is raised: 0 > 0 is false, 1 > 0 is true.
  printer.SetProcessMessages([&] { status.cancel = pumped++ > 0; });
  printer.PrintMessage();
  EXPECT_EQ(events, (std::vector<std::string>{"start", "progress 1/2", "cancel", "end"}));
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Formatting...", "Printing...", "Printing page 1 of 2...",
                                                    "Finished printing"}));
  EXPECT_EQ(canvas.Pages(), 1);
  EXPECT_FALSE(canvas.Has(Op::NewPage));
  EXPECT_EQ(canvas.drawn.back().op, Op::End);
  EXPECT_EQ(status.alive, 0);

  // Without the status window nothing offers Cancel: every page prints.
  events.clear();
  canvas = RecordingCanvas();
  printer.SetStatusWindow(false);
  printer.PrintMessage();
  // Still the two windows of the earlier prints. The shared cancel flag is set during this print
  // as well, but without a window nothing reads it.
  EXPECT_EQ(status.made, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "progress 1/2", "progress 2/2", "end"}));
  EXPECT_EQ(canvas.Pages(), 2);
}

TEST_F(MessagePrinterTest, BodyFontsOfAnotherSizeLoseNoLineAndOverlapNothing) {
  struct Case {
    double size;
    int line_height;  // Hb
    int first_row;    // of page 1
  } const cases[] = {
      // Twice the header font's height: Hb = 24 + 8, L = 1000 / 32 - 7 = 24, row m = 5 as ever.
      {20, 32, 5},
      // Half: Hb = 6 + 8; row 5 (at 9 × 14) would lie on the header: the body starts at row 8 (at 168, below 8H).
      {5, 14, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    printer.MessageTextFont().Size = c.size;
    // Gives 1000 / 32 - 7 = 24 rows and 1000 / 14 - 7 = 64 rows. Three times that many lines need
    // four pages, as page 1 holds fewer: 72 lines split into 20, 24, 24 and 4.
    const int rows = 1000 / c.line_height - 7;
    message.Body() = Lines(3 * rows);
    canvas = RecordingCanvas();
    printer.PrintMessage();
    ExpectBodyRows(c.first_row, rows, c.line_height);
    const int subject_y = canvas.Find("Subject:").y;
    for (const RecordingCanvas::Drawn& d : canvas.Texts()) {
      if (d.font != printer.MessageTextFont()) continue;
      SCOPED_TRACE(d.text);
      if (d.page == 1) {
        // The Subject row keeps the height of the header font and ends at 140 + 20 = 160. With 14
        // a row, row 7 would start at 154 and touch it, while row 8 starts at 168.
        EXPECT_GE(d.y, subject_y + kH);
      }
      EXPECT_LE(d.y + c.line_height, (rows + 6) * c.line_height);  // above the footer
    }
    const int pages = canvas.Pages();
    EXPECT_NO_THROW(canvas.Find("Page " + std::to_string(pages) + " of " + std::to_string(pages)));
    // The footer's row must end on the page as well: 31 * 32 = 992 and 71 * 14 = 994, both within
    // 1000.
    EXPECT_LE((rows + 6) * c.line_height + c.line_height, 1000);
  }
}

TEST_F(MessagePrinterTest, APageTooSmallRaisesBeforeAnythingPrints) {
  message.Body() = Lines(3);
  // Height 0 and height 100 even give a negative number of rows: 0 - 7 = -7 and 5 - 7 = -2. They
  // must raise the same error as the near miss at 220.
  for (const int height : {0, 100, 11 * kH}) {  // L = 11 - 7 = 4 < m = 5
    SCOPED_TRACE(height);
    canvas = RecordingCanvas();
    canvas.page_height = height;
    try {
      printer.PrintMessage();
      FAIL() << "printed on a page too small";
    } catch (const EPrinter& e) {
      EXPECT_STREQ(e.what(), "The page is too small to print this message");
    }
    EXPECT_TRUE(canvas.drawn.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(status.made, 0);
  }
  // One row more holds the header and one body line.
  canvas = RecordingCanvas();
  // 240 / 20 - 7 = 5 rows, which equals m, so row 5 is both the first and the last body row.
  canvas.page_height = 12 * kH;
  message.Body() = Lines(1);
  printer.PrintMessage();
  EXPECT_EQ(canvas.Find("body line 1").y, 9 * kH);
}

TEST_F(MessagePrinterTest, AFailingPrinterGivesTheDocumentUp) {
  message.Body() = Lines(5);
  canvas.fail_on_text = "body line 3";
  EXPECT_THROW(printer.PrintMessage(), std::runtime_error);
  // A document that was begun must be closed in some way: here by Abort in place of End. The
  // exception reaches the caller, the status window is gone, and neither the cancel nor the end
  // event comes.
  EXPECT_EQ(canvas.drawn.back().op, Op::Abort);
  EXPECT_FALSE(canvas.Has(Op::End));
  EXPECT_EQ(status.alive, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "progress 1/1"}));

  // The printer is free again for the next message.
  canvas = RecordingCanvas();
  printer.PrintMessage();
  EXPECT_TRUE(canvas.Has(Op::End));
}

}  // namespace
}  // namespace tesser
