#pragma once
// Where key import puts recipient keys, and how it reports what it found.
#include <string>
#include <string_view>

#include "engine/KeyDB.h"

namespace tesser {

// Writes the record as the policy's NewRecipAction says: 0 the personal table, 1 the shared one,
// 2 both; any other value stores nothing and gives False. A failed write raises EKeysDB.
bool StoreByNewRecipAction(TKeysDB& db, TKeyRecord& record, int action);

// True when every table NewRecipAction names (0 the personal file, 1 the shared one, 2 both) already
// holds the record as StoreByNewRecipAction would write it (KeyRecordStoredAs); False for any other action.
bool StoredByNewRecipAction(const std::string& personal, const std::string& shared, const TKeyRecord& record,
                            int action);

// One line of the key report, ended by CR LF.
void AddReportLine(std::string& report, std::string_view line);

}  // namespace tesser
