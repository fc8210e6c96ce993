#include "viewer/ui/ViewerShots.h"

#include "proxy/AuthRecord.h"
#include "viewer/AuthReport.h"
#include "viewer/ui/AuthDisplay.h"
#include "viewer/ui/MessagePrinterStatus.h"

namespace tesser {

std::vector<TShot> RenderViewerUiShots(const std::string& folder) {
  TShooter shooter(folder);
  struct Report {
    const char* caption;
    std::uint8_t result;
    const char* name;
  } const reports[] = {
      {kAuthSuccessfulCaption, 3, "postglass_auth_successful"},
      {kAuthFailedCaption, 0, "postglass_auth_failed"},
  };
  for (const Report& report : reports) {
    TAuthDisplay window;
    window.setWindowTitle(QString::fromUtf8(report.caption));
    window.SetLines(SplitReportLines(AuthReportText(report.result, "ann.smith@example.org")));
    shooter.Shoot(window, report.name);
  }
  {
    TmsMessagePrinterStatus status;
    status.SetStatus("Printing page 2 of 3...");
    shooter.Shoot(status, "postglass_printing");
  }
  return shooter.Take();
}

}  // namespace tesser
