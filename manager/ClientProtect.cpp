/*
 * Moves a stored account between its own servers and the proxy's aliases: load the record, change
 * the mail program through the routine of its type, then save. Protecting also allocates missing
 * aliases between loading and re-routing. The record is saved last in both directions, so a
 * routine that raises leaves the stored Active flag as it was.
 */
#include "manager/ClientProtect.h"

#include <array>

#include "manager/ClientStore.h"
#include "manager/LoopbackMap.h"

namespace tesser {
namespace {

TMailClientRecord LoadStored(TClientContext& context, int n) {
  TMailClientRecord record = NewClientRecord();
  // A false result means the stored Software is empty, which counts as no record.
  if (!LoadClientRecord(context.Folder(), record, n))
    throw EClientRecord("There is no mail account " + ClientSectionName(n));
  return record;
}

// One protocol of a record: its server, port and alias, and the proxy's port for it.
struct TServerSlot {
  TMailProtocol protocol;
  const TWidthText<80>& server;
  const TWidthText<10>& port;
  // The one writable reference: assigning to it sets the New field of the record itself.
  TWidthText<80>& alias;
  const std::string& proxy_port;
};

}  // namespace

void ApplyClientMapping(TClientContext& context, TMailClientRecord& record, int n) {
  // An empty function tests false, so a type without routines passes through with no effect.
  if (const TSetClientRoutine& set = context.SetRoutine(record.DetectType)) set(context, record, n);
}

void RestoreClientSettings(TClientContext& context, TMailClientRecord& record) {
  if (const TRestoreClientRoutine& restore = context.RestoreRoutine(record.DetectType))
    restore(context, record);
}

TMailClientRecord ProtectClient(TClientContext& context, int n, const TProxyPorts& ports) {
  TMailClientRecord record = LoadStored(context, n);
  // The slots refer into record and ports, so aliases assigned through them are what the
  // re-routing routine later reads.
  const std::array<TServerSlot, 3> slots = {{
      {TMailProtocol::POP3, record.OrgPOP3, record.OrgPOP3Port, record.NewPOP3, ports.POP3},
      {TMailProtocol::SMTP, record.OrgSMTP, record.OrgSMTPPort, record.NewSMTP, ports.SMTP},
      {TMailProtocol::IMAP, record.OrgIMAP, record.OrgIMAPPort, record.NewIMAP, ports.IMAP},
  }};
  // Each write of WS.INI stands alone, so a server it cannot hold must stop us before the first one.
  for (const TServerSlot& slot : slots)
    if (slot.alias == kNotMapped)
      CheckAliasKeys(slot.server, DefaultPort(slot.protocol), slot.proxy_port, slot.port);

  record.Active = true;
  // A server that already has an alias is skipped and keeps it. If allocation raises at the second
  // server, the first one's alias stays in WS.INI, but the mail program has not been touched yet.
  for (const TServerSlot& slot : slots)
    if (slot.alias == kNotMapped)
      slot.alias = AllocateLoopbackAlias(context.Folder(), slot.server, DefaultPort(slot.protocol),
                                         slot.proxy_port, slot.port);
  ApplyClientMapping(context, record, n);
  SaveClientRecord(context.Folder(), record, n);
  return record;
}

TMailClientRecord UnprotectClient(TClientContext& context, int n) {
  TMailClientRecord record = LoadStored(context, n);
  // Restoring before clearing Active means a failure here leaves the account stored as it was, and
  // the call can be repeated.
  RestoreClientSettings(context, record);
  record.Active = false;
  SaveClientRecord(context.Folder(), record, n);
  return record;
}

}  // namespace tesser
