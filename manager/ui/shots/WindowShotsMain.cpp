// Renders the manager's main window, its users page and their dialogs into PNG files:
// tm_manager_window_shots [folder]
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "manager/ui/WindowShots.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  const char* folder = argc > 1 ? argv[1] : "shots";
  int cut = 0;
  try {
    for (const tesser::TShot& shot : tesser::RenderWindowShots(folder)) {
      std::printf("%s  %dx%d\n", shot.file.c_str(), shot.size.width(), shot.size.height());
      for (const std::string& caption : shot.cut) {
        std::fprintf(stderr, "tm_manager_window_shots: %s: caption cut short: %s\n", shot.name.c_str(),
                     caption.c_str());
        ++cut;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tm_manager_window_shots: %s\n", e.what());
    return 1;
  }
  return cut == 0 ? 0 : 1;
}
