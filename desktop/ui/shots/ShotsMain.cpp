// Renders the desktop program's windows into PNG files: tm_desktop_ui_shots [folder]
#include <QApplication>
#include <cstdlib>
#include <string>

#include "desktop/ui/DesktopShots.h"
#include "engine/ui/Shots.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  const std::string folder = argc > 1 ? argv[1] : "shots";
  return tesser::ReportShots("tm_desktop_ui_shots", [&] { return tesser::RenderDesktopShots(folder); });
}
