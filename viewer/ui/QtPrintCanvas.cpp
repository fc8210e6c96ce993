/*
 * Draws a document with a QPainter on a QPrinter that exists from construction on, so fonts and
 * page sizes can be measured before any document is open. Choose settles where the output goes,
 * BeginDoc opens the painter, the drawing calls use it, and EndDoc or Abort drops it. A set
 * painter_ means that a document is open: drawing, paging or ending without one throws EPrinter,
 * while Abort then does nothing.
 */
#include "viewer/ui/QtPrintCanvas.h"

#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "viewer/PdfFileName.h"
#include "viewer/PrintLayout.h"

namespace tesser {
namespace {

QFont QtFont(const TPrintFont& font) {
  QFont qt(QString::fromStdString(font.Name));
  qt.setPointSizeF(font.Size);
  qt.setBold(font.Bold);
  return qt;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TQtPrintCanvas::TQtPrintCanvas(QWidget* parent) : parent_(parent) {
  const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
  // Without a default printer a PDF printer takes its place, so the measuring calls have a device
  // even before a file is picked.
  if (printer.isNull()) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setOutputFormat(QPrinter::PdfFormat);
  } else {
    printer_ = std::make_unique<QPrinter>(printer, QPrinter::HighResolution);
  }
}

TQtPrintCanvas::~TQtPrintCanvas() { Abort(); }

void TQtPrintCanvas::PrintToPdf(const std::string& path) {
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setOutputFileName(Q(path));
}

// The first case that fits decides: a set output file is used without asking, then a missing
// default printer brings the save dialog, and only then does print_dialog count. False means that
// the person cancelled.
bool TQtPrintCanvas::Choose(bool print_dialog, const std::string& job_title) {
  if (!output_file_.empty()) {
    PrintToPdf(output_file_);
    return true;
  }
  if (QPrinterInfo::defaultPrinter().isNull()) {
    QFileDialog dialog(parent_, QStringLiteral("Print to a PDF File"),
                       QDir::home().filePath(Q(PdfFileName(job_title))), QStringLiteral("PDF files (*.pdf)"));
    dialog.setObjectName(QStringLiteral("PrintToPdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    PrintToPdf(dialog.selectedFiles().front().toStdString());
    return true;
  }
  if (!print_dialog) return true;
  QPrintDialog dialog(printer_.get(), parent_);
  return dialog.exec() == QDialog::Accepted;
}

// The height depends on the font alone, so the text is ignored. Measuring against the printer
// gives its device pixels, not the screen's.
int TQtPrintCanvas::TextHeight(const std::string&) { return QFontMetrics(QtFont(font_), printer_.get()).height(); }

int TQtPrintCanvas::TextWidth(const std::string& text) {
  return QFontMetrics(QtFont(font_), printer_.get()).horizontalAdvance(Q(text));
}

int TQtPrintCanvas::PageWidth() { return printer_->width(); }
int TQtPrintCanvas::PageHeight() { return printer_->height(); }

void TQtPrintCanvas::BeginDoc(const std::string& job_title) {
  // A document still open is given up before the next one starts.
  Abort();
  printer_->setDocName(Q(job_title));
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_.get())) {
    // The painter is dropped before the throw, so that painter_ does not pass for an open document
    // after a failed start.
    painter_.reset();
    if (printer_->outputFormat() == QPrinter::PdfFormat)
      throw EPrinter("The file " + printer_->outputFileName().toStdString() + " could not be written");
    throw EPrinter("The printer " + printer_->printerName().toStdString() + " could not be started");
  }
}

QPainter& TQtPrintCanvas::Painter() {
  if (!painter_) throw EPrinter("Printing has not begun");
  return *painter_;
}

void TQtPrintCanvas::TextOut(int x, int y, const std::string& text) {
  QPainter& painter = Painter();
  const QFont font = QtFont(font_);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // drawText wants the baseline, while y is the top of the line, so the ascent is added: with y
  // 100 and an ascent of 80 the baseline is at 180.
  painter.drawText(x, y + QFontMetrics(font, printer_.get()).ascent(), Q(text));
}

void TQtPrintCanvas::Line(int x1, int y1, int x2, int y2) {
  QPainter& painter = Painter();
  // One screen pixel thick at the printer's resolution.
  painter.setPen(QPen(Qt::black, std::max(1, printer_->resolution() / 96)));
  painter.drawLine(x1, y1, x2, y2);
}

void TQtPrintCanvas::NewPage() {
  // Called only for its check that a document is open.
  Painter();
  if (!printer_->newPage()) throw EPrinter("The printer could not begin a new page");
}

void TQtPrintCanvas::EndDoc() {
  QPainter& painter = Painter();
  const bool ended = painter.end();
  // Dropped before the result is looked at, so that a failed end also leaves the canvas ready for
  // the next BeginDoc.
  painter_.reset();
  if (!ended) throw EPrinter("The document could not be finished");
}

void TQtPrintCanvas::Abort() {
  if (!painter_) return;
  // The printer is told while the document is still open, because ending the painter is how EndDoc
  // completes one.
  printer_->abort();
  if (painter_->isActive()) painter_->end();
  painter_.reset();
}

}  // namespace tesser
