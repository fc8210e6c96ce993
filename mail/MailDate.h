#pragma once
// Dates of mail headers ("Tue, 2 Mar 99 14:05:00 +1300").
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace tesser {

struct MailDate {
  TDateTime dateTime = 0;  // the time as written, in no particular zone
  std::string zone;        // what follows the time, such as "+1300" or "GMT"
};

// Day, month name, year (51 to 99 are 19xx, 0 to 50 are 20xx) and time H:MM[:SS]; the rest is the
// zone. A time that cannot be read counts as 0; anything else unreadable gives 0 and no zone. Never raises.
MailDate ParseMailDate(std::string_view text);

}  // namespace tesser
