/*
 * Finds Calypso mailboxes, records their accounts and rewrites the server settings of those
 * accounts. Detection asks for the mailbox password and stores it in each record together with the
 * account's position. Setting and restoring both go through RewriteAccount, which uses these two
 * values to open the mailbox and reach the same account again. Exceptions are swallowed for each
 * mailbox, so one bad file does not stop the rest.
 */
#include "manager/CalypsoClient.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>

#include "manager/CalypsoLibrary.h"
#include "manager/FileClientFiles.h"
#include "platform/MessagePump.h"

namespace tesser {
namespace {

constexpr int kDefaultPOP3Port = 110;
constexpr int kDefaultSMTPPort = 25;

// strnlen stops at the field's size, so a field filled to its last byte without a terminator is
// still read within bounds.
std::string Text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

template <std::size_t N>
void Put(char (&field)[N], std::string_view value) {
  // A value that is too long is cut to N - 1 bytes, which leaves room for the terminator.
  const std::size_t n = std::min(value.size(), N - 1);
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

// The port of a text, or fallback for an empty or unreadable one.
int PortNumber(std::string_view text, int fallback) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be a number from 0 to 65535: "2525" is taken, while "25x", " 25" and
  // "70000" give the fallback.
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return fallback;
  return port;
}

// Both kinds of slash count as separators, and a path without one is returned whole.
std::string FileNameOf(std::string_view win_path) {
  const std::size_t cut = win_path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? win_path : win_path.substr(cut + 1));
}

// Opens the record's mailbox with its password, reaches its account and lets change fill the account
// before it is written back; nothing happens when any step fails.
void RewriteAccount(TClientContext& context, TMailClientRecord& record,
                    const std::function<void(CalyXXAccount&)>& change) {
  try {
    const std::optional<std::string> host = ExistingHostFile(context, record.INIFile.str());
    if (!host || record.SubClient < 0) return;
    TCalypsoLibrary library(context, CalypsoKindOf(record.INIFile.str()));
    if (!library.Loaded()) return;
    CALYXX_HANDLE handle = 0;
    if (library.Open(*host, record.Persona.str(), handle) != CALYXX_OK) return;
    // Built only after Open has succeeded, and declared after library so that it is destroyed
    // first, while the library object still exists.
    TCalypsoMailbox mailbox(library, handle);
    CalyXXAccount account{};
    std::int32_t cursor = 0;
    CALYXX_STATUS status = CALYXX_OK;
    // SubClient counts from 0, so 2 takes three AcctEnum calls. The last call leaves account and
    // cursor at the wanted account, and AcctWrite below needs that same cursor.
    for (std::int32_t i = 0; i <= record.SubClient && status == CALYXX_OK; ++i)
      status = library.AcctEnum(handle, cursor, account);
    if (status != CALYXX_OK) return;
    change(account);
    library.AcctWrite(handle, cursor, account);
  } catch (const std::exception&) {
    // A mailbox that cannot be reached is left as it is.
  }
}

// An alias host:port gives the port to the account and keeps only the host.
template <std::size_t Server, std::size_t Width>
void PutAlias(TWidthText<Width>& alias, char (&server)[Server], std::int32_t& port) {
  // "mail.example.com:2525" sets the port to 2525 and leaves only the host in both the account and
  // the alias. An unreadable port keeps the account's present one, and an empty value changes
  // nothing.
  const std::string value = ValueToPut(alias.str());
  if (value.empty()) return;
  const std::size_t colon = value.find(':');
  std::string host = value;
  if (colon != std::string::npos) {
    port = PortNumber(std::string_view(value).substr(colon + 1), port);
    host = value.substr(0, colon);
    alias = host;
  }
  Put(server, host);
}

}  // namespace

void DetectCalypso(TClientContext& context, IEngineUi& ui) {
  for (const char* pattern : {"*.box", "*.e2k"})
    for (const std::string& mailbox : FindSettingsFiles(context, pattern)) {
      // Lets waiting window messages run between mailboxes, as each one can take a while to open.
      ProcessMessages();
      try {
        DetectCalypsoMailbox(context, ui, mailbox);
      } catch (const std::exception&) {
        // One mailbox that fails leaves the others detected.
      }
    }
}

