#pragma once
// Reading the head of a received "MAIL" message: "MAIL", a length byte L, L bytes of recipient text,
// "QOR", then an 8-character key reference (a key ID, or "PASSWORD" for a message sealed under a
// password). The cipher stream follows.
#include <string>

#include "engine/MailHeader.h"
#include "platform/Stream.h"

namespace tesser {

inline constexpr char kPasswordKeyRef[] = "PASSWORD";

struct TMailHead {
  std::string Marker;     // not compared: the caller chose the reader by it
  std::string Recipient;  // as the sender wrote it
  std::string KeyRef;
};

// Reads the head from the stream's position and leaves the stream at the cipher stream. A stream that
// ends inside the head raises EMailHeader.
TMailHead ReadMailHead(Stream& stream);

}  // namespace tesser
