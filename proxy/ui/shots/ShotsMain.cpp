// Renders the proxy's windows into PNG files: tm_proxy_ui_shots [folder], or, on a display with a status
// area, tm_proxy_ui_shots --tray [folder] for a picture of the whole screen with the icon in it.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "proxy/ui/ProxyShots.h"

int main(int argc, char** argv) {
  const bool tray = argc > 1 && std::string(argv[1]) == "--tray";
  if (!tray && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  const int folder_at = tray ? 2 : 1;
  const char* folder = argc > folder_at ? argv[folder_at] : "shots";
  int cut = 0;
  try {
    std::vector<tesser::TShot> shots;
    if (tray)
      shots.push_back(tesser::GrabTrayScreen(folder, std::chrono::seconds(10)));
    else
      shots = tesser::RenderProxyShots(folder);
    for (const tesser::TShot& shot : shots) {
      std::printf("%s  %dx%d\n", shot.file.c_str(), shot.size.width(), shot.size.height());
      for (const std::string& caption : shot.cut) {
        std::fprintf(stderr, "tm_proxy_ui_shots: %s: caption cut short: %s\n", shot.name.c_str(),
                     caption.c_str());
        ++cut;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tm_proxy_ui_shots: %s\n", e.what());
    return 1;
  }
  return cut == 0 ? 0 : 1;
}