void DetectCalypsoMailbox(TClientContext& context, IEngineUi& ui, const std::string& mailbox) {
  const std::optional<std::string> host = ExistingHostFile(context, mailbox);
  if (!host) return;
  const int kind = CalypsoKindOf(mailbox);
  const std::string label(CalypsoLabelOf(kind));
  TCalypsoLibrary library(context, kind);
  if (!library.Loaded()) return;

  const std::string file_name = FileNameOf(mailbox);
  // Drops the four characters of an extension such as ".box", so "home.box" is shown as "home".
  const std::string name = file_name.size() > 4 ? file_name.substr(0, file_name.size() - 4) : std::string();
  CALYXX_HANDLE handle = 0;
  CALYXX_STATUS status = library.Open(*host, kCalypsoProbePassword, handle);
  if (status == CALYXX_OK) library.Close(handle);
  // Only status 3 from the probe leads to the password prompt. A mailbox that opens with the probe
  // password is closed again and adds no records.
  if (status != 3) return;

  std::string password;
  // Asks until a password opens the mailbox or the user cancels. Any other failure shows a message
  // and asks again, so closing the other program and retrying works.
  for (;;) {
    std::string typed;
    if (!ui.PromptText("Enter Password for " + label + " MailBox ", label + " MailBox : " + name, true,
                       typed))
      return;
    status = library.Open(*host, typed, handle);
    if (status == CALYXX_OK) {
      password = typed;
      break;
    }
    if (status == 2 || status == 3)
      ui.MessageBox("The " + label + " Password for " + name + " was incorrect", "", TMsgButtons::OK);
    else
      ui.MessageBox(
          "The " + label + " MailBox " + name + " can not be openned. Make sure Calypso is not running", "",
          TMsgButtons::OK);
  }

  TCalypsoMailbox open(library, handle);
  CalyXXAccount account{};
  std::int32_t cursor = 0;
  // position counts the accounts in AcctEnum order and becomes SubClient, so RewriteAccount must
  // enumerate in the same way to find this account.
  for (std::int32_t position = 0; library.AcctEnum(handle, cursor, account) == CALYXX_OK; ++position) {
    TMailClientRecord record = NewClientRecord();
    record.Software = label;
    record.DetectType = kDetectCalypso;
    record.INIFile = mailbox;
    record.Name = Text(account.AccountName, sizeof account.AccountName);
    const std::string reply = Text(account.ReplyTo, sizeof account.ReplyTo);
    // The account's own e-mail address stands in when it has no reply address.
    record.Reply_Add = reply.empty() ? Text(account.EMail, sizeof account.EMail) : reply;
    record.OrgPOP3 = Text(account.POP3Server, sizeof account.POP3Server);
    record.OrgSMTP = Text(account.SMTPServer, sizeof account.SMTPServer);
    // A default port is left out of the record, and RestoreCalypso reads the empty text as 25 here
    // or 110 for POP3.
    if (account.SMTPPort != kDefaultSMTPPort) record.OrgSMTPPort = std::to_string(account.SMTPPort);
    if (account.POP3Port != kDefaultPOP3Port) record.OrgPOP3Port = std::to_string(account.POP3Port);
    record.SubClient = position;
    // RewriteAccount opens the mailbox with this value, so without it later changes could not be
    // made.
    record.Persona = password;
    context.ClientList().push_back(std::move(record));
    // Clears the fields so that nothing from this account shows up in the next one.
    account = CalyXXAccount{};
  }
}

void SetCalypso(TClientContext& context, TMailClientRecord& record, int /*n*/) {
  // Capturing the record by reference works because RewriteAccount calls the function before it
  // returns and does not keep it.
  RewriteAccount(context, record, [&record](CalyXXAccount& account) {
    PutAlias(record.NewPOP3, account.POP3Server, account.POP3Port);
    PutAlias(record.NewSMTP, account.SMTPServer, account.SMTPPort);
  });
}

void RestoreCalypso(TClientContext& context, TMailClientRecord& record) {
  RewriteAccount(context, record, [&record](CalyXXAccount& account) {
    Put(account.POP3Server, record.OrgPOP3.str());
    // Starting from the default and not from the account's present port undoes a port that an
    // alias had set.
    account.POP3Port = PortNumber(record.OrgPOP3Port.str(), kDefaultPOP3Port);
    Put(account.SMTPServer, record.OrgSMTP.str());
    account.SMTPPort = PortNumber(record.OrgSMTPPort.str(), kDefaultSMTPPort);
  });
}

void RegisterCalypsoRoutines(TClientContext& context) {
  // The key equals the DetectType written at detection, which ties these two routines to the
  // records made here.
  context.SetRoutines(kDetectCalypso, SetCalypso, RestoreCalypso);
}

}  // namespace tesser
