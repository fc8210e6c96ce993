/*
 * Sends a composed message by one of three routes: spool files, envelopes through MAPI, or a plain
 * MAPI message. SendComposed parses the fields, collects the addresses, and splits them into key
 * holders and others, which decides the route. One TSMTPFile carries the headers, body and files
 * for whichever route is taken, so these are set before the split. The outcome comes back in
 * TSendResult, with Sent telling success and Error the reason for a failure.
 */
#include "viewer/ComposeSend.h"

#include <exception>
#include <filesystem>

#include "engine/CryptoCom.h"
#include "mail/Email.h"
#include "mail/MailText.h"
#include "mail/SMTPFile.h"
#include "proxy/EnvelopeSet.h"
#include "viewer/AddressText.h"
#include "viewer/ComposeFields.h"
#include "viewer/KeyFileAttachment.h"

namespace tesser {
namespace {

constexpr char kSpoolStamp[] = "yymmddhhnnss";

std::vector<std::string> Addresses(const std::vector<std::string>& items) {
  std::vector<std::string> addresses;
  for (const std::string& item : items) addresses.push_back(Trim(RecipientAddressPart(item)));
  return addresses;
}

// Errors are ignored so that one file that cannot be removed does not keep the rest from being
// tried, nor replace the exception being handled.
void EraseQuietly(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

}  // namespace

// Looks only for text: a field holding just ";" passes here and is caught in SendComposed, once
// parsing leaves no address.
bool NoRecipients(const TComposed& message) {
  return TrimView(message.To).empty() && TrimView(message.CC).empty() && TrimView(message.BCC).empty();
}

std::vector<std::string> RecipientItems(const std::string& field) {
  std::vector<std::string> items;
  SplitAddressText(field, items, TAddressForm::NameAddress);
  // Tests the address part, since an item with nothing in it is still ":" and one with only a name
  // is "Ann:".
  std::erase_if(items, [](const std::string& item) { return TrimView(RecipientAddressPart(item)).empty(); });
  return items;
}

TSendResult SendComposed(TTesserCrypto& engine, TEnvelopeSet& envelopes, const TComposed& message,
                         const TSendPlace& place, const std::string& from_name, const std::string& from_email) {
  TSendResult result;
  TSMTPFile smtp;
  if (place.Clock) smtp.SetClock(place.Clock);
  const std::vector<std::string> to = RecipientItems(message.To);
  const std::vector<std::string> cc = RecipientItems(message.CC);
  const std::vector<std::string> bcc = RecipientItems(message.BCC);
  smtp.SetHdrTo(FormatAddressHeader("TO:", to));
  smtp.SetHdrCC(FormatAddressHeader("CC:", cc));

  std::vector<std::string> addresses = Addresses(to);
  // Bcc recipients join the delivery addresses here but get no header line above.
  for (const std::vector<std::string>* more : {&cc, &bcc})
    for (std::string& address : Addresses(*more)) addresses.push_back(std::move(address));
  if (addresses.empty()) {
    result.Error = kNoRecipientsText;
    return result;
  }
  bool encrypt_mapi = place.UseMAPI && place.EncryptMAPI;
  if (encrypt_mapi) {
    TEmail mail;
    // Must come before the split by key, so that the key lookup sees the resolved address. An
    // empty answer keeps the address as typed.
    for (std::string& address : addresses) {
      const std::string resolved = mail.ResolveAddress(address);
      if (!resolved.empty()) address = resolved;
    }
  }

  smtp.SetHdrSubject(message.Subject);
  smtp.SetFromName(from_name);
  smtp.SetFromEmail(from_email);
  smtp.BodyLines = message.Body;
  envelopes.AppendSenderKeyHeaders(smtp.TesserHeaders(), from_email);
  smtp.SetEmailFiles(message.Files);

  std::vector<std::string> holders;
  std::vector<std::string> others;
  engine.SplitRecipientsByKey(addresses, holders, others);
  // By MAPI the message is encrypted for all recipients or for none. With holders {a} and others
  // {b}, others becomes {b, a}, holders becomes empty, and the next test turns encryption off.
  if (encrypt_mapi && !holders.empty() && !others.empty()) {
    others.insert(others.end(), holders.begin(), holders.end());
    holders.clear();
  }
  if (holders.empty()) encrypt_mapi = false;

  // Exceptions from here on become an Error text; those from the steps above reach the caller.
  try {
    if (!place.UseMAPI || encrypt_mapi) {
      if (encrypt_mapi) {
        // Only key holders here: each gets an envelope through the provider.
        smtp.SetRcptName(holders);
        result.Sent = smtp.SendEnvelopesByMapi(engine);
        if (!result.Sent) result.Error = smtp.LastError();
        return result;
      }
      // Every envelope first: one that fails leaves nothing written.
      std::vector<std::vector<std::string>> sealed;
      for (const std::string& holder : holders) {
        smtp.SetRcptName({holder});
        if (!smtp.WriteEnvelopes(engine)) {
          result.Error = engine.LastError.empty() ? "The message could not be encrypted for " + holder
                                                  : engine.LastError;
          return result;
        }
        // Copied, because smtp is used again for the next holder.
        sealed.push_back(smtp.OutputLines);
      }
      // Taken once, so the files of one message share the stamp. Recipients without a key share
      // <stamp>.msg, and the envelopes get 1, 2 and so on before the stamp, which keeps the names
      // apart.
      const std::string stamp = FormatDateTime(kSpoolStamp, place.Clock ? place.Clock() : Now());
      try {
        if (!others.empty()) {
          smtp.SetRcptName(others);
          smtp.WriteSpoolFile(place.MessageFolder + stamp + ".msg", true, TSpoolName::Keep);
          result.Spool.push_back(smtp.OutputFileName());
        }
        for (std::size_t n = 0; n < sealed.size(); ++n)
          result.Spool.push_back(WriteLinesToFile(
              sealed[n], place.MessageFolder + std::to_string(n + 1) + stamp + ".msg", TSpoolName::Keep));
      } catch (...) {
        // Either every file goes to the queue or none.
        EraseQuietly(result.Spool);
        // The result must not list files just erased; the rethrow then lets the outer handler set
        // Error.
        result.Spool.clear();
        throw;
      }
      result.Sent = true;
      return result;
    }
    // Has to run before smtp.EmailFiles() is read below, so that a file it attaches is sent too.
    // This route passes the field lines as typed, not the collected addresses.
    AttachKeyFile(smtp, place.PrivateFolder);
    result.Sent =
        smtp.SendByMapi(FieldLines(message.To), FieldLines(message.CC), FieldLines(message.BCC), smtp.EmailFiles(), false);
    if (!result.Sent) result.Error = smtp.LastError();
  } catch (const std::exception& e) {
    result.Sent = false;
    result.Error = e.what();
  }
  return result;
}

}  // namespace tesser
