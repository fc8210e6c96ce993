/*
 * Decides which names can serve as a section of the users file, with one test that the raising
 * form shares.
 */
#include "engine/UsersFile.h"

#include "platform/AsciiText.h"

namespace tesser {

bool ValidUserName(std::string_view name) {
  const std::string_view trimmed = TrimBlanks(name);
  if (trimmed.empty()) return false;
  for (const char* reserved : {kUsersSection, kDefaultSection, kPoliciesSection, kGroupFilesSection})
    if (SameTextAscii(trimmed, reserved)) return false;
  // The explicit length brings NUL into the set; the literal alone would end before it.
  return name.find_first_of(std::string_view("[]=\r\n\0", 7)) == std::string_view::npos;
}

void RequireValidUserName(std::string_view name) {
  if (!ValidUserName(name)) throw EUserName("\"" + std::string(name) + "\" cannot be used as a user name");
}

}  // namespace tesser
