#pragma once
// TEmail: sends and saves mail, resolves names, opens the address book and walks the message store
// through the program's Simple MAPI binding (MapiLibrary.h). Runs on the caller's thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SimpleMapi.h"

namespace tesser {

class TEmail {
 public:
  TEmail() = default;
  // Logs off an open session.
  virtual ~TEmail();
  TEmail(const TEmail&) = delete;
  TEmail& operator=(const TEmail&) = delete;

  // Ask for a read receipt.
  bool Acknowledge() const { return acknowledge_; }
  void SetAcknowledge(bool value) { acknowledge_ = value; }
  // Full paths of the files to attach.
  std::vector<std::string>& Attachment() { return attachment_; }
  void SetAttachment(const std::vector<std::string>& lines) { attachment_ = lines; }
  std::vector<std::string>& Bcc() { return bcc_; }
  void SetBcc(const std::vector<std::string>& lines) { bcc_ = lines; }
  std::vector<std::string>& CC() { return cc_; }
  void SetCC(const std::vector<std::string>& lines) { cc_ = lines; }
  // Adds MAPI_FORCE_DOWNLOAD to the logon flags.
  bool DownLoadFirst() const { return downLoadFirst_; }
  void SetDownLoadFirst(bool value) { downLoadFirst_ = value; }
  bool MAPIavail() const;
  // Adds MAPI_NEW_SESSION to the logon flags.
  bool NewSession() const { return newSession_; }
  void SetNewSession(bool value) { newSession_ = value; }
  // Texts of at most 255 characters; longer ones are cut.
  const std::string& Password() const { return password_; }
  void SetPassword(std::string_view value);
  const std::string& Profile() const { return profile_; }
  void SetProfile(std::string_view value);
  std::vector<std::string>& Recipient() { return recipient_; }
  void SetRecipient(const std::vector<std::string>& lines) { recipient_ = lines; }
  // Let the mail client show its send dialog.
  bool ShowDialog() const { return showDialog_; }
  void SetShowDialog(bool value) { showDialog_ = value; }
  const std::string& Subject() const { return subject_; }
  void SetSubject(std::string_view value);
  // The short message text; a long text (SetLongText) is sent instead when there is one.
  const std::string& Text() const { return text_; }
  void SetText(std::string_view value);
  // Shorten the attachment names shown to 8.3 form.
  bool TruncAttFN() const { return truncAttFN_; }
  void SetTruncAttFN(bool value) { truncAttFN_ = value; }
  // MapiFindNext visits unread messages only.
  bool UnreadOnly() const { return unreadOnly_; }
  void SetUnreadOnly(bool value) { unreadOnly_ = value; }
  // Log on with the default profile the registry names.
  bool UseDefProfile() const { return useDefProfile_; }
  void SetUseDefProfile(bool value) { useDefProfile_ = value; }

  // The message MapiFindNext found last, which Save replaces; empty for none.
  const std::string& MessageId() const { return messageId_; }

  // EMAPIunavailable when no provider is bound. Every MAPI operation calls it first.
  virtual void CheckMapi() const;
  // A name of at most 12 characters stays. A longer one keeps the eight characters before its first
  // "." (when that dot stands after the ninth character) and the rest, then at most its last 12
  // characters, then loses leading dots.
  virtual std::string ShortAttachmentName(std::string_view fileName) const;

  // Logs on unless a session is open (0 then); a failed logon is tried once more without profile and
  // password and with MAPI_LOGON_UI. Returns the MAPI result.
  MAPI_ULONG MapiLogon();
  // 0 without a session.
  MAPI_ULONG MapiLogoff();
  MAPI_ULONG Send();
  MAPI_ULONG Save();
  // The resolved address or display name; "" when the name cannot be resolved. A name in square
  // brackets that resolves to a name without them is returned unchanged.
  std::string ResolveAddress(std::string_view name);
  std::string ResolveDisplayName(std::string_view name);
  // The path when the file exists, else "".
  std::string AttachmentExists(const std::string& path) const;
  // Sent instead of Text, which it empties.
  void SetLongText(std::string_view text);
  // The next message id after the current one, which it becomes; "" at the end of the store.
  std::string MapiFindNext();
  // The provider's address book, starting from the resolved Recipient, CC and Bcc; on success the three
  // lists hold the chosen display names by class.
  MAPI_ULONG MapiAddressBook();

 private:
  struct Resolved;
  enum class Delivery { Send, Save };

  MAPI_ULONG MapiSendOrSave(Delivery delivery);
  // Resolves with MAPI_DIALOG after MAPI_E_AMBIGUOUS_RECIPIENT or MAPI_E_UNKNOWN_RECIPIENT.
  MAPI_ULONG ResolveName(const std::string& name, Resolved& resolved);
  // Resolves each non-empty entry of the list into records; failures are left out.
  void ResolveList(std::vector<std::string>& list, MAPI_ULONG recipClass, std::vector<Resolved>& records);
  // The records as the interface takes them, pointing into the resolved texts.
  static std::vector<MapiRecipDesc> RecipDescs(std::vector<Resolved>& records);
  std::string Resolve(std::string_view name, bool address);
  MAPI_FLAGS LogonFlags() const;
  void ReadDefaultProfile();

  bool acknowledge_ = false;
  std::vector<std::string> attachment_;
  std::vector<std::string> bcc_;
  std::vector<std::string> cc_;
  bool downLoadFirst_ = false;
  bool newSession_ = false;
  std::string password_;
  std::string profile_;
  std::vector<std::string> recipient_;
  bool showDialog_ = false;
  std::string subject_;
  std::string text_;
  bool truncAttFN_ = true;
  bool unreadOnly_ = false;
  bool useDefProfile_ = false;

  std::string longText_;
  std::string messageId_;
  LHANDLE session_ = 0;
};

}  // namespace tesser
