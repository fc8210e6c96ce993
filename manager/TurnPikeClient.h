#pragma once
// TurnPike (detection type 10): every "Connect.ini" on the drives to search whose [MAIL WINSOCK] fetches
// by POP3 gives one account per user file "User001\Turnpike.ini", "User002\Turnpike.ini", ... beside it,
// and the writers that point [MAIL WINSOCK] at the aliases and back.
//
// A file that cannot be read or does not parse gives no record. The writers leave a missing file or
// section alone and raise EIniFileException, changing nothing, for a file that cannot be read, parsed
// or written.
#include "manager/ClientContext.h"
#include "manager/MailClientRecord.h"

namespace tesser {

void DetectTurnPike(TClientContext& context);

void SetTurnPike(TClientContext& context, TMailClientRecord& record, int n);
void RestoreTurnPike(TClientContext& context, TMailClientRecord& record);

}  // namespace tesser
