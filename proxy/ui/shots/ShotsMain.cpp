// Renders the proxy's windows into PNG files: tm_proxy_ui_shots [folder], or, on a display with a status
// area, tm_proxy_ui_shots --tray [folder] for a picture of the whole screen with the icon in it.
#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ui/Shots.h"
#include "proxy/ui/ProxyShots.h"

int main(int argc, char** argv) {
  const bool tray = argc > 1 && std::string(argv[1]) == "--tray";
  if (!tray && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  const int folder_at = tray ? 2 : 1;
  const char* folder = argc > folder_at ? argv[folder_at] : "shots";
  return tesser::ReportShots("tm_proxy_ui_shots", [&] {
    if (tray) return std::vector<tesser::TShot>{tesser::GrabTrayScreen(folder, std::chrono::seconds(10))};
    return tesser::RenderProxyShots(folder);
  });
}
