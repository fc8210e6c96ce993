#pragma once
// Certificate requests of own keys ("Digital Key Signing"): when the chosen signing key is one of the
// user's own DSA keys with its private part, the key is certified at once; otherwise a signature-request
// mail to the signing authority is written as a spool file "REQ" + yyyymmddhhmmss + ".msg" into the
// outgoing-mail folder, which the proxy's queue sends. No widgets: the request form is asked through a
// function, messages go to the engine's person. Never raises but for memory.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"
#include "mail/SMTPFile.h"

namespace tesser {

inline constexpr char kSelectPrivateKeyFirst[] =
    "Select a Private Key before requesting a Digital Signature.";
inline constexpr char kSignatureRequestBodyStart[] = "SIGNKEY2";

std::string UnableToRequestText(std::string_view signer_owner);

// The request mail of one own key.
class SignatureRequestBuilder {
 public:
  std::string KeyName;  // the own key's name
  std::string Email;    // the address chosen for the answer
  std::string Aliases;  // the own key's alias list, comma-separated
  std::string Low;      // the letter texts of its public part (GetOwnKeyText)
  std::string High;
  std::string KeyRef;         // its key ID
  std::string SignerAliases;  // the signing key's alias list, as one text
  std::string SignerOwner;    // the signing key's owner name

  // The seven body lines.
  std::vector<std::string> BodyLines() const;
  std::string Subject() const { return SignerOwner + " Signature Request"; }
  // Recipient, To, sender, Reply-To, subject and body into the file.
  void Fill(TSMTPFile& file) const;
  static std::string SpoolName(TDateTime when);

  // Composes the mail, lets the engine make its envelope and writes it into the folder under SpoolName
  // (a name already taken gets "-" + n before ".msg"). The file written, or nullopt with nothing
  // written when the envelope cannot be prepared or the file not written (error says why; empty when
  // the engine's LastError does).
  std::optional<std::string> Write(IMailEncryptor& engine, const std::string& folder, TDateTime now,
                                   std::string& error) const;
};

// What the request form shows.
struct TCertRequestView {
  std::vector<std::string> Signers;  // GetSigningKeys
  int Signer = -1;                   // the last one holding "/TES"
  std::string CertName;
  std::string KeyRef;
  std::vector<std::string> Emails;  // the key's aliases; the first chosen
};
struct TCertRequestAnswer {
  std::string Signer;  // a display name
  std::string Email;
};
// Shows the form; the choice on Yes, nullopt on any other answer.
using TAskCertRequest = std::function<std::optional<TCertRequestAnswer>(const TCertRequestView&)>;

class TCertRequester {
 public:
  enum class TOutcome { NoKey, NoSession, Cancelled, Certified, Written, Refused, Failed };

  // The engine, the session record and the form outlive the requester.
  TCertRequester(TTesserMGR& engine, TSessionRecord& session, TAskCertRequest ask);

  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }
  // The spool folder; by default MSGFOLDER of WS.INI, else the program folder + "Messages/".
  void SetMessageFolder(std::string folder) { folder_ = std::move(folder); }
  std::string MessageFolder() const;

  // ReqCertClick for the own key, which a certification at once changes and stores.
  TOutcome ReqCertClick(TKeyRecord& own_key);
  // The spool file of the last request written.
  const std::string& WrittenFile() const { return written_; }

 private:
  void Message(const std::string& text);

  TTesserMGR& engine_;
  TSessionRecord& session_;
  TAskCertRequest ask_;
  std::function<TDateTime()> clock_;
  std::string folder_;
  std::string written_;
};

}  // namespace tesser
