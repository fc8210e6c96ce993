#pragma once
// QueueNotification: a short mail of the proxy's own (a policy notice, a receipt, a key notice), left as
// a spool file in the outgoing-mail folder for the queue to send. The file is named "ROUTE" + the local
// time as "yyyymmddhhnnss" + ".msg"; a second one in the same second gets "-1", "-2", ... before ".msg".
// It is written under a hidden name and renamed into place, so the queue never reads half of one, and
// it never replaces a file that is waiting there.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace tesser {

class TTesserCrypto;

// What tests replace: the clock behind the file name and the Date line, and the random numbers of an
// encrypted notice's envelope boundary. Empty members use the system's.
struct TNotificationSources {
  std::function<TDateTime()> Clock;
  std::function<std::uint32_t(std::uint32_t bound)> Random;
};

// Writes one notification from the sender to the recipient into the message folder of the engine's
// installation (WS.INI MSGFOLDER, else the program folder + "Messages/", made when missing). With
// encrypt set the engine seals it as an envelope for the recipient (a recipient without a key gets it
// plain, as every envelope writer does). The engine reports no progress meanwhile, and its progress
// record, ShowProgress and OnProgress are as they were afterwards.
// Returns the spool file's path; "" when none was written (a header text holding a line break, an
// engine that cannot prepare the message, a folder that cannot be written), the reason then in the
// engine's LastError. Never raises.
std::string QueueNotification(TTesserCrypto& engine, std::string_view from_name,
                              std::string_view from_address, std::string_view recipient,
                              std::string_view subject, std::string_view body, bool encrypt,
                              const TNotificationSources& sources = {});

}  // namespace tesser
