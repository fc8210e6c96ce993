#pragma once
// TQtMessagePrinter: the message printer as the viewer's window holds it: a TmsMessagePrinter on a
// TQtPrintCanvas, with TmsMessagePrinterStatus as its status window and the Qt events processed between
// pages, so that Cancel and the windows answer while a message prints.
#include "viewer/MessagePrinter.h"
#include "viewer/ui/QtPrintCanvas.h"

class QWidget;

namespace tesser {

class TQtMessagePrinter {
 public:
  // The dialogs and the status window belong to parent (none: free windows).
  explicit TQtMessagePrinter(QWidget* parent = nullptr);
  TQtMessagePrinter(const TQtMessagePrinter&) = delete;
  TQtMessagePrinter& operator=(const TQtMessagePrinter&) = delete;

  TmsMessagePrinter& Printer() { return printer_; }
  TQtPrintCanvas& Canvas() { return canvas_; }

 private:
  TQtPrintCanvas canvas_;
  TmsMessagePrinter printer_;
};

}  // namespace tesser
