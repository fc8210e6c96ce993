/*
 * Writes a network installation into the folder's settings: first the mail server as a client
 * record, then the workstation keys, then the routes and access entries of the ticked protocols.
 * All of it comes from the network model, except for the installer name and the common settings,
 * which use the context.
 */
#include "setup/NetworkComms.h"

#include "manager/ClientStore.h"
#include "manager/MailClientRecord.h"

namespace tesser {
namespace {

TMailClientRecord ServerRecord(const TNetworkModel& m) {
  TMailClientRecord record;
  record.DetectType = kDetectNetworkServer;
  record.IsClient = false;
  record.Software = kNetworkServerSoftware;
  record.INIFile = "N/A";
  record.Name = m.RegName;
  record.Reply_Add = m.RegAddress;
  record.OrgPOP3 = m.NetPOP3;
  record.OrgPOP3Port = m.NetPOP3Port;
  record.OrgIMAP = m.NetIMAP;
  record.OrgIMAPPort = m.NetIMAPPort;
  record.OrgSMTP = m.NetSMTP;
  record.OrgSMTPPort = m.NetSMTPPort;
  record.SubClient = 0;
  record.Active = true;
  return record;
}

}  // namespace

void NetworkComms(const std::string& folder, const TNetworkModel& m, const TCommsContext& context) {
  TMailClientRecord record = ServerRecord(m);
  // The server is always saved as record 1.
  SaveClientRecord(folder, record, 1);

  IniFile ini = FolderSettings(folder);
  WriteStandardView(ini);
  ini.WriteString("WORKSTATION", "INSTALLED", context.Installer);
  ini.WriteString("WORKSTATION", "SMTP", m.TesSMTPPort);
  ini.WriteString("WORKSTATION", "POP3", m.TesPOP3Port);
  ini.WriteString("WORKSTATION", "IMAP", m.TesIMAPPort);
  ini.WriteBool("WORKSTATION", "EnableSMTP", m.SMTP);
  ini.WriteBool("WORKSTATION", "EnablePOP3", m.POP3);
  ini.WriteBool("WORKSTATION", "EnableIMAP", m.IMAP);
  ini.WriteBool("WORKSTATION", "SMTPGateway", false);
  ini.WriteInteger("WORKSTATION", "COMMTYPE", 3);
  WriteCommonComms(ini, context);

  for (const TProtocolRoute& route : ProtocolRoutes(m)) {
    if (!route.Ticked) continue;
    const std::string local = route.Listen + ":" + route.ListenPort;
    const std::string server = route.Server + ":" + route.ServerPort;
    ini.WriteString("OUTMAPSERVER", local, server);
    ini.WriteString("INMAPSERVER", server, local);
    if (route.Listen == "0.0.0.0")
      ini.WriteString("ACCESS ALLOWED", "0.0.0.0:0.0.0.0", "ALLOW");
    else
      ini.WriteString("ACCESS ALLOWED", route.Listen + ":255.255.255.255", "ALLOW");
  }
}

}  // namespace tesser
