#pragma once
// The message file the viewer opens, read whole within a bound, and the message text in what the engine
// opened from it.
#include <cstddef>
#include <string>

#include "platform/Stream.h"

namespace tesser {

inline constexpr std::size_t kMaxMessageFileSize = std::size_t{128} << 20;

// The file's bytes. Raises EFOpenError when it cannot be read or is bigger than kMaxMessageFileSize.
MemoryStream ReadMessageFile(const std::string& path);

// Plaintext that is SMTP data (it ends "\r\n.\r\n") without its end and its stuffed dots; anything else
// as it is.
std::string MessageTextOf(const std::string& plaintext);

}  // namespace tesser
