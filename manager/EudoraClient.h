#pragma once
// Eudora: its accounts in every "Eudora.ini" on the drives to search, the main account in [Settings]
// (detection type 3) and each personality in the section [Personalities] "Persona"n names (type 7),
// and the writers that point an account at its aliases and back. Only POP3 and SMTP are re-routed.
//
// A file that cannot be read or does not parse gives no record. The writers leave a missing file or
// section alone and raise EIniFileException, changing nothing, for a file that cannot be read, parsed
// or written.
#include "manager/ClientContext.h"
#include "manager/MailClientRecord.h"

namespace tesser {

// Appends the main account and the personalities of every Eudora.ini found.
void DetectEudora(TClientContext& context);
// Appends a type 7 record for each personality of the Windows path file.
void DetectEudoraPersonalities(TClientContext& context, const std::string& file);

void SetEudora(TClientContext& context, TMailClientRecord& record, int n);
void RestoreEudora(TClientContext& context, TMailClientRecord& record);
void SetEudoraPersonality(TClientContext& context, TMailClientRecord& record, int n);
void RestoreEudoraPersonality(TClientContext& context, TMailClientRecord& record);

}  // namespace tesser
