#pragma once
// TViewerMessageBox: the viewer's message service (viewer/ViewerMessages.h) in Qt, one modal message box
// for each message, with the program's title when the message names none.
#include "viewer/ViewerMessages.h"

class QWidget;

namespace tesser {

class TViewerMessageBox final : public IViewerMessages {
 public:
  // The boxes are centred on parent (none: on the screen).
  explicit TViewerMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  TViewerAnswer ShowMessageBox(TViewerMessageKind kind, const std::string& title, const std::string& text,
                               TViewerButtons buttons) override;

 private:
  QWidget* parent_;
};

}  // namespace tesser
