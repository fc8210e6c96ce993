// Setup: the TesserMail set-up wizard. It takes no command line; it reads its script and licence from its
// own folder, and a program name of "setupnt" makes a service installation. Once finishing started the
// installed proxy, the connection test shows it answering before the program ends.
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <memory>

#include "engine/ui/QtEngineUi.h"
#include "engine/ui/QtTesserMGR.h"
#include "manager/ui/TestCons.h"
#include "platform/MessagePump.h"
#include "platform/ProgramFolder.h"
#include "setup/SetupController.h"
#include "setup/SetupEnv.h"
#include "setup/ui/ConnectionTestStart.h"
#include "setup/ui/QtSetupPrompts.h"
#include "setup/ui/SetupForm.h"
#include "setup/ui/SmallForms.h"

int main(int argc, char** argv) {
  using namespace tesser;
  ::umask(077);
  QApplication app(argc, argv);
  SetMessagePump([] { QCoreApplication::processEvents(); });
  try {
    TBackDropForm backdrop;
    backdrop.FormCreate();
    backdrop.show();

    TQtSetupPrompts prompts;
    TQtEngineUi engine_ui;
    SetupEnv env = ProgramSetupEnv(ExecutableFolder() + std::filesystem::path(argv[0]).filename().string());
    TStagingFolder staging;
    env.StagingFolder = staging.Path();
    env.Prompts = &prompts;
    env.EngineUi = &engine_ui;
    env.MakeEngine = [] { return std::make_unique<TQtTesserMGR>(); };
    TSetupController controller(env);
    if (!controller.FormCreate()) return 0;

    TSetupForm form(controller);
    prompts.SetParent(&form);
    // Made at the start as the forms of the set-up always were; the later steps show them.
    TSaveData save_data;
    TCalyTimeout caly_timeout;
    TPrepForm prep_form;
    TPromptUserOutlook prompt_outlook;
    std::unique_ptr<TTestInstall> test_install;
    form.OnHalt = [&] {
      form.hide();
      // The proxy that finishing started: the connection test shows it works, then the set-up ends.
      try {
        test_install = ConnectionTestAfterFinishing(controller);
      } catch (const std::exception& e) {
        QMessageBox::warning(nullptr, QStringLiteral("TesserMail Setup"), QString::fromStdString(e.what()));
      }
      if (!test_install) return QApplication::exit(0);
      QObject::connect(test_install.get(), &QDialog::finished, [] { QApplication::exit(0); });
      test_install->show();
    };
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("TesserMail Setup"), QString::fromStdString(e.what()));
    return 1;
  }
}
