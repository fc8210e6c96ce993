/*
 * Looks up and lists keys in the recipients' and the user's own databases, opening them afresh for
 * each query and taking an exception as no keys found.
 */
#include "desktop/DesktopFileSet.h"
#include "engine/KeyDB.h"

namespace tesser {

bool TDesktopFileSet::KeyExists(std::string_view key_id) {
  try {
    TKeysDB db;
    engine_.OpenKeysDB(db, engine_.RecipientsFile, engine_.SharedRecipientsFile);
    TKeyRecord record;
    InitKeyRecord(record);
    return db.FindKey(key_id, record);
  } catch (const std::exception&) {
    return false;
  }
}

// The value of which acts as two flags: 1 lists the own keys, 2 the recipients' keys, and 3 both,
// recipients first, because 3 less 2 leaves 1.
bool TDesktopFileSet::ListKeysByType(int type_mask, std::vector<std::string>& list, int which) {
  list.clear();
  const auto add = [&](const std::string& personal, const std::string& shared) {
    try {
      TKeysDB db;
      engine_.OpenKeysDB(db, personal, shared);
      std::vector<std::string> lines;
      db.ListKeys(type_mask, true, true, lines, kDesktopKeyTypeList);
      list.insert(list.end(), lines.begin(), lines.end());
    } catch (const std::exception&) {
    }
  };
  if (which > 1) {
    add(engine_.RecipientsFile, engine_.SharedRecipientsFile);
    which -= 2;
  }
  if (which > 0) add(engine_.MyKeysFile, engine_.SharedKeysFile);
  return true;
}

}  // namespace tesser
