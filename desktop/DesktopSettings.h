#pragma once
// The [DESKTOP] keys of the settings file. A missing file or key reads as the default; a file that cannot
// be read or parsed raises EIniFileException. A failed write raises it too and leaves the file as it was.
#include <cstdint>

#include "platform/IniFile.h"

namespace tesser {

struct TDesktopSettings {
  std::int32_t Timeout = 2;  // minutes without use before log-off; 0 or less: never
  bool LogOffOnCollapse = false;
  bool ExpandLinks = true;
  std::int32_t ShredTimes = 1;     // passes of every shred, 1 to kMaxShredTimes
  std::int32_t ShredTimeout = 10;  // seconds between sweeps of the working folder; 0 or less: never
  bool SingleInstance = true;
  std::int32_t ExpandHeight = 390;

  // Timer intervals in milliseconds; 0 means the timer stays off (a zero interval would fire at once,
  // again and again).
  int InactivityIntervalMs() const;
  int ShredIntervalMs() const;
};

inline constexpr char kDesktopSection[] = "DESKTOP";
inline constexpr std::int32_t kMaxShredTimes = 30;

// Key names ignore case, so the proxy's "TIMEOUT" is this "Timeout". A stored "ShredTimes" outside
// 1..kMaxShredTimes is brought inside: a shred always overwrites at least once.
TDesktopSettings ReadDesktopSettings(const IniFile& ini);

// Writes "ShredTimes" and "ExpandHeight"; every other key of the file stays.
void WriteDesktopSettings(IniFile& ini, const TDesktopSettings& settings);

}  // namespace tesser
