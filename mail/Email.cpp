/*
 * Drives the mail client through its MAPI entry points: logging on, resolving names, sending or
 * saving a message, stepping through messages and showing the address book. session_ is the shared
 * state, with nonzero meaning an open session; each operation uses that session or opens one for
 * its own duration through OperationLogon. For a message, ResolveList turns the recipient lists
 * into Resolved records and RecipDescs builds provider records that point into them, so the owning
 * strings must outlive the provider call.
 */
#include "mail/Email.h"

#include <filesystem>
#include <utility>

#include "mail/MailErrors.h"
#include "mail/MailStrings.h"
#include "mail/MapiLibrary.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

constexpr std::size_t kMaxText = 255;
// Large enough for any message id a provider hands back (MAPI_LONG_MSGID ids have up to 512).
constexpr std::size_t kMessageIdBuffer = 513;

constexpr char kNtProfilesKey[] =
    "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
constexpr char kProfilesKey[] = "\\Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";

std::string Cut(std::string_view text) { return std::string(text.substr(0, kMaxText)); }

bool HoldsBrackets(std::string_view text) {
  return text.find('[') != std::string_view::npos && text.find(']') != std::string_view::npos;
}

bool HoldsABracket(std::string_view text) { return text.find_first_of("[]") != std::string_view::npos; }

// "[smtp:box]" taken literally: its first "]" and first "[" go.
std::string Unbracketed(std::string text) {
  // Both brackets must be present, because erase throws std::out_of_range when find gives npos;
  // ResolveList checks with HoldsBrackets first. "[smtp:box]" becomes "smtp:box".
  text.erase(text.find(']'), 1);
  text.erase(text.find('['), 1);
  return text;
}

// The pointer refers to the caller's string, which must stay alive and unchanged while the
// provider uses it.
char* OrNull(std::string& text) { return text.empty() ? nullptr : text.data(); }

// Logs on for one operation when no session is open, and off again at its end.
class OperationLogon {
 public:
  explicit OperationLogon(TEmail& mail, bool session_open) : mail_(mail) {
    if (!session_open) {
      result_ = mail_.MapiLogon();
      // Remembers that the session belongs to this object, so the destructor leaves a session that
      // was already open alone.
      logged_on_ = result_ == SUCCESS_SUCCESS;
    }
  }
  ~OperationLogon() {
    if (logged_on_) mail_.MapiLogoff();
  }
  OperationLogon(const OperationLogon&) = delete;
  OperationLogon& operator=(const OperationLogon&) = delete;

  MAPI_ULONG Result() const { return result_; }

 private:
  TEmail& mail_;
  MAPI_ULONG result_ = SUCCESS_SUCCESS;
  bool logged_on_ = false;
};

}  // namespace

// A recipient as the provider resolved it, owning the texts the record points into.
struct TEmail::Resolved {
  MAPI_ULONG recipClass = MAPI_TO;
  std::string name;
  std::string address;
  // A copy of the provider's bytes, since ResolveName frees the entry they came from.
  std::vector<std::uint8_t> entryId;
};

TEmail::~TEmail() {
  // Calls the entry directly because MapiLogoff can throw through CheckMapi, and a destructor must
  // not.
  if (session_ != 0 && MapiAvailable()) MapiEntries().MAPILogoff(session_, 0, 0, 0);
}

bool TEmail::MAPIavail() const { return MapiAvailable(); }

void TEmail::SetPassword(std::string_view value) { password_ = Cut(value); }
void TEmail::SetProfile(std::string_view value) { profile_ = Cut(value); }
void TEmail::SetSubject(std::string_view value) { subject_ = Cut(value); }
void TEmail::SetText(std::string_view value) { text_ = Cut(value); }

void TEmail::CheckMapi() const {
  if (!MapiAvailable()) throw EMAPIunavailable(MailString(SMapiUnavailable));
}

