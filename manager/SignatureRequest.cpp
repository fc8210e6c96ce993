/*
 * Gets an own key signed, either at once or by way of a request mail. ReqCertClick drives the
 * path: it opens the session, collects the signing keys, asks the form, then certifies with a key
 * the user holds or fills a SignatureRequestBuilder from the own key and the authority's record.
 * The builder composes a TSMTPFile, has the engine make the envelope and writes the resulting
 * lines to the spool folder. Both the engine's LastError and the builder's error text feed the
 * message shown on failure.
 */
#include "manager/SignatureRequest.h"

#include <filesystem>

#include "platform/IniFile.h"
#include "proxy/SuiteSettings.h"

namespace tesser {
namespace {

constexpr char kSignerMark[] = "/TES";

}  // namespace

std::string UnableToRequestText(std::string_view signer_owner) {
  return "Unable to request a signature using key " + std::string(signer_owner) + ".";
}

std::vector<std::string> SignatureRequestBuilder::BodyLines() const {
  // An empty High goes out as "QOR2=NIL", so the number and order of the lines are the same for
  // every key.
  return {kSignatureRequestBodyStart, "NAME=" + KeyName, "EMAIL=" + Email,
          "ALIAS=" + Aliases,         "QOR1=" + Low,     "QOR2=" + (High.empty() ? std::string("NIL") : High),
          "KEYREF=" + KeyRef};
}

void SignatureRequestBuilder::Fill(TSMTPFile& file) const {
  file.SetRcptName({SignerAliases});
  file.SetHdrTo(SignerAliases);
  file.SetFromName(KeyName);
  file.SetFromEmail(Email);
  file.SetHdrReply(Email);
  file.SetHdrSubject(Subject());
  // The lines below are appended, so a body the file already had must go first.
  file.ClearBody();
  for (const std::string& line : BodyLines()) file.BodyLines.push_back(line);
}

std::string SignatureRequestBuilder::SpoolName(TDateTime when) {
  // The name resolves to one second: two requests within the same second ask for the same name,
  // and the suffix for a taken name keeps them apart.
  return "REQ" + FormatDateTime("yyyymmddhhmmss", when) + ".msg";
}

std::optional<std::string> SignatureRequestBuilder::Write(IMailEncryptor& engine, const std::string& folder,
                                                          TDateTime now, std::string& error) const {
  error.clear();
  try {
    TSMTPFile file;
    // The mail and its spool name take their time from the same moment.
    file.SetClock([now] { return now; });
    Fill(file);
    bool prepared = true;
    // The writer hands over the composed stream only when the engine could not prepare it.
    const bool written = file.WriteEnvelopes(engine, [&](MemoryStream* composed) {
      if (composed) prepared = false;
    });
    // A false from WriteEnvelopes is not enough to give up while there are output lines to write.
    // On this path error stays empty, which tells the caller to look at the engine's LastError.
    if (!prepared || (!written && file.OutputLines.empty())) return std::nullopt;
    std::filesystem::create_directories(folder);
    const std::string path = (std::filesystem::path(folder) / SpoolName(now)).string();
    return WriteLinesToFile(file.OutputLines, path, TSpoolName::Keep);
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

TCertRequester::TCertRequester(TTesserMGR& engine, TSessionRecord& session, TAskCertRequest ask)
    : engine_(engine), session_(session), ask_(std::move(ask)), clock_([] { return Now(); }) {}

std::string TCertRequester::MessageFolder() const {
  if (!folder_.empty()) return folder_;
  // The settings are read on each call, so a changed folder takes effect with the next request.
  return tesser::MessageFolder(TSuiteSettings(IniFile(engine_.SettingsFile)));
}

void TCertRequester::Message(const std::string& text) { engine_.Ui().MessageBox(text, "", TMsgButtons::OK); }

TCertRequester::TOutcome TCertRequester::ReqCertClick(TKeyRecord& own_key) {
  // Cleared before any early return, so WrittenFile is empty after every outcome but Written.
  written_.clear();
  if (own_key.KeyId.empty()) {
    Message(kSelectPrivateKeyFirst);
    return TOutcome::NoKey;
  }
  if (!engine_.OpenSession(session_)) return TOutcome::NoSession;
  TCertRequestView view;
  try {
    view.Signers = engine_.GetSigningKeys();
  } catch (const std::exception& e) {
    Message(e.what());
    return TOutcome::Failed;
  }
  // The loop runs on after a match: with matches at 0 and 2 the form starts on 2, with none Signer
  // stays -1.
  for (std::size_t i = 0; i < view.Signers.size(); ++i)
    if (view.Signers[i].find(kSignerMark) != std::string::npos) view.Signer = static_cast<int>(i);
  view.CertName = own_key.OwnerName;
  view.KeyRef = own_key.KeyId;
  view.Emails = SplitAddresses(own_key.Addresses);
  const std::optional<TCertRequestAnswer> answer = ask_(view);
  if (!answer) return TOutcome::Cancelled;

  TKeyRecord signer;
  InitKeyRecord(signer);
  engine_.LastError.clear();
  // Finding a record is not enough: its key ID must equal the one in the chosen display name, and
  // it must hold a private part. When one of these fails, the request goes by mail instead.
  if (engine_.ReadOwnKey(answer->Signer, signer) && signer.KeyId == KeyIdOfDisplayName(answer->Signer) &&
      signer.Block2Len > 0) {
    // The user holds the signing key: no authority needed.
    if (!engine_.CertifyKey(own_key, signer) || !engine_.StoreOwnKey(own_key)) {
      // A key that could not be certified is not stored, because the second call is skipped when
      // the first fails.
      Message(engine_.LastError);
      return TOutcome::Failed;
    }
    return TOutcome::Certified;
  }

  TKeyRecord authority;
  InitKeyRecord(authority);
  const bool found = engine_.ReadRecipientKey(answer->Signer, authority);
  // Without an "@" in the authority's addresses there is nowhere to send the request.
  if (!found || authority.Addresses.find('@') == std::string::npos) {
    Message(UnableToRequestText(found ? authority.OwnerName : OwnerOfDisplayName(answer->Signer)));
    return TOutcome::Refused;
  }
  SignatureRequestBuilder request;
  request.KeyName = own_key.OwnerName;
  request.Email = answer->Email;
  request.Aliases = own_key.Addresses;
  request.KeyRef = own_key.KeyId;
  request.SignerAliases = authority.Addresses;
  request.SignerOwner = authority.OwnerName;
  // The lookup of the signer among the own keys may have left a text here, which would otherwise
  // be shown as the reason for a later failure.
  engine_.LastError.clear();
  std::string error;
  std::optional<std::string> file;
  try {
    if (engine_.GetOwnKeyText(own_key, request.Low, request.High))
      file = request.Write(engine_, MessageFolder(), clock_(), error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!file) {
    // The most specific text wins: the exception's, then the engine's, then a general one.
    Message(!error.empty()               ? error
            : !engine_.LastError.empty() ? engine_.LastError
                                         : std::string("The signature request could not be prepared."));
    return TOutcome::Failed;
  }
  written_ = *file;
  return TOutcome::Written;
}

}  // namespace tesser
