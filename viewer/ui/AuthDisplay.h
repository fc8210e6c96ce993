#pragma once
// TAuthDisplay: the window of an authentication report: a read-only scrolling text with the report's
// lines above an "OK" button; a tool window, always on top, centred on the screen, client 356 × 138.
// ShowAuthReport is the viewer's report mode: the window for one report file, modal, then gone.
#include <QDialog>
#include <string>
#include <vector>

#include "viewer/ViewerMessages.h"

class QPlainTextEdit;
class QPushButton;

namespace tesser {

inline constexpr const char* kAuthDisplayCaption = "Message Authentication Browser";

class TAuthDisplay final : public QDialog {
 public:
  static constexpr int kClientWidth = 356;
  static constexpr int kClientHeight = 138;

  explicit TAuthDisplay(QWidget* parent = nullptr);

  // The lines as bytes: UTF-8 as it is, any other line read as Latin-1.
  void SetLines(const std::vector<std::string>& lines);

  QPlainTextEdit* AuthText;
  QPushButton* OkButton;
};

// The report window for the file: captioned by its extension (".QO0" failed, ".QO1" successful, any case),
// loaded with the file's lines, shown modally and freed. A file that cannot be read, or of another kind,
// is reported through messages instead. Returns whether the window was shown.
bool ShowAuthReport(const std::string& path, IViewerMessages& messages, QWidget* parent = nullptr);

}  // namespace tesser
