#pragma once
// Pictures of the suite's windows, rendered off the screen, for a person to look at: the shooter every
// shots program uses, and the engine's dialogs.
#include <QPixmap>
#include <QSize>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace tesser {

struct TShot {
  std::string name;  // also the file name, without ".png"
  std::string file;
  QSize size;  // of the dialog
  // The labels, buttons and group titles whose caption does not fit their width (each "name: text").
  std::vector<std::string> cut;
};

// Takes the pictures of a shots program: each window is shown (off the screen unless a display is there),
// laid out, painted and saved as <folder>/<name>.png. Needs a QApplication. Raises Exception when the
// folder cannot be made or a file not written.
class TShooter {
 public:
  explicit TShooter(const std::string& folder);

  void Shoot(QWidget& widget, const std::string& name);
  // A picture taken elsewhere (a grab of the whole screen).
  void Save(const QPixmap& picture, const std::string& name);
  std::vector<TShot> Take() { return std::move(shots_); }

 private:
  QString folder_;
  std::vector<TShot> shots_;
};

// The captions inside the window that a person would see cut short, as in TShot::cut.
std::vector<std::string> CutCaptions(const QWidget& window);

// Renders the logon, old logon, new key, folder browse, mouse capture and work box dialogs into PNG
// files in the folder (made when missing). Needs a QApplication.
std::vector<TShot> RenderShots(const std::string& folder);

// The end of a shots program: runs render, prints each picture's file and size, and each caption cut
// short on standard error under the program's name. 0 when every picture was taken whole, else 1 (an
// exception from render is reported the same way).
int ReportShots(const char* program, const std::function<std::vector<TShot>()>& render);

// The whole main() of a shots program: a QApplication (off the screen unless QT_QPA_PLATFORM chooses),
// render into the folder its first argument names ("shots" without one), then ReportShots.
int RunShotsProgram(int argc, char** argv, const char* program,
                    const std::function<std::vector<TShot>(const std::string& folder)>& render);

}  // namespace tesser
