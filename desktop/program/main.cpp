// TesserDesktop: the desktop file-encryption program. [verb] path ...: the paths go to the viewer, or to
// the verb's dialog. A second start hands its command line to the running one (see DesktopStart.h).
#include <QApplication>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/CommandLine.h"
#include "desktop/DesktopPaths.h"
#include "desktop/DesktopSettings.h"
#include "desktop/ui/DesktopStart.h"
#include "desktop/ui/InstanceListener.h"
#include "desktop/ui/TesserForm.h"
#include "platform/IniFile.h"

#ifdef TM_DESKTOP_TEST_SEAMS
#include <QLabel>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "engine/EngineUi.h"
#endif

namespace tesser {
namespace {

#ifdef TM_DESKTOP_TEST_SEAMS
// The test build has nobody in front of it: messages go to standard error and are answered with OK, and
// every logon prompt is cancelled.
class TStderrMessages final : public IDesktopMessages {
 public:
  int ShowMessageBox(TMessageKind, const std::string& text, TMessageButtons) override {
    std::fprintf(stderr, "TesserDesktop message: %s\n", text.c_str());
    return kMessageOk;
  }
};

const char* Seam(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The status and the viewer's paths, one a line, written whole into TESSERMAIL_DESKTOP_REPORT.
void Report(const TTesserForm& window) {
  const char* file = Seam("TESSERMAIL_DESKTOP_REPORT");
  if (file == nullptr) return;
  const std::string temporary = std::string(file) + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << window.StatusPanels[0]->text().toStdString() << '\n';
    for (const std::string& path : window.ViewerPaths()) out << path << '\n';
  }
  std::filesystem::rename(temporary, file);
}
#else
void Report(const TTesserForm&) {}
#endif

int Run(const std::vector<std::string>& items) {
  const TDirStrings dirs = LoadDirStrings();
  const TDesktopSettings settings = ReadDesktopSettings(IniFile(dirs.IniFile));
  const std::string folder = std::filesystem::current_path().string();

  HandOverWait wait;
  TTesserFormServices services;
#ifdef TM_DESKTOP_TEST_SEAMS
  if (Seam("TESSERMAIL_DESKTOP_FAST_WAIT")) {
    auto time = std::make_shared<std::chrono::steady_clock::time_point>();
    wait.now = [time] { return *time += std::chrono::milliseconds(250); };
  }
  TStderrMessages messages;
  services.Messages = &messages;
  services.Engine.Ui = &HeadlessEngineUi();
#endif

  TDesktopStart start =
      ClaimOrHandOver(DesktopInstanceName(dirs.Version), settings.SingleInstance, items, folder, wait);
  if (start.Role == TStartRole::HandedOver) return 0;
  if (start.Role == TStartRole::NoAnswer) {
    std::fprintf(stderr, "TesserDesktop: the running TesserDesktop did not answer; this one ends\n");
    return 1;
  }
  std::unique_ptr<TInstanceListener> listener;
  if (start.Instance) {
    start.Instance->SetHandOverAnswer(settings.SingleInstance ? 1 : 0);
    listener = std::make_unique<TInstanceListener>(*start.Instance);
#ifdef TM_DESKTOP_TEST_SEAMS
    if (Seam("TESSERMAIL_DESKTOP_HOLD_ANSWER")) listener->Hold(true);
#endif
  }

  TTesserForm window(std::move(services));
#ifdef TM_DESKTOP_TEST_SEAMS
  // A "quit" ends what runs: a dialog first, else the window.
  if (listener) {
    listener->OnQuit = [&window] {
      if (QWidget* dialog = QApplication::activeModalWidget())
        dialog->close();
      else
        window.close();
    };
  }
#endif
  if (listener) {
    listener->SetHandler([&window](const std::vector<std::string>& argv, const std::string& from) {
      window.ProcessCommandLine(argv, false, from);
      Report(window);
    });
  }
  if (items.size() > 1) {
#ifdef TM_DESKTOP_TEST_SEAMS
    // A verb's dialog at start says so once its event loop runs.
    if (DesktopVerbOf(items[1])) QTimer::singleShot(0, &window, [&window] { Report(window); });
#endif
    switch (window.ProcessCommandLine(items, true, folder)) {
      case TCommandOutcome::LogonFailed:
        return 1;
      case TCommandOutcome::Ended:
        // Command lines handed over while the dialog ran are not dropped: the window shows and runs them.
        if (!listener || listener->Waiting() == 0) return 0;
        break;
      case TCommandOutcome::ShowWindow:
        break;
    }
  }
  window.show();
  Report(window);
  return QApplication::exec();
}

}  // namespace
}  // namespace tesser

int main(int argc, char** argv) {
  // The command line as the system gave it, before Qt takes its own options out.
  const std::vector<std::string> items(argv, argv + argc);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  try {
    return tesser::Run(items);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TesserDesktop: %s\n", e.what());
    return 1;
  }
}
