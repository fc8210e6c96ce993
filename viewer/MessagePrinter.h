#pragma once
// TmsMessagePrinter: prints a message on a canvas: on page 1 a header block (user line, a rule, From, To,
// Cc, Date, Subject), then the body lines, and on every page the centred footer "Page %d of %d". An
// optional print dialog comes first and an optional status window with Cancel shows the progress.
// Printing runs on the caller's thread; ProcessMessages (when set) runs between pages.
#include <functional>
#include <memory>
#include <string>

#include "mail/MailAddress.h"
#include "mail/Message.h"
#include "platform/Exception.h"
#include "viewer/PrintCanvas.h"
#include "viewer/PrintLayout.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ENoMailMessage, Exception);

// The message text font of the viewer's window: Arial of height 13 screen pixels.
inline const TPrintFont kViewerMessageTextFont{"Arial", PointsFromPixels(13), false};

// The status window while a message prints: shown while it lives.
class IPrinterStatus {
 public:
  virtual ~IPrinterStatus() = default;
  virtual void SetStatus(const std::string& text) = 0;
  // Set once the person asked to stop.
  virtual bool Cancel() const = 0;
};

class TmsMessagePrinter;
using TNotifyPrinterEvent = std::function<void(TmsMessagePrinter& sender)>;
using TmsPrinterProgressEvent =
    std::function<void(TmsMessagePrinter& sender, int page_number, int number_of_pages)>;
using TPrinterStatusFactory = std::function<std::unique_ptr<IPrinterStatus>()>;

class TmsMessagePrinter {
 public:
  TmsMessage* MailMessage() const { return mail_message_; }
  void SetMailMessage(TmsMessage* message) { mail_message_ = message; }
  bool PrintDialog() const { return print_dialog_; }
  void SetPrintDialog(bool value) { print_dialog_ = value; }
  bool StatusWindow() const { return status_window_; }
  void SetStatusWindow(bool value) { status_window_ = value; }
  TmsMailAddress& Username() { return username_; }
  const TmsMailAddress& Username() const { return username_; }
  TPrintFont& MessageTextFont() { return message_text_font_; }
  const TPrintFont& MessageTextFont() const { return message_text_font_; }

  TNotifyPrinterEvent OnStart;
  TNotifyPrinterEvent OnEnd;
  TNotifyPrinterEvent OnCancel;
  TmsPrinterProgressEvent OnProgress;  // before each page

  // Where the pages go (not owned); the status window's maker; what runs between pages.
  void SetCanvas(IPrintCanvas* canvas) { canvas_ = canvas; }
  void SetStatusFactory(TPrinterStatusFactory factory) { status_factory_ = std::move(factory); }
  void SetProcessMessages(std::function<void()> process) { process_messages_ = std::move(process); }

  // Raises ENoMailMessage without a message, EPrinter without a canvas or when a page cannot hold the
  // header and one body line (then nothing is printed and no event is called), and EPrinter when called
  // again while a message prints (from an event or the event loop). A cancelled print dialog
  // ends quietly. Cancel in the status window stops before the next page, still ends the document and
  // calls OnCancel and OnEnd. A failure of the canvas gives the document up and is raised again.
  void PrintMessage();

  // While printing: the page count and the page being printed.
  int PageCount() const { return page_count_; }
  int PageNumber() const { return page_number_; }

 private:
  void Status(const std::string& text);
  void PrintHeader(const TPrintLayout& layout);
  void PrintPage(int page, const TPrintLayout& layout, std::size_t& next_line);

  TmsMessage* mail_message_ = nullptr;
  bool print_dialog_ = true;
  bool status_window_ = true;
  TmsMailAddress username_;
  TPrintFont message_text_font_;
  IPrintCanvas* canvas_ = nullptr;
  TPrinterStatusFactory status_factory_;
  std::function<void()> process_messages_;
  std::unique_ptr<IPrinterStatus> status_;
  bool printing_ = false;
  int page_count_ = 0;
  int page_number_ = 0;
};

}  // namespace tesser
