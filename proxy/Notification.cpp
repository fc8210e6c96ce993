#include "proxy/Notification.h"

#include <filesystem>

#include "engine/CryptoCom.h"
#include "mail/SMTPFile.h"
#include "platform/IniFile.h"
#include "proxy/SuiteSettings.h"

namespace tesser {
namespace {

// The engine's progress display is off while a notice is written. Logging on again (before the notice
// is sealed) turns ShowProgress back on from the user's settings, so the handler is held back too; and
// the record is put back, so the host's window never shows the notice's work.
class ProgressOff {
 public:
  explicit ProgressOff(TTesserCrypto& engine)
      : engine_(engine),
        shown_(engine.ShowProgress),
        handler_(std::move(engine.OnProgress)),
        record_(engine.Progress) {
    engine_.ShowProgress = false;
    engine_.OnProgress = nullptr;
  }
  ~ProgressOff() {
    engine_.ShowProgress = shown_;
    engine_.OnProgress = std::move(handler_);
    engine_.Progress = std::move(record_);
  }
  ProgressOff(const ProgressOff&) = delete;
  ProgressOff& operator=(const ProgressOff&) = delete;

 private:
  TTesserCrypto& engine_;
  bool shown_;
  TTesserCrypto::TNotifyEvent handler_;
  TProgressUpdate record_;
};

}  // namespace

std::string QueueNotification(TTesserCrypto& engine, std::string_view from_name,
                              std::string_view from_address, std::string_view recipient,
                              std::string_view subject, std::string_view body, bool encrypt,
                              const TNotificationSources& sources) {
  const ProgressOff progress_off(engine);
  try {
    // One reading of the clock for the name and the Date line.
    const TDateTime now = sources.Clock ? sources.Clock() : Now();
    TSMTPFile mail;
    mail.SetClock([now] { return now; });
    if (sources.Random) mail.SetRandom(sources.Random);
    mail.SetRcptName({std::string(recipient)});
    mail.SetFromName(from_name);
    mail.SetFromEmail(from_address);
    mail.SetHdrTo(recipient);
    mail.SetHdrReply(from_address);
    mail.SetHdrSubject(subject);
    mail.ClearBody();
    mail.AppendBody(body);

    // The queue looks in MessageFolder(), not in the engine's MessageFolder field.
    const std::string folder = MessageFolder(TSuiteSettings(IniFile(engine.SettingsFile)));
    std::filesystem::create_directories(folder);
    const std::string name = folder + "ROUTE" + FormatDateTime("yyyymmddhhnnss", now) + ".msg";
    if (!encrypt) {
      mail.WriteSpoolFile(name, true, TSpoolName::Keep);
      return mail.OutputFileName();
    }
    bool prepared = true;
    mail.WriteEnvelopes(engine, [&prepared](MemoryStream* composed) {
      if (composed) prepared = false;
    });
    if (!prepared) {
      engine.LastError = "The notification could not be prepared for encryption (error code " +
                         std::to_string(engine.ErrorCode) + ")";
      return "";
    }
    return WriteLinesToFile(mail.OutputLines, name, TSpoolName::Keep);
  } catch (const std::exception& e) {
    engine.LastError = e.what();
    return "";
  }
}

}  // namespace tesser
