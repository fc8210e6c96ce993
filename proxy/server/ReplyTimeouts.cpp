/*
 * Shortens the waits as COMMTYPE rises: 5 or more gives 60, 30 and 300 seconds, the header's
 * defaults.
 */
#include "proxy/server/ReplyTimeouts.h"

#include <algorithm>

namespace tesser {

TReplyTimeouts TReplyTimeouts::ForCommType(std::int32_t comm_type) {
  const std::int32_t c = std::clamp(comm_type, 0, 5);
  return {std::chrono::seconds(160 - 20 * c), std::chrono::seconds(80 - 10 * c),
          std::chrono::seconds(450 - 30 * c)};
}

}  // namespace tesser
