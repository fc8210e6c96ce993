#include "viewer/MessagePrinter.h"

#include <cmath>
#include <cstdio>

#include "viewer/PrintTexts.h"

namespace tesser {
namespace {

const TPrintFont kUserLineFont{"Arial", 12, true};
const TPrintFont kLabelFont{"Arial", 10, true};
const TPrintFont kValueFont{"Arial", 10, false};

// The header rows under the rule, from row 5: label and value; To and Cc only when they have a text.
struct THeaderRow {
  const char* label;
  std::string value;
};

std::vector<THeaderRow> HeaderRows(const TmsMessage& message) {
  std::vector<THeaderRow> rows{{"From:", PrintSenderText(message.Sender())}};
  std::string to = PrintRecipientsText(message.Recipients());
  if (!to.empty()) rows.push_back({"To:", std::move(to)});
  std::string cc = PrintRecipientsText(message.CC());
  if (!cc.empty()) rows.push_back({"Cc:", std::move(cc)});
  rows.push_back({"Date:", PrintDateText(message.Headers())});
  rows.push_back({"Subject:", message.Subject()});
  return rows;
}

constexpr int kFirstHeaderRow = 5;
constexpr int kLeft = 10;

}  // namespace

void TmsMessagePrinter::Status(const std::string& text) {
  if (status_) status_->SetStatus(text);
}

void TmsMessagePrinter::PrintMessage() {
  if (mail_message_ == nullptr) throw ENoMailMessage("No MailMessage defined to print");
  if (canvas_ == nullptr) throw EPrinter("There is no printer to print on");
  // The status window's Cancel runs the event loop: a second print must wait for the first.
  if (printing_) throw EPrinter("Printing in progress");
  printing_ = true;
  struct TPrintingEnd {
    bool& printing;
    ~TPrintingEnd() { printing = false; }
  } printing_end{printing_};
  IPrintCanvas& canvas = *canvas_;
  const std::string title = "Message - " + mail_message_->Subject();
  if (!canvas.Choose(print_dialog_, title)) return;

  // H in the canvas's own font; the body's line height in its font; the rows both leave.
  const int header_height = canvas.TextHeight("Iq") + 8;
  const TPrintFont first_font = canvas.Font();
  canvas.SetFont(message_text_font_);
  const int body_height = canvas.TextHeight("Iq") + 8;
  canvas.SetFont(first_font);
  // From, Date and Subject always; the To and Cc rows push the first body row m down from 5.
  const int header_rows_end = kFirstHeaderRow + static_cast<int>(HeaderRows(*mail_message_).size()) - 3;
  const TPrintLayout layout = LayOutMessage(canvas.PageHeight(), header_height, body_height, header_rows_end,
                                            mail_message_->Body().size());

  if (status_window_ && status_factory_) status_ = status_factory_();
  struct TStatusEnd {
    std::unique_ptr<IPrinterStatus>& status;
    ~TStatusEnd() { status.reset(); }
  } status_end{status_};
  page_count_ = layout.Pages;
  page_number_ = 0;
  if (OnStart) OnStart(*this);
  Status("Formatting...");
  Status("Printing...");
  canvas.BeginDoc(title);
  try {
    canvas.SetFont(kDefaultPrintFont);
    std::size_t next_line = 0;
    for (int page = 1; page <= layout.Pages; ++page) {
      if (process_messages_) process_messages_();
      if (status_ && status_->Cancel()) {
        if (OnCancel) OnCancel(*this);
        break;
      }
      // A new page only for a page that is printed: a cancel leaves no empty sheet.
      if (page > 1) canvas.NewPage();
      PrintPage(page, layout, next_line);
    }
    Status("Finished printing");
    canvas.EndDoc();
  } catch (...) {
    canvas.Abort();
    throw;
  }
  status_.reset();
  if (OnEnd) OnEnd(*this);
}

void TmsMessagePrinter::PrintPage(int page, const TPrintLayout& layout, std::size_t& next_line) {
  IPrintCanvas& canvas = *canvas_;
  page_number_ = page;
  Status("Printing page " + std::to_string(page) + " of " + std::to_string(layout.Pages) + "...");
  if (OnProgress) OnProgress(*this, page, layout.Pages);
  if (page == 1) PrintHeader(layout);

  canvas.SetFont(message_text_font_);
  const std::vector<std::string>& body = mail_message_->Body();
  for (int row = layout.FirstRow(page); row <= layout.RowsPerPage && next_line < body.size(); ++row)
    canvas.TextOut(kLeft, layout.BodyY(row), body[next_line++]);

  char footer[64];
  std::snprintf(footer, sizeof footer, "Page %d of %d", page, layout.Pages);
  canvas.SetFont(kValueFont);
  canvas.TextOut((canvas.PageWidth() - canvas.TextWidth(footer)) / 2, layout.FooterY(), footer);
}

void TmsMessagePrinter::PrintHeader(const TPrintLayout& layout) {
  IPrintCanvas& canvas = *canvas_;
  const int h = layout.HeaderHeight;
  canvas.SetFont(kUserLineFont);
  canvas.TextOut(kLeft, 3 * h, PrintUserLine(username_));
  canvas.Line(kLeft, 4 * h + 10, canvas.PageWidth() - kLeft, 4 * h + 10);

  canvas.SetFont(kLabelFont);
  const int value_x = static_cast<int>(std::lround(1.2 * canvas.TextWidth("Subject:")));
  int row = kFirstHeaderRow;
  for (const THeaderRow& header : HeaderRows(*mail_message_)) {
    canvas.SetFont(kLabelFont);
    canvas.TextOut(kLeft, row * h, header.label);
    canvas.SetFont(kValueFont);
    canvas.TextOut(value_x, row * h, header.value);
    ++row;
  }
}

}  // namespace tesser
