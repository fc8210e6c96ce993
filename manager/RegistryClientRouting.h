#pragma once
// Re-routing the registry-kept mail programs (Netscape Navigator, MS Exchange, MS Internet Mail and
// News, Outlook Express / Outlook 98) to their loopback aliases, and writing their own servers back.
// Keys are only opened, never created: a missing key skips its writes. Raises ERegistryException when
// the hive cannot be read or written.
#include "manager/ClientContext.h"
#include "manager/MailClientRecord.h"

namespace tesser {

void SetNetscapeNavigator(TClientContext& context, TMailClientRecord& record, int n);
// Leaves "Application/QOR" in place; a server gets ":" + port only with a non-empty Org port.
void RestoreNetscapeNavigator(TClientContext& context, TMailClientRecord& record);

void SetExchange(TClientContext& context, TMailClientRecord& record, int n);
void RestoreExchange(TClientContext& context, TMailClientRecord& record);

// Moves the per-server keys to the alias names, carrying the POP3 password; SubClient := n.
void SetInternetMail(TClientContext& context, TMailClientRecord& record, int n);
// Moves the per-server keys back; the timeouts stay as re-routing wrote them.
void RestoreInternetMail(TClientContext& context, TMailClientRecord& record);

void SetOutlookExpress(TClientContext& context, TMailClientRecord& record, int n);
// Timeouts become 180; a port value re-routing wrote for an account that had none is removed.
void RestoreOutlookExpress(TClientContext& context, TMailClientRecord& record);

// Registers the routines above for detection types 1, 2, 6 and 8.
void RegisterRegistryClientRoutines(TClientContext& context);

}  // namespace tesser
