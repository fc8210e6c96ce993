#include "setup/RunEntry.h"

#include "manager/SystemControl.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "setup/CommandText.h"

namespace tesser {

void AddRunEntry(std::string_view name, const std::string& program, bool once) {
  SetRunValue(name, program, once);
  // The entry's Exec quotes by the desktop's rules; the value, a command line, by its own.
  const std::string command = CommandTextArgument(program);
  if (command == program) return;
  try {
    Registry registry(RootKey::HKEY_LOCAL_MACHINE);
    registry.OpenKey(once ? kRunOnceKey : kRunKey, true);
    registry.WriteString(name, command.substr(0, kAutostartCommandCap));
  } catch (...) {
    // A value that names the wrong program would be worse than none.
    DeleteRunValue(name, once);
    throw;
  }
}

bool RemoveRunEntry(std::string_view name, bool once) { return DeleteRunValue(name, once); }

}  // namespace tesser
