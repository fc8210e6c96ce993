#pragma once
// How long the SMTP dialogues wait for a server: from WS.INI [WORKSTATION] COMMTYPE (0 to 5, clamped),
// each router its own.
#include <chrono>
#include <cstdint>

namespace tesser {

struct TReplyTimeouts {
  std::chrono::seconds Reply{60};      // 160 - 20 x COMMTYPE
  std::chrono::seconds EndOfData{30};  // 80 - 10 x COMMTYPE
  std::chrono::seconds Long{300};      // 450 - 30 x COMMTYPE

  static TReplyTimeouts ForCommType(std::int32_t comm_type);
};

}  // namespace tesser
