#pragma once
// Calypso-family mailboxes (detection type 9): every "*.box" (Calypso) and "*.e2k" (the Letterbox client)
// on the drives to search, opened through the program's mailbox library with a password the person types,
// one record per account; and the writers that point an account at its aliases and back. The record's
// Persona keeps the mailbox password, which the writers need.
//
// Nothing here raises: a mailbox without its library or one that does not open gives no record and is
// left alone; only the password box and its messages reach the person.
#include <string>

#include "engine/EngineUi.h"
#include "manager/ClientContext.h"
#include "manager/MailClientRecord.h"

namespace tesser {

void DetectCalypso(TClientContext& context, IEngineUi& ui);
// Appends a record per account of the mailbox at the Windows path, once the person opened it.
void DetectCalypsoMailbox(TClientContext& context, IEngineUi& ui, const std::string& mailbox);

// Writes the POP3 and SMTP aliases into account SubClient of the mailbox; an alias host:port leaves
// only its host in the record's New field.
void SetCalypso(TClientContext& context, TMailClientRecord& record, int n);
// Writes the Org servers and ports (110 and 25 when empty) back.
void RestoreCalypso(TClientContext& context, TMailClientRecord& record);

// Registers the routines above for detection type 9.
void RegisterCalypsoRoutines(TClientContext& context);

}  // namespace tesser
