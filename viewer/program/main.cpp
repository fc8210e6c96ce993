// Postglass: the mail viewer. FILE shows a message file (".QOR"), imports a key file (".TWK") or shows a
// report file (".QO0", ".QO1"); "MPI" FILE saves the message into the mail store; no parameters: a
// new message.
#include <QApplication>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "viewer/ui/ViewerForm.h"

#ifdef TM_VIEWER_TEST_SEAMS
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/EngineUi.h"
#include "viewer/program/ViewerScript.h"
#endif

namespace tesser {
namespace {

#ifdef TM_VIEWER_TEST_SEAMS
// The test build has nobody in front of it: messages go to standard error and are answered with their
// first button, and every logon prompt is cancelled.
class TStderrMessages final : public IViewerMessages {
 public:
  TViewerAnswer ShowMessageBox(TViewerMessageKind, const std::string&, const std::string& text,
                               TViewerButtons buttons) override {
    std::fprintf(stderr, "Postglass message: %s\n", text.c_str());
    return buttons == TViewerButtons::YesNo ? TViewerAnswer::Yes : TViewerAnswer::Ok;
  }
};

const char* Seam(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// What the window shows of a message, one item a line, written whole into TESSERMAIL_VIEWER_REPORT: the caption,
// RecvFrom, RecvBy, the attachments' names, then the report's lines. With TESSERMAIL_VIEWER_CLOSE the
// window closes once it is written.
void Report(TForm1& window) {
  const char* file = Seam("TESSERMAIL_VIEWER_REPORT");
  if (file == nullptr || !window.DisplayMode()) return;
  const std::string temporary = std::string(file) + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "caption: " << window.windowTitle().toStdString() << '\n';
    out << "from: " << window.RecvFrom->text().toStdString() << '\n';
    out << "by: " << window.RecvBy->text().toStdString() << '\n';
    for (int i = 0; i < window.attachments->count(); ++i)
      out << "attachment: " << window.attachments->item(i)->text().toStdString() << '\n';
    out << "report:\n" << window.AuthText->text().toStdString() << '\n';
  }
  std::filesystem::rename(temporary, file);
  if (Seam("TESSERMAIL_VIEWER_CLOSE")) QTimer::singleShot(0, &window, [&window] { window.close(); });
}
#endif

int Run(const std::vector<std::string>& parameters) {
  TViewerServices services;
  std::function<void(TForm1&)> report;
#ifdef TM_VIEWER_TEST_SEAMS
  static TStderrMessages messages;
  services.Messages = &messages;
  services.EngineUi = &HeadlessEngineUi();
  report = [](TForm1& window) {
    Report(window);
    if (const char* script = Seam("TESSERMAIL_VIEWER_SCRIPT")) PlayViewerScript(window, script);
  };
#endif
  return RunPostglass(parameters, services, report);
}

}  // namespace
}  // namespace tesser

int main(int argc, char** argv) {
  // The parameters as the system gave them, before Qt takes its own options out.
  const std::vector<std::string> parameters(argv + (argc > 0 ? 1 : 0), argv + argc);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  try {
    return tesser::Run(parameters);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Postglass: %s\n", e.what());
    return 1;
  }
}
