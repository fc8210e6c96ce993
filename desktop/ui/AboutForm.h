#pragma once
// TAboutForm: the desktop program's About box: the main window's caption, an empty line, the version and
// what the program does. Nothing here raises.
#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace tesser {

class TAboutForm final : public QDialog {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 250;

  // caption: "About TesserMail Desktop " + version; main_caption: the main window's.
  TAboutForm(const std::string& caption, const std::string& main_caption, const std::string& version,
             QWidget* parent = nullptr);

  QPlainTextEdit& AboutMemo() const { return *memo_; }

 private:
  QPlainTextEdit* memo_;
};

}  // namespace tesser
