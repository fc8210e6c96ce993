#include "desktop/ui/DesktopStart.h"

#include "desktop/CommandLine.h"
#include "platform/PathNames.h"

namespace tesser {

std::string DesktopInstanceName(const std::string& version) { return "TesserMail Desktop " + version; }

std::vector<std::string> AbsoluteCommandLine(const std::vector<std::string>& items,
                                             const std::string& folder) {
  std::vector<std::string> absolute = items;
  for (std::size_t i = 1; i < absolute.size(); ++i) {
    std::string& item = absolute[i];
    if (item.empty() || item.front() == '/' || DesktopVerbOf(item)) continue;
    item = JoinPath(folder, item);
  }
  return absolute;
}

TDesktopStart ClaimOrHandOver(const std::string& name, bool single_instance,
                              const std::vector<std::string>& items, const std::string& folder,
                              const HandOverWait& wait) {
  TDesktopStart start;
  auto instance = std::make_unique<NamedInstance>(name);
  if (instance->Claimed()) {
    start.Role = TStartRole::First;
    start.Instance = std::move(instance);
    return start;
  }
  if (!single_instance) return start;
  const auto answer = NamedInstance::HandOver(name, AbsoluteCommandLine(items, folder), folder, wait);
  if (!answer)
    start.Role = TStartRole::NoAnswer;
  else if (*answer > 0)
    start.Role = TStartRole::HandedOver;
  return start;
}

}  // namespace tesser
