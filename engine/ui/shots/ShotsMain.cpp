// Renders the engine's dialogs into PNG files: tm_engine_ui_shots [folder]
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/ui/Shots.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  const char* folder = argc > 1 ? argv[1] : "shots";
  try {
    for (const tesser::TShot& shot : tesser::RenderShots(folder))
      std::printf("%s  %dx%d\n", shot.file.c_str(), shot.size.width(), shot.size.height());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tm_engine_ui_shots: %s\n", e.what());
    return 1;
  }
  return 0;
}
