/*
 * Passes bytes to one router side until a send first fails.
 */
#include "proxy/server/RouterDestination.h"

namespace tesser {

void TRouterDestination::Send(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  if (!router_.SendRaw(side_, bytes)) failed_ = true;
}

}  // namespace tesser
