/*
 * Ties a TmsMessagePrinter to Qt by giving it the canvas, a factory that shows a new status window
 * at each call, and a function that runs pending events.
 */
#include "viewer/ui/QtMessagePrinter.h"

#include <QCoreApplication>

#include "viewer/ui/MessagePrinterStatus.h"

namespace tesser {

TQtMessagePrinter::TQtMessagePrinter(QWidget* parent) : canvas_(parent) {
  // The printer is given the address of canvas_, which is declared before printer_ and so outlives
  // it.
  printer_.SetCanvas(&canvas_);
  printer_.SetStatusFactory([parent]() -> std::unique_ptr<IPrinterStatus> {
    auto status = std::make_unique<TmsMessagePrinterStatus>(parent);
    status->show();
    return status;
  });
  printer_.SetProcessMessages([] { QCoreApplication::processEvents(); });
}

}  // namespace tesser
