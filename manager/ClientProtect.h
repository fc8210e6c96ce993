#pragma once
// Putting one stored mail account under the proxy's protection and taking it out again: the manager's
// start and stop commands and set-up's protection of the ticked accounts. The mail program's settings
// are written by the routines of its detection type in the context; a type without routines (the
// network server record, 99, among them) has nothing written.
#include <string>

#include "manager/ClientContext.h"
#include "manager/MailClientRecord.h"

namespace tesser {

// The ports the proxy listens on; an empty one stands for the protocol's default.
struct TProxyPorts {
  std::string POP3 = "110";
  std::string SMTP = "25";
  std::string IMAP = "143";
};

// Calls the re-routing routine of the record's detection type with the record and n.
void ApplyClientMapping(TClientContext& context, TMailClientRecord& record, int n);
// Calls the restore routine of the record's detection type with the record.
void RestoreClientSettings(TClientContext& context, TMailClientRecord& record);

// Loads record n, sets Active, gives each server that has no alias yet its alias for the proxy's port,
// re-routes the mail program and saves the record; gives the record. Every server is checked before
// the first write: raises EClientRecord for a missing record and ELoopbackAlias for a server WS.INI
// cannot hold (nothing written then) or when no alias is left (the mail program is left alone then).
TMailClientRecord ProtectClient(TClientContext& context, int n, const TProxyPorts& ports);

// Loads record n, restores the mail program's own servers, clears Active and saves the record; gives
// the record. Raises EClientRecord for a missing record.
TMailClientRecord UnprotectClient(TClientContext& context, int n);

}  // namespace tesser
