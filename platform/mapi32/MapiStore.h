#pragma once
// The mail store behind our Simple MAPI provider: one folder, $XDG_DATA_HOME/tessermail/mapi/ by default.
//
//   mapi.ini        [Profiles] name=password; [Settings] DefaultProfile=name;
//                   [Address Book] display name=address
//   outbox/<n>/     one folder per sent message, n counting from 1: message.ini and the attachments
//   store/<id>/     saved messages in the same form, ids counting from 1
//
// message.ini: [Message] Subject, NoteText, MessageType, DateReceived, ConversationID, Flags, Profile,
// Recipients (count), Files (count); [Recipient<i>] Class, Name, Address; [File<i>] FileName (the name
// shown), Stored (the copy in this folder), PathName (where it came from), Position. Texts are written
// in double quotes with "\" as escape ("\\", "\r", "\n"), so any text survives the line-based file.
// A message folder is filled under a hidden name and renamed into place, so a reader never sees half
// of one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/SimpleMapi.h"

namespace tesser::mapi32 {

// A failure that the interface reports as the given result code.
class MapiFailure : public Exception {
 public:
  MapiFailure(MAPI_ULONG code, std::string message) : Exception(std::move(message)), code_(code) {}
  MAPI_ULONG Code() const { return code_; }

 private:
  MAPI_ULONG code_;
};

struct StoredRecipient {
  MAPI_ULONG recipClass = MAPI_TO;
  std::string name;
  std::string address;
};

struct StoredFile {
  std::string pathName;  // where the file is read from (sending) or its copy in the store (reading)
  std::string fileName;  // the name shown
  MAPI_ULONG position = static_cast<MAPI_ULONG>(-1);
};

struct StoredMessage {
  std::string subject;
  std::string noteText;
  std::string messageType;
  std::string dateReceived;
  std::string conversationId;
  MAPI_FLAGS flags = 0;
  std::vector<StoredRecipient> recipients;
  std::vector<StoredFile> files;
};

struct AddressEntry {
  std::string name;
  std::string address;
};

struct Resolution {
  MAPI_ULONG code = MAPI_E_UNKNOWN_RECIPIENT;  // SUCCESS_SUCCESS, MAPI_E_AMBIGUOUS_RECIPIENT or this
  AddressEntry entry;                          // the match on success
  std::vector<AddressEntry> candidates;        // what a resolve dialog offers otherwise
};

class MapiStore {
 public:
  explicit MapiStore(std::string root) : root_(std::move(root)) {}

  // $XDG_DATA_HOME/tessermail/mapi, with ~/.local/share when XDG_DATA_HOME is unset or relative.
  static std::string DefaultRoot();
  const std::string& Root() const { return root_; }

  // The profile exists and its password is the given one.
  bool CheckLogon(std::string_view profile, std::string_view password) const;
  std::string DefaultProfile() const;
  std::vector<AddressEntry> AddressBook() const;

  // An exact display name or address (case ignored) resolves; else a text holding "@" resolves to
  // itself; else one entry whose name or address begins with the text (case ignored) resolves, and
  // several are ambiguous.
  Resolution Resolve(std::string_view name) const;

  // Files the message in outbox/ under the next number; returns that folder. Raises MapiFailure with
  // MAPI_E_ATTACHMENT_NOT_FOUND, _OPEN_FAILURE or _WRITE_FAILURE (nothing is left behind then).
  std::string Post(const StoredMessage& message, std::string_view profile) const;

  // Replaces the saved message of that id, or adds one when id is empty; returns the id.
  // MAPI_E_INVALID_MESSAGE for an id that is not in the store.
  std::string Save(const StoredMessage& message, std::string_view id) const;
  // The id after seed in order (the first when seed is empty), skipping read ones when asked.
  std::optional<std::string> NextMessageId(std::string_view seed, bool unread_only) const;
  // Attachments point at the copies in the store. Reading without peek clears MAPI_UNREAD.
  StoredMessage Read(std::string_view id, bool peek) const;
  void Delete(std::string_view id) const;

 private:
  std::string MessageFolder(std::string_view id) const;

  std::string root_;
};

}  // namespace tesser::mapi32
