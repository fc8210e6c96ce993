#pragma once
// The proxy's start at logon as set-up writes it: the manager's Run value with its autostart entry beside
// it, the value's text a command text (CommandText.h) so a program folder with blanks stays one program.
//
// Failure contract: AddRunEntry raises as SetRunValue (manager/SystemControl.h); RemoveRunEntry never
// raises.
#include <string>
#include <string_view>

namespace tesser {

// The value earlier installations wrote; finishing removes it before writing kRunValueName.
inline constexpr char kOldRunValueName[] = "QOR TesserMail 3";

// Writes the value (once: "RunOnce") for the program, an absolute path.
void AddRunEntry(std::string_view name, const std::string& program, bool once);
// Deletes the value and its entry; true when the value was there.
bool RemoveRunEntry(std::string_view name, bool once);

}  // namespace tesser
