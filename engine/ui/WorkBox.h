#pragma once
// TWorkBox: the please-wait window shown while a long operation runs on the main thread.
#include <QWidget>
#include <memory>
#include <string>

class QLabel;

namespace tesser {

class TWorkBox final : public QWidget {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 90;

  TWorkBox();

  // The panel "ProgressDialog" that carries the text.
  QLabel& ProgressDialog() const { return *panel_; }

 private:
  QLabel* panel_;
};

// Makes the work box, sets its caption and text, shows it and lets it paint before the work starts. The
// caller hides and frees it.
void ShowWorkBox(std::unique_ptr<TWorkBox>& form, const std::string& caption, const std::string& text);

}  // namespace tesser
