/*
 * Reads the desktop settings over their built-in defaults, writes back the two that this code
 * saves, and turns the stored times into timer intervals. Each read passes the field's own initial
 * value as the default, so the defaults are kept in one place, the struct.
 */
#include "desktop/DesktopSettings.h"

#include <algorithm>
#include <limits>

namespace tesser {
namespace {

// The product is formed in 64 bits and then capped: 2 minutes give 120000, while 40000 minutes
// would give 2400000000 and become 2147483647.
int Interval(std::int32_t count, std::int64_t unit_ms) {
  if (count <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(count * unit_ms, std::numeric_limits<int>::max()));
}

}  // namespace

int TDesktopSettings::InactivityIntervalMs() const { return Interval(Timeout, 60000); }

int TDesktopSettings::ShredIntervalMs() const { return Interval(ShredTimeout, 1000); }

TDesktopSettings ReadDesktopSettings(const IniFile& ini) {
  TDesktopSettings s;
  s.Timeout = ini.ReadInteger(kDesktopSection, "Timeout", s.Timeout);
  s.LogOffOnCollapse = ini.ReadBool(kDesktopSection, "LogOffOnCollapse", s.LogOffOnCollapse);
  s.ExpandLinks = ini.ReadBool(kDesktopSection, "ExpandLinks", s.ExpandLinks);
  // A stored 0 becomes 1 and a stored 99 becomes 30.
  s.ShredTimes = std::clamp(ini.ReadInteger(kDesktopSection, "ShredTimes", s.ShredTimes), 1, kMaxShredTimes);
  s.ShredTimeout = ini.ReadInteger(kDesktopSection, "ShredTimeout", s.ShredTimeout);
  s.SingleInstance = ini.ReadBool(kDesktopSection, "SingleInstance", s.SingleInstance);
  s.ExpandHeight = ini.ReadInteger(kDesktopSection, "ExpandHeight", s.ExpandHeight);
  return s;
}

void WriteDesktopSettings(IniFile& ini, const TDesktopSettings& settings) {
  ini.WriteInteger(kDesktopSection, "ShredTimes", settings.ShredTimes);
  ini.WriteInteger(kDesktopSection, "ExpandHeight", settings.ExpandHeight);
}

}  // namespace tesser
