#pragma once
// Sending what the compose window holds. The viewer never talks to a server: recipients whose key allows
// encryption get one envelope each and the others one plain message, as spool files in the message folder
// that the proxy's outgoing-mail queue delivers, or through Simple MAPI when the settings say so. Every
// message carries the sender's key header lines. Every envelope is made before any file is written, so
// that a key holder whose envelope fails leaves no file at all (no plain copy of mail meant to be sealed).
#include <functional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace tesser {

class TEnvelopeSet;
class TTesserCrypto;

inline constexpr char kNoRecipientsText[] =
    "There are no recipients for this message.\r\nPlease enter email addresses to send the message to.";
inline constexpr char kNoSubjectQuestion[] = "The Message has no subject, do you want to enter one?";

struct TComposed {
  std::string To;  // the fields as typed: items separated by "," or ";", one or more lines
  std::string CC;
  std::string BCC;
  std::string Subject;
  std::vector<std::string> Body;
  std::vector<std::string> Files;  // full paths of the attachments
};

struct TSendPlace {
  bool UseMAPI = false;
  bool EncryptMAPI = false;
  std::string MessageFolder;  // ends in "/"
  std::string PrivateFolder;  // ends in "/": where "MyKEYS.TWK" is written
  std::function<TDateTime()> Clock;  // none: the system's clock
};

struct TSendResult {
  bool Sent = false;
  std::string Error;               // why not, when not sent
  std::vector<std::string> Spool;  // the spool files written, in order
};

// True when To, CC and BCC hold nothing but blanks and line breaks.
bool NoRecipients(const TComposed& message);

// The name:address items of a field, without those whose address is empty (a trailing separator).
std::vector<std::string> RecipientItems(const std::string& field);

// Sends the message from from_name / from_email by the delivery rules.
TSendResult SendComposed(TTesserCrypto& engine, TEnvelopeSet& envelopes, const TComposed& message,
                         const TSendPlace& place, const std::string& from_name, const std::string& from_email);

}  // namespace tesser
