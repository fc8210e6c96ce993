/*
 * Turns an action number into the tables a record goes to, once to write it and once to ask
 * whether the files hold it already. The two switches must keep the same cases.
 */
#include "engine/KeyImportStore.h"

namespace tesser {

bool StoreByNewRecipAction(TKeysDB& db, TKeyRecord& record, int action) {
  const auto write = [&](std::uint8_t source) {
    record.Source = source;
    if (!db.WriteKey(record)) throw EKeysDB("The key " + record.KeyId + " could not be stored");
  };
  switch (action) {
    case 0:
      write(0);
      return true;
    case 1:
      write(1);
      return true;
    case 2:
      // Afterwards the record's Source is 1. A first write that fails throws, so the second is not
      // tried.
      write(0);
      write(1);
      return true;
    default:
      return false;
  }
}

bool StoredByNewRecipAction(const std::string& personal, const std::string& shared, const TKeyRecord& record,
                            int action) {
  const auto holds = [&record](const std::string& file) {
    // An empty path holds nothing, so action 2 needs both files.
    return !file.empty() && KeyRecordStoredAs(file, record);
  };
  switch (action) {
    case 0:
      return holds(personal);
    case 1:
      return holds(shared);
    case 2:
      return holds(personal) && holds(shared);
    default:
      return false;
  }
}

void AddReportLine(std::string& report, std::string_view line) {
  report += line;
  report += "\r\n";
}

}  // namespace tesser
