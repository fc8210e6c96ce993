#pragma once
// TTesserControl: the core of the suite's automation control. It holds one secure message (recipients,
// attachments, subject, body, the path of an encrypted message file, and what decryption found out) and
// carries out the operations a scripted mail form calls. Every operation that needs cryptography makes
// its own engine of the control's build, seeds it, opens the shared session, works and frees it again;
// nothing of the engine survives between calls. Failures are reported through ErrorMsg and a False result.
//
// Files of the control ("Message.QOR", "Temp.QOR[k]", "MyKEYS.TWK", saved attachments) live in a private
// folder of its own (mode 0700), made with the control and removed with it.
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineUi.h"
#include "platform/Stream.h"
#include "proxy/ProgressViews.h"

namespace tesser {

class TEmail;
class TSMTPFile;
class TTesserCrypto;
struct TControlEngine;

// What the host gives the control: the person behind its questions and logon (none: the headless
// answers) and the progress windows of its encryptions (none: nothing shows).
struct TControlHost {
  IEngineUi* Ui = nullptr;
  IProgressViewFactory* Views = nullptr;
};

class TTesserControl {
 public:
  static constexpr char kNotInstalled[] = "TesserMail is not properly installed on this computer.";
  static constexpr char kNoRecipients[] =
      "There are no recipients for this message.\r\nPlease enter email addresses to send the message to.";
  static constexpr char kNoSubjectQuestion[] = "The Message has no subject, do you want to enter one?";

  // Makes the private folder; raises EFOpenError when it cannot.
  explicit TTesserControl(TControlHost host = {});
  // Removes the private folder and what is in it.
  ~TTesserControl();
  TTesserControl(const TTesserControl&) = delete;
  TTesserControl& operator=(const TTesserControl&) = delete;

  // --- Properties ---------------------------------------------------------------------------------------
  const std::string& ErrorMsg() const { return errorMsg_; }
  std::string subject;
  std::string bodytext;  // lines separated by CR LF
  std::string QORMessage;
  int EncryptCount() const { return encryptCount_; }
  const std::string& Authentication() const { return authentication_; }
  const std::string& SenderName() const { return senderName_; }
  const std::string& SenderAddr() const { return senderAddr_; }
  const std::string& DateReceived() const { return dateReceived_; }
  const std::string& DSRecipient() const { return dsRecipient_; }
  // No operation sets it: it reads as empty.
  const std::string& KeysFile() const { return keysFile_; }
  // The private folder, with its final "/".
  const std::string& TempFolderPath() const { return tempFolder_; }

  // Window properties of the control: plain values on a headless system.
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  int Cursor() const { return cursor_; }
  void SetCursor(int value) { cursor_ = value; }

  // --- The message --------------------------------------------------------------------------------------
  // Type 1 adds to TO, 2 to CC, 3 to BCC (True); any other type False.
  bool AddRecipient(int type, const std::string& entry);
  // The count of list 1, 2 or 3; 0 for any other type.
  int RecipientCount(int type) const;
  // The entry at the index (from 0) of list 1, 2 or 3 into entry; False outside the list. Any other
  // type leaves entry unchanged and gives True.
  bool GetRecipient(int type, int index, std::string& entry) const;
  // Adds the path when the file exists.
  bool AddAttach(const std::string& path);
  int AttachCount() const { return static_cast<int>(attachments_.size()); }
  // -1 gives TempFolderPath; an index of the list its entry; any other "".
  std::string GetAttach(int index) const;
  // Empties the texts and the four lists; EncryptCount -1.
  void ClearMessage();

  // --- Operations ---------------------------------------------------------------------------------------
  // Sends the message through Simple MAPI: an encrypted envelope to each recipient when every one has a
  // key, else the plain message to all with the sender's key file attached. False with the failures'
  // texts in ErrorMsg when a send fails.
  bool SendMAPI();
  // Whether every recipient has a key that may encrypt (and there is one).
  bool CanEncryptAll();
  // Encrypts the message for the address into "Message.QOR" of the private folder (QORMessage);
  // ErrorMsg then holds the subject for the envelope. False, with QORMessage empty, on every failure.
  bool EncryptMessageFor(const std::string& address);
  // Opens the encrypted message QORMessage (a file that cannot be read raises) and loads what it holds.
  bool DecryptMessage();
  // Imports the public keys of the key file QORMessage (a bare name is looked for in TempFolderPath,
  // which QORMessage then keeps). Always False.
  bool CreateMessages();
  // "Temp.QOR[n]" of the private folder copied to "Message.QOR" (its path, also QORMessage), when
  // EncryptCount >= n and that file exists; else "".
  std::string GetMessage(int number);
  // "MyKEYS.TWK" in the private folder holding the key header lines of the user's own key; "" when
  // there is none.
  std::string GetTWKeys();

  // Loads a decrypted message: keys it carries (only of an authenticated sender), sender, recipients,
  // subject, date, reports, body and attachments (saved into the private folder).
  void LoadDecryptedMessage(TControlEngine& engine, Stream& decrypted);

 private:
  // The engine of one call, seeded and its session opened; nullptr with ErrorMsg set when the WS.INI
  // check asked for fails.
  std::unique_ptr<TControlEngine> StartEngine(bool checkInstalled);
  // The composition of the message from the sender (the decrypted one's when known, else the engine's
  // user and address), headers, subject, body and the sender's key header lines.
  void ComposeInto(TControlEngine& engine, TSMTPFile& file);
  // The address parts of every TO, CC and BCC entry, each as the provider resolves it.
  std::vector<std::string> ResolvedAddresses(TEmail& mail) const;
  // False with ErrorMsg set when all three recipient lists are empty.
  bool CheckRecipients();
  // False (ErrorMsg unchanged) when there is no subject and the person wants to enter one.
  bool CheckSubject();
  std::vector<std::string>* List(int type);
  const std::vector<std::string>* List(int type) const;
  // A file name in the private folder not yet taken, from the name given.
  std::string UniqueAttachmentName(const std::string& name) const;

  TControlHost host_;
  std::string tempFolder_;
  std::string errorMsg_;
  std::vector<std::string> to_;
  std::vector<std::string> cc_;
  std::vector<std::string> bcc_;
  std::vector<std::string> attachments_;
  int encryptCount_ = -1;
  std::string authentication_;
  std::string senderName_;
  std::string senderAddr_;
  std::string dateReceived_;
  std::string dsRecipient_;
  std::string keysFile_;
  bool visible_ = true;
  bool enabled_ = true;
  int cursor_ = 0;
};

}  // namespace tesser
