// Renders the manager's key pages and their dialogs into PNG files: tm_manager_key_shots [folder]
#include <QApplication>
#include <cstdlib>
#include <string>

#include "engine/ui/Shots.h"
#include "manager/ui/KeyShots.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  const std::string folder = argc > 1 ? argv[1] : "shots";
  return tesser::ReportShots("tm_manager_key_shots", [&] { return tesser::RenderKeyShots(folder); });
}
