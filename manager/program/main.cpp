// TesserMGR: the suite's administration program. "UNI" or "DIS" as the first argument opens the
// uninstall page only; anything else logs on and opens the manager window.
#include <QApplication>
#include <QStringList>

#include "manager/ui/KeyManager.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
  QApplication::setApplicationDisplayName(QString::fromUtf8(tesser::kManagerTitle));
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  tesser::TKeyManager window(arguments);
  // The start told the person why it ended (or the logon was cancelled).
  if (window.Ended()) return 0;
  window.show();
  return app.exec();
}
