#pragma once
// Pegasus Mail (detection type 4): an account in every "PMail.ini" on the drives to search and one in
// "PMAIL.INI" of the folder HKEY_CURRENT_USER "Software\Pegasus Mail\BaseDir" names, and the writers
// that point its TCP/IP section at the aliases and back.
//
// A file that cannot be read or does not parse gives no record. The writers leave a missing file or
// section alone and raise EIniFileException, changing nothing, for a file that cannot be read, parsed
// or written.
#include "manager/ClientContext.h"
#include "manager/MailClientRecord.h"

namespace tesser {

void DetectPegasus(TClientContext& context);

void SetPegasus(TClientContext& context, TMailClientRecord& record, int n);
void RestorePegasus(TClientContext& context, TMailClientRecord& record);

}  // namespace tesser
