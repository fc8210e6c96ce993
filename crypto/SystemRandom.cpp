/*
 * Fills the buffer by calling getrandom until no byte is left to write, since one call may return
 * fewer than asked for.
 */
#include "crypto/SystemRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "crypto/RandomG.h"

namespace tesser {

void SystemRandomBytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      // A signal that arrives before any byte is delivered is not a failure; the same request is
      // made again.
      if (errno == EINTR) continue;
      throw ERandomGenFailure(std::string("Operating system random source failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace tesser
