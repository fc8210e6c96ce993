/*
 * Builds the viewer's windows with fixed sample data and has one TShooter picture each of them
 * into the given folder. The report windows and the printer's status form come first, each in a
 * window of its own; the main window is then pictured twice, first displaying a message and then
 * composing the reply to it. The address windows add their pictures to the same shooter, whose
 * collected shots are returned at the end.
 */
#include "viewer/ui/ViewerShots.h"

#include "proxy/AuthRecord.h"
#include "viewer/AuthReport.h"
#include "viewer/ui/AddressShots.h"
#include "viewer/ui/AuthDisplay.h"
#include "viewer/ui/MessagePrinterStatus.h"
#include "viewer/ui/SendField.h"
#include "viewer/ui/ViewerForm.h"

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
  // Result 3 gives the report text for the success caption and 0 the one for the failure caption;
  // caption and result are set separately here, so a new row must keep them matched.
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
  {
    // A message with its report, as the viewer shows one it opened.
    TForm1 window;
    window.resize(760, 520);
    // A reference to the form's own message: it is filled in place, and ShowLoadedMessage then
    // displays it.
    TmsMessage& message = window.Message();
    message.Sender() = TmsMailAddress("Ann Smith", "ann.smith@example.org");
    message.Recipients().Add({"Bob Jones", "bob.jones@example.com"});
    message.Recipients().Add({"", "carol@example.com"});
    message.CC().Add({"Dave Brown", "dave@example.org"});
    message.SetSubject("Quarterly figures");
    message.Headers().push_back("Date: Tue, 2 Mar 2021 14:05:00 +0100");
    message.SetBody({"Bob,", "", "the figures for the quarter are attached.", "", "Ann"});
    TmsAttItem& item = message.Attachments().Add();
    item.SetFileName("figures.txt");
    // 6 is the byte count of "1,2,3\n" without the terminating null; it must change with the text.
    item.Data().WriteBuffer("1,2,3\n", 6);
    window.ShowLoadedMessage(AuthReportText(3, "ann.smith@example.org") +
                                 "\r\nAdded the key of Ann Smith <ann.smith@example.org> to your recipient keys\r\n",
                             "bob.jones@example.com");
    shooter.Shoot(window, "postglass_display");
    // The same message answered: the draft reply in the compose window.
    window.ReplyToAuthorClick();
    window.SendCC->setText(QStringLiteral("\"Dave Brown\" <dave@example.org>,\ncarol@example.com"));
    shooter.Shoot(window, "postglass_compose_reply");
  }
  ShootAddressWindows(shooter);
  return shooter.Take();
}

}  // namespace tesser
