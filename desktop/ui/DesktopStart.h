#pragma once
// How a start of the desktop program meets one already running: the first start holds the name
// "TesserMail Desktop " + version; a later one with "SingleInstance" on hands its command line over, with
// its paths made absolute, and ends when the running one takes it. Raises ERuntimeFolderError and
// ENamedInstanceError as NamedInstance does.
#include <memory>
#include <string>
#include <vector>

#include "platform/NamedInstance.h"

namespace tesser {

std::string DesktopInstanceName(const std::string& version);

// The items with every one from item 1 on that is neither a verb word nor absolute made absolute from
// folder; item 0 (the program) stays as it is.
std::vector<std::string> AbsoluteCommandLine(const std::vector<std::string>& items,
                                             const std::string& folder);

enum class TStartRole {
  First,       // this start holds the name and listens
  RunOn,       // another one runs, but this one runs as well (its or the other's "SingleInstance" off)
  HandedOver,  // the running one took the command line: end with status 0
  NoAnswer,    // the running one did not answer in time: end, failed
};

struct TDesktopStart {
  TStartRole Role = TStartRole::RunOn;
  std::unique_ptr<NamedInstance> Instance;  // held by the first start
};

TDesktopStart ClaimOrHandOver(const std::string& name, bool single_instance,
                              const std::vector<std::string>& items, const std::string& folder,
                              const HandOverWait& wait = {});

}  // namespace tesser
