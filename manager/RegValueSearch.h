#pragma once
// The recursive search of HKEY_CURRENT_USER for values holding a text, which the Exchange and Outlook
// Express detectors use to find their account keys. Raises ERegistryException when the hive cannot be
// read; a key that cannot be opened ends its branch of the search.
#include <set>
#include <string>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/Registry.h"

namespace tesser {

struct TTextLessAscii {
  bool operator()(const std::string& a, const std::string& b) const { return LessTextAscii(a, b); }
};
// Key paths sorted ignoring case, each once.
using TRegPathList = std::set<std::string, TTextLessAscii>;

// Adds to the list every key at or below path (a path below HKEY_CURRENT_USER ending in "\") with a
// string value that contains search, as the key's path ("Software\Mail\" form), or with
// with_value_name as path + value name, one entry per such value. Values that are not strings are
// skipped. Depth is bounded by the hive's own key-depth limit.
void FindRegValues(Registry& registry, const std::string& path, TRegPathList& list, std::string_view search,
                   bool with_value_name);

}  // namespace tesser
