/*
 * Turns the sections of each Eudora settings file into client records and later writes server
 * values back into those same sections. Detection stores the file's Windows path in the record
 * and, for a personality, its section name; the writers need both to find the account again. The
 * four set and restore routines all end in WriteAccount and differ only in the section, the values
 * and the timeout they pass.
 */
#include "manager/EudoraClient.h"

#include <optional>
#include <string>
#include <string_view>

#include "manager/FileClientFiles.h"
#include "platform/IniFile.h"

namespace tesser {
namespace {

constexpr char kSettings[] = "Settings";
constexpr char kPersonalities[] = "Personalities";
constexpr int kRerouteTimeout = 7200;
constexpr int kRestoreTimeout = 60;

std::string AfterAt(const std::string& account) {
  const std::size_t at = account.find('@');
  return at == std::string::npos ? account : account.substr(at + 1);
}

// Fills the record from one section; false when it holds no account worth a record.
bool ReadAccount(const IniFile& ini, std::string_view section, TMailClientRecord& record) {
  record.Name = ini.ReadString(section, "RealName", "No Name");
  std::string reply = ini.ReadString(section, "ReturnAddress", "");
  std::string smtp = ini.ReadString(section, "SMTPServer", kMissingServer);
  // An IMAP account falls back to POPAccount here too, so the reply address does not depend on the
  // account's kind.
  if (reply.empty()) reply = ini.ReadString(section, "POPAccount", kMissingServer);
  record.Reply_Add = reply;
  if (ini.ReadBool(section, "UsesIMAP", false)) {
    std::string imap = ini.ReadString(section, "IMAPServer", "");
    if (imap.empty()) imap = AfterAt(ini.ReadString(section, "IMAPAccount", kMissingServer));
    record.OrgIMAP = imap;
    // Without an SMTPServer of its own the account is taken to send through its incoming server,
    // so this must follow the IMAPAccount fallback above.
    if (smtp == kMissingServer) smtp = imap;
  } else {
    std::string pop3 = ini.ReadString(section, "POPServer", "");
    if (pop3.empty()) pop3 = AfterAt(ini.ReadString(section, "POPAccount", kMissingServer));
    record.OrgPOP3 = pop3;
    if (smtp == kMissingServer) smtp = pop3;
  }
  record.OrgSMTP = smtp;
  // Only the reply address decides. The record is already filled when this is false, so the caller
  // has to drop it.
  return reply != kMissingServer;
}

TMailClientRecord EudoraRecord(const std::string& file, std::uint8_t type) {
  TMailClientRecord record = NewClientRecord();
  record.DetectType = type;
  record.INIFile = file;
  record.Software = DetectTypeLabel(kDetectEudora);
  return record;
}

// Writes one account's servers into its section; a value is only put in when there is one, so a key
// the account never had is not created empty and an IMAP account keeps its POPAccount.
void WriteAccount(TClientContext& context, const TMailClientRecord& record, std::string_view section,
                  const std::string& pop3, const std::string& smtp, int timeout) {
  const std::optional<std::string> host = ExistingHostFile(context, record.INIFile);
  if (!host || section.empty()) return;
  IniFile ini(*host);
  if (!ini.SectionExists(section)) return;
  if (!pop3.empty()) {
    const std::string account = ini.ReadString(section, "POPAccount", "default@");
    const std::size_t at = account.find('@');
    const std::string user = at == std::string::npos ? std::string() : account.substr(0, at);
    ini.WriteString(section, "POPAccount", user + "@" + pop3);
  }
  if (!smtp.empty()) ini.WriteString(section, "SMTPServer", smtp);
  // Detection may have taken this address from POPAccount, whose server part has just been
  // replaced; writing it out keeps the original reply address.
  if (!record.Reply_Add.empty()) ini.WriteString(section, "ReturnAddress", record.Reply_Add.str());
  ini.WriteInteger(section, "NetworkTimeout", timeout);
}

}  // namespace

void DetectEudoraPersonalities(TClientContext& context, const std::string& file) {
  try {
    const std::optional<std::string> host = ExistingHostFile(context, file);
    if (!host) return;
    const IniFile ini(*host);
    // Every "Persona"n is a key of the section, which bounds the walk.
    const std::size_t keys = ini.ReadSection(kPersonalities).size();
    for (std::size_t n = 0; n < keys; ++n) {
      const std::string persona =
          ini.ReadString(kPersonalities, "Persona" + std::to_string(n), kMissingServer);
      // The numbering must run from 0 without a gap: with Persona0, Persona1 and Persona3 the walk
      // ends at 2 and Persona3 is not reached.
      if (persona == kMissingServer) break;
      TMailClientRecord record = EudoraRecord(file, kDetectEudoraPersonality);
      // This is the section name that SetEudoraPersonality and RestoreEudoraPersonality pass to
      // WriteAccount.
      record.Persona = persona;
      if (ReadAccount(ini, persona, record)) context.ClientList().push_back(std::move(record));
    }
  } catch (const std::exception&) {
    // A file that cannot be read or parsed has no accounts we could re-route safely.
  }
}

void DetectEudora(TClientContext& context) {
  for (const std::string& file : FindSettingsFiles(context, "Eudora.ini")) {
    try {
      const std::optional<std::string> host = ExistingHostFile(context, file);
      if (!host) continue;
      TMailClientRecord record = EudoraRecord(file, kDetectEudora);
      if (ReadAccount(IniFile(*host), kSettings, record)) context.ClientList().push_back(std::move(record));
    } catch (const std::exception&) {
      continue;  // the personalities of a file that does not parse fail the same way
    }
    // Runs even when [Settings] gave no record, since a personality can have an address where the
    // main account has none.
    DetectEudoraPersonalities(context, file);
  }
}

// ValueToPut turns a server without an alias into "", and WriteAccount then leaves that key as it
// is.
void SetEudora(TClientContext& context, TMailClientRecord& record, int) {
  WriteAccount(context, record, kSettings, ValueToPut(record.NewPOP3), ValueToPut(record.NewSMTP),
               kRerouteTimeout);
}

// Where the account had no SMTPServer, OrgSMTP holds the incoming server ReadAccount chose, and
// that is what gets written.
void RestoreEudora(TClientContext& context, TMailClientRecord& record) {
  WriteAccount(context, record, kSettings, record.OrgPOP3.str(), record.OrgSMTP.str(), kRestoreTimeout);
}

// A record with an empty Persona changes nothing, because WriteAccount returns on an empty section
// name.
void SetEudoraPersonality(TClientContext& context, TMailClientRecord& record, int) {
  WriteAccount(context, record, record.Persona, ValueToPut(record.NewPOP3), ValueToPut(record.NewSMTP),
               kRerouteTimeout);
}

void RestoreEudoraPersonality(TClientContext& context, TMailClientRecord& record) {
  WriteAccount(context, record, record.Persona, record.OrgPOP3.str(), record.OrgSMTP.str(), kRestoreTimeout);
}

}  // namespace tesser
