#pragma once
// IPrintCanvas: the surface the message printer draws on, in the device units of its pages. The Qt one
// (viewer/ui/QtPrintCanvas.h) draws on a printer or into a PDF file; tests record on one with fixed
// metrics (viewer/testing/RecordingCanvas.h).
//
// Texts are placed by their top left corner. A canvas starts with kDefaultPrintFont as its font; fonts
// and metrics may be used before the document begins.
#include <string>

namespace tesser {

struct TPrintFont {
  std::string Name = "Arial";
  double Size = 10;  // points
  bool Bold = false;

  bool operator==(const TPrintFont&) const = default;
};

inline const TPrintFont kDefaultPrintFont{};

// A font height in screen pixels as points: the screen counts 96 pixels to the inch.
inline double PointsFromPixels(int pixels) { return pixels * 72.0 / 96.0; }

class IPrintCanvas {
 public:
  virtual ~IPrintCanvas() = default;

  // Chooses where the document goes before anything is printed, with the print dialog when asked; the
  // job title names the document (and its file, when it goes into one). false: the person cancelled.
  virtual bool Choose(bool print_dialog, const std::string& job_title) = 0;

  virtual void SetFont(const TPrintFont& font) = 0;
  virtual const TPrintFont& Font() const = 0;
  // Of a text in the current font.
  virtual int TextHeight(const std::string& text) = 0;
  virtual int TextWidth(const std::string& text) = 0;
  // The printable area of a page.
  virtual int PageWidth() = 0;
  virtual int PageHeight() = 0;

  // The document begins on its first page; raises when the printer or the file cannot be started.
  virtual void BeginDoc(const std::string& job_title) = 0;
  virtual void TextOut(int x, int y, const std::string& text) = 0;
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void NewPage() = 0;
  // The document is complete and goes to the printer or its file.
  virtual void EndDoc() = 0;
  // The document begun is given up (after a failure); nothing more is drawn.
  virtual void Abort() = 0;
};

}  // namespace tesser
