/*
 * Finds mail accounts under HKEY_CURRENT_USER and appends a record for each usable one to the
 * context's client list. Two detectors read fixed keys, while the other two first collect all keys
 * holding an "@" text and then try them one by one. They share the context's one Registry object:
 * a detector opens a key, reads values from it, moves on to the next and closes the last at its
 * end. A record is kept only when it names enough servers for its program. For Exchange and
 * Outlook Express, INIFile carries the key path that re-routing opens again later.
 */
#include "manager/RegistryClientDetect.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "manager/MailClientRecord.h"
#include "manager/RegValueSearch.h"
#include "platform/MessagePump.h"

namespace tesser {
namespace {

// The false argument keeps a missing key from being created, so a false result means there is
// nothing to read. Callers pass full paths below HKEY_CURRENT_USER, even while another key is
// still open.
bool OpenExisting(Registry& registry, std::string_view path) {
  return registry.OpenKey("\\" + TrimRegPath(path), false);
}

// A port as the programs keep it, a dword or a text; "" for a missing value or another type.
std::string ReadPortText(const Registry& registry, std::string_view name) {
  // The stored type picks the read call: a dword 110 becomes "110", and a text is returned as it
  // stands, with no check that it is a number. Code that needs a number must still parse it.
  switch (registry.GetDataType(name)) {
    case RegDataType::rdInteger:
      return std::to_string(registry.ReadInteger(name));
    case RegDataType::rdString:
      return registry.ReadString(name);
    default:
      return "";
  }
}

// The candidate account keys of Exchange and Outlook: every key below start with an address in it.
TRegPathList AddressKeys(Registry& registry, const std::string& start) {
  // The list is declared outside the try because the search fills it in place, so a partial result
  // survives an exception. With false for the value names the entries are key paths, and the set
  // keeps each once: a key with three address values is one candidate, not three.
  TRegPathList keys;
  try {
    FindRegValues(registry, start, keys, "@", false);
  } catch (const std::exception&) {
    // What the walk found before the hive failed still counts.
  }
  return keys;
}

// Binary mode keeps "\r\n" as written; in text mode Windows would expand the "\n" again. Each run
// replaces the previous listing. A file that cannot be opened raises nothing here, as streams do
// not throw by default.
void SaveDump(const TClientContext& context, const TRegPathList& keys) {
  std::ofstream out(std::filesystem::path(context.ProgramFolder()) / "Dump.txt",
                    std::ios::binary | std::ios::trunc);
  for (const std::string& key : keys) out << key << "\r\n";
}

// Paths from the search end in a backslash, which must go first, or the part after the last one
// would be empty. "Software\Mail\" gives "Mail"; a path of one component is returned whole.
std::string LastComponent(std::string_view path) {
  const std::string trimmed = TrimRegPath(path);
  const std::size_t slash = trimmed.rfind('\\');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

// Reads the person from the "User" subkey and the servers from "Services". A missing subkey only
// leaves its texts empty, and the check after both reads then drops the record.
void DetectNetscapeNavigator(TClientContext& context) {
  try {
    Registry& registry = context.CurrentUser();
    TMailClientRecord record = NewClientRecord();
    if (OpenExisting(registry, std::string(kNavigatorKey) + "User")) {
      record.Reply_Add = SafeReadRegString(registry, "Reply_To");
      if (record.Reply_Add.empty()) record.Reply_Add = SafeReadRegString(registry, "User_Addr");
      record.Name = SafeReadRegString(registry, "User_Name");
    }
    std::string smtp, pop3;
    if (OpenExisting(registry, std::string(kNavigatorKey) + "Services")) {
      smtp = SafeReadRegString(registry, "SMTP_Server");
      pop3 = SafeReadRegString(registry, "POP_Server");
    }
    // Closing before the check means that the early return, too, leaves no key open.
    registry.CloseKey();
    if (record.Reply_Add.empty() || smtp.empty() || pop3.empty()) return;
    record.Software = DetectTypeLabel(kDetectNetscapeNavigator);
    record.DetectType = kDetectNetscapeNavigator;
    // host:port keeps the port apart; a plain host stays whole.
    if (smtp.find(':') == std::string::npos) {
      record.OrgSMTP = smtp;
    } else {
      // For example, "mailhost:2525" is kept as OrgSMTP "mailhost" and OrgSMTPPort "2525".
      // Restoring joins the two parts with a colon again, so neither part may keep it.
      record.OrgSMTP = HostOf(smtp);
      record.OrgSMTPPort = PortOf(smtp);
    }
    if (pop3.find(':') == std::string::npos) {
      record.OrgPOP3 = pop3;
    } else {
      record.OrgPOP3 = HostOf(pop3);
      record.OrgPOP3Port = PortOf(pop3);
    }
    context.ClientList().push_back(std::move(record));
  } catch (const std::exception&) {
    // The reference taken inside the try is out of scope here, so the context is asked again for
    // the registry.
    context.CurrentUser().CloseKey();
  }
}

// An address somewhere below "Software\" makes a key only a candidate. What decides is the value
// "001e6600": without a POP3 server in it, the key gives no record.
void DetectExchange(TClientContext& context) {
  Registry& registry = context.CurrentUser();
  // The list is complete before the first candidate is opened, so opening keys here cannot disturb
  // the search, which uses the same Registry object.
  for (const std::string& key : AddressKeys(registry, "Software\\")) {
    ProcessMessages();
    try {
      if (!OpenExisting(registry, key)) continue;
      TMailClientRecord record = NewClientRecord();
      record.Reply_Add = SafeReadRegString(registry, "001e6605");
      record.Name = SafeReadRegString(registry, "001e6607");
      record.OrgPOP3 = SafeReadRegString(registry, "001e6600");
      record.OrgSMTP = SafeReadRegString(registry, "001e6611");
      // An account with only a POP3 server, say "mailhost", gets "mailhost" for SMTP as well. When
      // both are empty, the check below drops the record.
      if (record.OrgSMTP.empty()) record.OrgSMTP = record.OrgPOP3.str();
      record.INIFile = key;
      record.Software = DetectTypeLabel(kDetectExchange);
      record.DetectType = kDetectExchange;
      if (!record.OrgPOP3.empty()) context.ClientList().push_back(std::move(record));
    } catch (const std::exception&) {
      // This key is skipped; the others are still read.
    }
  }
  registry.CloseKey();
}

// There is one fixed key, so at most one record results. Either server is enough here, unlike
// Exchange, which needs the POP3 one.
void DetectInternetMail(TClientContext& context) {
  Registry& registry = context.CurrentUser();
  try {
    if (OpenExisting(registry, kInternetMailKey)) {
      TMailClientRecord record = NewClientRecord();
      record.INIFile = kInternetMailKey;
      record.Reply_Add = SafeReadRegString(registry, "Reply To");
      if (record.Reply_Add.empty()) record.Reply_Add = SafeReadRegString(registry, "Sender EMail");
      record.Name = SafeReadRegString(registry, "Sender Name");
      record.OrgSMTP = SafeReadRegString(registry, "Default SMTP Server");
      record.OrgPOP3 = SafeReadRegString(registry, "Default POP3 Server");
      record.Software = DetectTypeLabel(kDetectInternetMail);
      record.DetectType = kDetectInternetMail;
      if (!record.OrgPOP3.empty() || !record.OrgSMTP.empty())
        context.ClientList().push_back(std::move(record));
    }
  } catch (const std::exception&) {
    // No record from a key that cannot be read.
  }
  registry.CloseKey();
}

void DetectOutlookExpress(TClientContext& context) {
  Registry& registry = context.CurrentUser();
  // The same list serves the dump file and the loop, so the dump shows exactly the keys that are
  // tried, including those that give no record.
  const TRegPathList keys = AddressKeys(registry, "\\Software\\");
  try {
    SaveDump(context, keys);
  } catch (const std::exception&) {
    // The listing only helps support; detection goes on without it.
  }
  for (const std::string& key : keys) {
    ProcessMessages();
    try {
      if (!OpenExisting(registry, key)) continue;
      TMailClientRecord record = NewClientRecord();
      record.Reply_Add = SafeReadRegString(registry, "SMTP Reply To Email Address");
      if (record.Reply_Add.empty()) record.Reply_Add = SafeReadRegString(registry, "SMTP Email Address");
      record.Name = SafeReadRegString(registry, "SMTP Display Name");
      const std::string account = SafeReadRegString(registry, "Account Name");
      // The account name stands in only for a missing display name; it is also passed on for the
      // label below.
      if (!account.empty() && record.Name.empty()) record.Name = account;
      const bool msn = record.Reply_Add.str().find(kMsnMailDomain) != std::string::npos;
      record.Software = OutlookLabel(account, LastComponent(key), msn);
      record.DetectType = kDetectOutlookExpress;
      record.OrgSMTP = SafeReadRegString(registry, "SMTP Server");
      record.OrgSMTPPort = ReadPortText(registry, "SMTP Port");
      record.OrgPOP3 = SafeReadRegString(registry, "POP3 Server");
      record.OrgPOP3Port = ReadPortText(registry, "POP3 Port");
      record.OrgIMAP = SafeReadRegString(registry, "IMAP Server");
      record.OrgIMAPPort = ReadPortText(registry, "IMAP Port");
      record.INIFile = key;
      // An account must be able to send and to receive: SMTP with IMAP alone is kept, POP3 without
      // SMTP is not. This also drops candidates that merely hold an address.
      if (!record.OrgSMTP.empty() && (!record.OrgPOP3.empty() || !record.OrgIMAP.empty()))
        context.ClientList().push_back(std::move(record));
    } catch (const std::exception&) {
      // This key is skipped; the others are still read.
    }
  }
  registry.CloseKey();
}

}  // namespace tesser