std::string TEmail::ShortAttachmentName(std::string_view fileName) const {
  std::string name(fileName);
  if (name.size() <= 12) return name;
  const std::size_t dot = name.find('.');
  // Keeps at most eight characters before the first dot: "longfilename.txt" has it at 12, so the
  // text from 4 on, "filename.txt", remains. The tail is what is kept when the name is still too
  // long, which preserves the end of the extension.
  if (dot != std::string::npos && dot >= 9) name = name.substr(dot - 8);
  if (name.size() > 12) name = name.substr(name.size() - 12);
  // The cut can leave dots in front; a name of nothing but dots becomes empty.
  name.erase(0, name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
  return name;
}

MAPI_FLAGS TEmail::LogonFlags() const {
  return (newSession_ ? MAPI_NEW_SESSION : 0) | (downLoadFirst_ ? MAPI_FORCE_DOWNLOAD : 0);
}

void TEmail::ReadDefaultProfile() {
  try {
    Registry reg(RootKey::HKEY_CURRENT_USER);
    const char* key = reg.KeyExists(kNtProfilesKey) ? kNtProfilesKey : kProfilesKey;
    profile_ = reg.OpenKeyReadOnly(key) ? Cut(reg.ReadString("DefaultProfile")) : std::string();
  } catch (const Exception&) {
    // A registry failure does not stop the logon; it goes on without a profile name.
    profile_.clear();
  }
}

MAPI_ULONG TEmail::MapiLogon() {
  CheckMapi();
  // An open session is reused, so a changed profile or password takes effect only after a logoff.
  if (session_ != 0) return SUCCESS_SUCCESS;
  // Replaces whatever SetProfile stored.
  if (useDefProfile_) ReadDefaultProfile();
  const TMapiEntries& mapi = MapiEntries();
  const MAPI_FLAGS flags = LogonFlags();
  std::string profile = profile_;
  std::string password = password_;
  // The first try passes the stored profile and password and asks for no logon window. If it
  // fails, the second leaves both out and lets the provider ask the user.
  MAPI_ULONG result = mapi.MAPILogon(0, OrNull(profile), OrNull(password), flags, 0, &session_);
  if (result != SUCCESS_SUCCESS) {
    // Nonzero would count as an open session, so whatever a failed logon left here is cleared.
    session_ = 0;
    result = mapi.MAPILogon(0, nullptr, nullptr, flags | MAPI_LOGON_UI, 0, &session_);
    if (result != SUCCESS_SUCCESS) session_ = 0;
  }
  return result;
}

MAPI_ULONG TEmail::MapiLogoff() {
  CheckMapi();
  if (session_ == 0) return SUCCESS_SUCCESS;
  const MAPI_ULONG result = MapiEntries().MAPILogoff(session_, 0, 0, 0);
  // Cleared even when the logoff fails, so the next operation logs on anew.
  session_ = 0;
  return result;
}

MAPI_ULONG TEmail::Send() { return MapiSendOrSave(Delivery::Send); }

MAPI_ULONG TEmail::Save() { return MapiSendOrSave(Delivery::Save); }

MAPI_ULONG TEmail::ResolveName(const std::string& name, Resolved& resolved) {
  const TMapiEntries& mapi = MapiEntries();
  std::string text = name;
  lpMapiRecipDesc entry = nullptr;
  MAPI_ULONG result = mapi.MAPIResolveName(session_, 0, text.data(), 0, 0, &entry);
  // The first call stays silent; just these two results are worth a dialog, in which the user can
  // pick the right entry.
  if (result == MAPI_E_AMBIGUOUS_RECIPIENT || result == MAPI_E_UNKNOWN_RECIPIENT) {
    // Released before the pointer is reused, or the first entry would leak.
    if (entry) mapi.MAPIFreeBuffer(entry);
    entry = nullptr;
    result = mapi.MAPIResolveName(session_, 0, text.data(), MAPI_DIALOG, 0, &entry);
  }
  if (result == SUCCESS_SUCCESS && entry) {
    // Texts and id are copied because the entry is freed before this method returns.
    resolved.name = entry->lpszName ? entry->lpszName : "";
    resolved.address = entry->lpszAddress ? entry->lpszAddress : "";
    if (entry->lpEntryID && entry->ulEIDSize > 0) {
      const auto* id = static_cast<const std::uint8_t*>(entry->lpEntryID);
      resolved.entryId.assign(id, id + entry->ulEIDSize);
    }
  } else if (result == SUCCESS_SUCCESS) {
    result = MAPI_E_FAILURE;  // success without an entry
  }
  if (entry) mapi.MAPIFreeBuffer(entry);
  return result;
}

std::string TEmail::Resolve(std::string_view name, bool address) {
  CheckMapi();
  OperationLogon logon(*this, session_ != 0);
  if (logon.Result() != SUCCESS_SUCCESS) return "";
  Resolved resolved;
  const std::string given(name);
  if (ResolveName(given, resolved) != SUCCESS_SUCCESS) return "";
  // When the provider drops the brackets, the name is taken literally: "[smtp:box]" resolved to
  // "box" comes back as "[smtp:box]", whether the name or the address was asked for.
  if (HoldsBrackets(given) && !HoldsABracket(resolved.name)) return Cut(given);
  return Cut(address ? resolved.address : resolved.name);
}

std::string TEmail::ResolveAddress(std::string_view name) { return Resolve(name, true); }

std::string TEmail::ResolveDisplayName(std::string_view name) { return Resolve(name, false); }

std::string TEmail::AttachmentExists(const std::string& path) const {
  std::error_code ec;
  // The error code overload reports a path that can't be examined as missing instead of throwing.
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

void TEmail::SetLongText(std::string_view text) {
  // Handed to the provider as a zero-terminated text.
  longText_ = std::string(text.substr(0, text.find('\0')));
  // Otherwise an empty long text would let an earlier short text through, since MapiSendOrSave
  // falls back to text_.
  text_.clear();
}

void TEmail::ResolveList(std::vector<std::string>& list, MAPI_ULONG recipClass,
                         std::vector<Resolved>& records) {
  for (std::string& entry : list) {
    if (entry.empty()) continue;
    Resolved resolved;
    if (ResolveName(entry, resolved) != SUCCESS_SUCCESS) continue;  // left out of the message
    resolved.recipClass = recipClass;
    if (HoldsBrackets(entry) && !HoldsABracket(resolved.name)) {
      resolved.name = Unbracketed(entry);
      resolved.address = resolved.name;
      // The id belongs to the entry the provider found, not to the literal address now used.
      resolved.entryId.clear();
    } else {
      // Changes the caller's list, so later operations start from the resolved name.
      entry = resolved.name;
    }
    records.push_back(std::move(resolved));
  }
}

std::vector<MapiRecipDesc> TEmail::RecipDescs(std::vector<Resolved>& records) {
  // The records point into the strings and ids of the Resolved items, so that vector must not be
  // changed while they are in use.
  std::vector<MapiRecipDesc> recips(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    Resolved& r = records[i];
    recips[i].ulRecipClass = r.recipClass;
    recips[i].lpszName = r.name.data();
    recips[i].lpszAddress = r.address.data();
    recips[i].ulEIDSize = static_cast<MAPI_ULONG>(r.entryId.size());
    recips[i].lpEntryID = r.entryId.empty() ? nullptr : r.entryId.data();
  }
  return recips;
}

MAPI_ULONG TEmail::MapiSendOrSave(Delivery delivery) {
  CheckMapi();
  // The limits are tested before the logon, so an oversized message fails without a logon window.
  if (recipient_.size() + cc_.size() + bcc_.size() > kMaxMapiRecords) return MAPI_E_TOO_MANY_RECIPIENTS;
  if (attachment_.size() > kMaxMapiRecords) return MAPI_E_TOO_MANY_FILES;
  OperationLogon logon(*this, session_ != 0);
  if (logon.Result() != SUCCESS_SUCCESS) return MAPI_E_LOGIN_FAILURE;

  std::string subject = subject_;
  // A long text takes precedence over the short one.
  std::string note = longText_.empty() ? text_ : longText_;
  MapiMessage message{};
  message.lpszSubject = OrNull(subject);
  message.lpszNoteText = OrNull(note);
  message.flFlags = acknowledge_ ? MAPI_RECEIPT_REQUESTED : 0;

  std::vector<Resolved> resolved;
  ResolveList(recipient_, MAPI_TO, resolved);
  ResolveList(cc_, MAPI_CC, resolved);
  ResolveList(bcc_, MAPI_BCC, resolved);
  std::vector<MapiRecipDesc> recips = RecipDescs(resolved);
  // Nobody resolved: the mail client's dialog has to find the recipients.
  const MAPI_FLAGS sendFlags = resolved.empty() || showDialog_ ? MAPI_DIALOG : 0;
  message.nRecipCount = static_cast<MAPI_ULONG>(recips.size());
  message.lpRecips = recips.empty() ? nullptr : recips.data();

  std::vector<std::string> paths;
  std::vector<std::string> names;
  paths.reserve(attachment_.size());
  names.reserve(attachment_.size());
  for (const std::string& path : attachment_) {
    // One missing file abandons the whole message before the provider is given any of it; a
    // session opened for this call is closed on return.
    if (AttachmentExists(path).empty()) return MAPI_E_ATTACHMENT_NOT_FOUND;
    const std::string name = std::filesystem::path(path).filename().string();
    paths.push_back(path);
    // Only the name shown in the message is shortened; the path still has to find the file.
    names.push_back(truncAttFN_ ? ShortAttachmentName(name) : name);
  }
  std::vector<MapiFileDesc> files(paths.size());
  // Pointers are taken once both vectors are complete, as growing them could move the characters
  // of short strings.
  for (std::size_t i = 0; i < files.size(); ++i) {
    // In MAPI, -1 means that the attachment has no particular position in the text.
    files[i].nPosition = static_cast<MAPI_ULONG>(-1);
    files[i].lpszPathName = paths[i].data();
    files[i].lpszFileName = names[i].data();
  }
  message.nFileCount = static_cast<MAPI_ULONG>(files.size());
  message.lpFiles = files.empty() ? nullptr : files.data();

  if (delivery == Delivery::Send) return MapiEntries().MAPISendMail(session_, 0, &message, sendFlags, 0);
  std::string id = messageId_;
  // The provider writes the saved message's id back here, so the buffer needs its full size;
  // messageId_ itself is not updated.
  id.resize(kMessageIdBuffer, '\0');
  return MapiEntries().MAPISaveMail(session_, 0, &message, 0, 0, id.data());
}

std::string TEmail::MapiFindNext() {
  CheckMapi();
  OperationLogon logon(*this, session_ != 0);
  // The last id found is where the search continues, and null starts it at the beginning. Repeated
  // calls thus walk through the messages, and a failure clears the id so that the next call starts
  // over.
  std::string seed = messageId_;
  std::string found(kMessageIdBuffer, '\0');
  const MAPI_ULONG result = MapiEntries().MAPIFindNext(session_, 0, nullptr, OrNull(seed),
                                                       unreadOnly_ ? MAPI_UNREAD_ONLY : 0, 0, found.data());
  messageId_ = result == SUCCESS_SUCCESS ? Cut(found.c_str()) : std::string();
  return messageId_;
}

MAPI_ULONG TEmail::MapiAddressBook() {
  CheckMapi();
  if (recipient_.size() + cc_.size() + bcc_.size() > kMaxMapiRecords) return MAPI_E_TOO_MANY_RECIPIENTS;
  OperationLogon logon(*this, session_ != 0);
  if (logon.Result() != SUCCESS_SUCCESS) return MAPI_E_LOGIN_FAILURE;
  std::vector<Resolved> resolved;
  // Names that don't resolve are missing from the dialog, and after a successful choice they are
  // gone from the lists too.
  ResolveList(recipient_, MAPI_TO, resolved);
  ResolveList(cc_, MAPI_CC, resolved);
  ResolveList(bcc_, MAPI_BCC, resolved);
  std::vector<MapiRecipDesc> recips = RecipDescs(resolved);
  const TMapiEntries& mapi = MapiEntries();
  std::string caption;
  std::string labels;
  MAPI_ULONG count = 0;
  lpMapiRecipDesc chosen = nullptr;
  const MAPI_ULONG result =
      mapi.MAPIAddress(session_, 0, caption.data(), 4, labels.data(), static_cast<MAPI_ULONG>(recips.size()),
                       recips.empty() ? nullptr : recips.data(), 0, 0, &count, &chosen);
  // On failure or cancel the lists keep their entries, apart from names that ResolveList already
  // replaced.
  if (result != SUCCESS_SUCCESS) return result;
  recipient_.clear();
  cc_.clear();
  bcc_.clear();
  // With nothing chosen the loop does not run and the three lists stay empty.
  for (MAPI_ULONG i = 0; chosen && i < count; ++i) {
    const std::string name = chosen[i].lpszName ? chosen[i].lpszName : "";
    switch (chosen[i].ulRecipClass) {
      case MAPI_TO:
        recipient_.push_back(name);
        break;
      case MAPI_CC:
        cc_.push_back(name);
        break;
      case MAPI_BCC:
        bcc_.push_back(name);
        break;
      default:
        break;
    }
  }
  // The array is the provider's memory, freed after the names have been copied out of it.
  if (chosen) mapi.MAPIFreeBuffer(chosen);
  return SUCCESS_SUCCESS;
}

}  // namespace tesser
