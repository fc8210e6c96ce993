#pragma once
// TQtPrintCanvas: the message printer's canvas on a QPrinter, in the printer's device pixels, with
// metrics from QFontMetrics on the printer. With a default printer the document goes there (after the
// print dialog when asked); without one it goes into a PDF file the person picks in a save dialog
// ("Message - " + subject + ".pdf" in the home folder at first), where Cancel ends like a cancelled print
// dialog. SetOutputFile sends it into a PDF file without asking.
#include <memory>
#include <string>

#include "viewer/PrintCanvas.h"

class QPainter;
class QPrinter;
class QWidget;

namespace tesser {

class TQtPrintCanvas final : public IPrintCanvas {
 public:
  // The dialogs are centred on parent (none: on the screen).
  explicit TQtPrintCanvas(QWidget* parent = nullptr);
  ~TQtPrintCanvas() override;
  TQtPrintCanvas(const TQtPrintCanvas&) = delete;
  TQtPrintCanvas& operator=(const TQtPrintCanvas&) = delete;

  // Every later document goes into this PDF file ("" asks again as above).
  void SetOutputFile(const std::string& path) { output_file_ = path; }
  QPrinter& Printer() { return *printer_; }

  bool Choose(bool print_dialog, const std::string& job_title) override;
  void SetFont(const TPrintFont& font) override { font_ = font; }
  const TPrintFont& Font() const override { return font_; }
  int TextHeight(const std::string& text) override;
  int TextWidth(const std::string& text) override;
  int PageWidth() override;
  int PageHeight() override;
  void BeginDoc(const std::string& job_title) override;
  void TextOut(int x, int y, const std::string& text) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;

 private:
  QPainter& Painter();
  void PrintToPdf(const std::string& path);

  QWidget* parent_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  TPrintFont font_ = kDefaultPrintFont;
  std::string output_file_;
};

}  // namespace tesser
