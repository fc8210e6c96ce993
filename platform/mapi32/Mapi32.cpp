// The exported functions of libmapi32.so: the ten Simple MAPI calls over the local mail store, and the
// registration of dialog hooks. No exception leaves an export; failures are result codes.
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "platform/MapiDialogHooks.h"
#include "platform/SimpleMapi.h"
#include "platform/mapi32/MapiBuffers.h"
#include "platform/mapi32/MapiStore.h"

// Turns each call from a C caller into work on a MapiStore, and its outcome into a result code. A
// call that needs mail first gets a Session through UseSession, builds a store on that session's
// root, and copies the caller's structures into strings of its own. Results go back through
// NewMessage or NewRecipientArray, and the caller returns them through MAPIFreeBuffer. The shared
// state is two tables, each behind its own mutex: open sessions by handle and dialog hooks by
// thread. No dialog is drawn here; a registered hook is called instead, with neither mutex held.
#define MAPI32_EXPORT extern "C" __attribute__((visibility("default")))

namespace tesser::mapi32 {
namespace {

// What an open handle stands for: the profile that passed the logon and the root of the store it
// was checked against. The password is not kept.
struct Session {
  std::string profile;
  std::string root;
};

std::mutex g_sessions_mutex;
std::map<LHANDLE, Session> g_sessions;
// Starts at 1 because UseSession takes handle 0 to mean that there is no open session. Read and
// raised under g_sessions_mutex.
LHANDLE g_next_session = 1;

// Dialogs belong to the thread that registered them; other threads get none. Kept in a table rather
// than in thread-local storage, which a host that unloads us would leave dangling.
std::mutex g_hooks_mutex;
std::map<std::thread::id, TesserMapiDialogHooks> g_hooks;

// Returns a copy, so that the lock is gone before a hook runs. A hook may then call
// TesserMapiSetDialogHooks itself without waiting for a mutex that its own thread holds.
std::optional<TesserMapiDialogHooks> Hooks() {
  std::lock_guard lock(g_hooks_mutex);
  const auto it = g_hooks.find(std::this_thread::get_id());
  if (it == g_hooks.end()) return std::nullopt;
  return it->second;
}

// Runs an export's body and turns whatever it throws into a result code, since a C caller cannot
// take a C++ exception. A MapiFailure brings its own code; an exception of an unexpected type
// becomes MAPI_E_FAILURE.
template <class Body>
MAPI_ULONG Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const MapiFailure& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return MAPI_E_INSUFFICIENT_MEMORY;
  } catch (...) {
    return MAPI_E_FAILURE;
  }
}

// A null pointer from the caller reads as an empty text, so missing and empty fields are treated
// alike from here on.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The profile asked for, else the default one. With MAPI_LOGON_UI the logon hook is asked once when
// no profile is named or the named one does not pass.
MAPI_ULONG Logon(const char* profile, const char* password, MAPI_FLAGS flags, Session& session) {
  const MapiStore store(MapiStore::DefaultRoot());
  const bool named = profile && *profile;
  const bool ui = (flags & MAPI_LOGON_UI) != 0;
  std::string name = named ? std::string(profile) : store.DefaultProfile();
  std::string secret = Text(password);
  // With the dialog allowed and no profile named, the default name is not tried but offered to the
  // hook. Otherwise the name is checked first: with no UI, no profile and no password, the default
  // profile passes if its stored password is empty.
  if ((ui && !named) || !store.CheckLogon(name, secret)) {
    const std::optional<TesserMapiDialogHooks> hooks = Hooks();
    // Without the UI flag or a hook there is nobody to ask, so the failure stands. MAPI_USER_ABORT
    // is for a hook that ran and did not return success.
    if (!ui || !hooks || !hooks->Logon) return MAPI_E_LOGIN_FAILURE;
    char typed_profile[256] = {};
    char typed_password[256] = {};
    if (hooks->Logon(hooks->context, name.c_str(), typed_profile, sizeof typed_profile, typed_password,
                     sizeof typed_password) != SUCCESS_SUCCESS)
      return MAPI_USER_ABORT;
    // Ends both texts whatever the hook wrote, so at most 255 of the 256 bytes count.
    typed_profile[sizeof typed_profile - 1] = '\0';
    typed_password[sizeof typed_password - 1] = '\0';
    name = typed_profile;
    secret = typed_password;
    std::memset(typed_password, 0, sizeof typed_password);
    if (!store.CheckLogon(name, secret)) return MAPI_E_LOGIN_FAILURE;
  }
  session = {name, store.Root()};
  return SUCCESS_SUCCESS;
}

// The open session, or for handle 0 a session of the call's own on the default profile.
MAPI_ULONG UseSession(LHANDLE handle, MAPI_FLAGS flags, Session& session) {
  // With MAPI_LOGON_UI set, the logon hook is asked on each call with handle 0, because no profile
  // is named and the resulting session is not put in the table.
  if (handle == 0) return Logon(nullptr, nullptr, flags & MAPI_LOGON_UI, session);
  std::lock_guard lock(g_sessions_mutex);
  const auto it = g_sessions.find(handle);
  if (it == g_sessions.end()) return MAPI_E_INVALID_SESSION;
  // Copied out under the lock, so a MAPILogoff on another thread cannot take the session away
  // while this call still works with it.
  session = it->second;
  return SUCCESS_SUCCESS;
}

// "/tmp/report.pdf" gives "report.pdf". A path without a slash comes back whole, and one that ends
// in a slash gives an empty name.
std::string FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Copies the caller's message and checks it on the way. The first bad recipient or file throws,
// and Guarded turns that into the result code.
StoredMessage FromCaller(const MapiMessage& m) {
  StoredMessage message;
  message.subject = Text(m.lpszSubject);
  message.noteText = Text(m.lpszNoteText);
  message.messageType = Text(m.lpszMessageType);
  message.dateReceived = Text(m.lpszDateReceived);
  message.conversationId = Text(m.lpszConversationID);
  message.flags = m.flFlags;
  // A count without an array is refused here, since the loop would read through the null pointer.
  // A null array with a count of 0 is accepted.
  if (m.nRecipCount > 0 && !m.lpRecips) throw MapiFailure(MAPI_E_INVALID_RECIPS, "No recipient array");
  for (MAPI_ULONG i = 0; i < m.nRecipCount; ++i) {
    const MapiRecipDesc& r = m.lpRecips[i];
    if (r.ulRecipClass < MAPI_TO || r.ulRecipClass > MAPI_BCC)
      throw MapiFailure(MAPI_E_BAD_RECIPTYPE, "Bad recipient class");
    message.recipients.push_back({r.ulRecipClass, Text(r.lpszName), Text(r.lpszAddress)});
  }
  if (m.nFileCount > 0 && !m.lpFiles) throw MapiFailure(MAPI_E_ATTACHMENT_NOT_FOUND, "No file array");
  for (MAPI_ULONG i = 0; i < m.nFileCount; ++i) {
    const MapiFileDesc& f = m.lpFiles[i];
    if (!f.lpszPathName || !*f.lpszPathName) throw MapiFailure(MAPI_E_ATTACHMENT_NOT_FOUND, "No file path");
    std::string shown = Text(f.lpszFileName);
    if (shown.empty()) shown = FileNamePart(f.lpszPathName);
    message.files.push_back({f.lpszPathName, shown, f.nPosition});
  }
  return message;
}

// Recipients given by name alone get the address the address book holds for them.
MAPI_ULONG CompleteAddresses(const MapiStore& store, StoredMessage& message) {
  // Stops at the first name that does not resolve, so earlier recipients may already be filled in
  // when this fails. The name itself stays as it was given.
  for (StoredRecipient& r : message.recipients) {
    if (!r.address.empty()) continue;
    const Resolution found = store.Resolve(r.name);
    if (found.code != SUCCESS_SUCCESS) return found.code;
    r.address = found.entry.address;
  }
  return SUCCESS_SUCCESS;
}

// What a dialog handed back, checked and copied.
MAPI_ULONG ChosenRecipients(MAPI_ULONG count, const MapiRecipDesc* chosen, std::vector<StoredRecipient>& out) {
  if (count > 0 && !chosen) return MAPI_E_FAILURE;
  // The dialog's list replaces the old recipients and is not added to them, so an empty choice
  // leaves none.
  out.clear();
  for (MAPI_ULONG i = 0; i < count; ++i) {
    if (chosen[i].ulRecipClass < MAPI_TO || chosen[i].ulRecipClass > MAPI_BCC) return MAPI_E_BAD_RECIPTYPE;
    out.push_back({chosen[i].ulRecipClass, Text(chosen[i].lpszName), Text(chosen[i].lpszAddress)});
  }
  return SUCCESS_SUCCESS;
}

// The send dialog; on success the message's recipients are the ones the user settled on.
MAPI_ULONG ShowSendDialog(const MapiMessage& shown, StoredMessage& message) {
  const std::optional<TesserMapiDialogHooks> hooks = Hooks();
  if (!hooks || !hooks->SendMail) return MAPI_USER_ABORT;
  MAPI_ULONG count = 0;
  const MapiRecipDesc* chosen = nullptr;
  if (hooks->SendMail(hooks->context, &shown, &count, &chosen) != SUCCESS_SUCCESS) return MAPI_USER_ABORT;
  // The array belongs to the hook, so its entries are copied before anything else happens.
  return ChosenRecipients(count, chosen, message.recipients);
}

}  // namespace
}  // namespace tesser::mapi32

using namespace tesser::mapi32;

MAPI32_EXPORT MAPI_ULONG MAPILogon(MAPI_ULONG_PTR, char* lpszProfileName, char* lpszPassword,
                                   MAPI_FLAGS flFlags, MAPI_ULONG, LPLHANDLE lplhSession) {
  return Guarded([&]() -> MAPI_ULONG {
    if (!lplhSession) return MAPI_E_FAILURE;
    Session session;
    // SUCCESS_SUCCESS is 0, so this form returns a failure at once and lets success fall through.
    // The exports below use it too.
    if (const MAPI_ULONG code = Logon(lpszProfileName, lpszPassword, flFlags, session)) return code;
    // Locked after Logon has returned, so a logon dialog left open does not hold up calls on other
    // threads.
    std::lock_guard lock(g_sessions_mutex);
    const LHANDLE handle = g_next_session++;
    g_sessions.emplace(handle, std::move(session));
    *lplhSession = handle;
    return SUCCESS_SUCCESS;
  });
}

MAPI32_EXPORT MAPI_ULONG MAPILogoff(LHANDLE lhSession, MAPI_ULONG_PTR, MAPI_FLAGS, MAPI_ULONG) {
  return Guarded([&]() -> MAPI_ULONG {
    std::lock_guard lock(g_sessions_mutex);
    // Erase tells how many entries it removed, so an unknown handle, handle 0 and a second logoff
    // of the same handle are refused.
    return g_sessions.erase(lhSession) == 1 ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
  });
}

MAPI32_EXPORT MAPI_ULONG MAPISendMail(LHANDLE lhSession, MAPI_ULONG_PTR, lpMapiMessage lpMessage,
                                      MAPI_FLAGS flFlags, MAPI_ULONG) {
  return Guarded([&]() -> MAPI_ULONG {
    if (!lpMessage) return MAPI_E_INVALID_MESSAGE;
    Session session;
    if (const MAPI_ULONG code = UseSession(lhSession, flFlags, session)) return code;
    const MapiStore store(session.root);
    StoredMessage message = FromCaller(*lpMessage);
    if ((flFlags & MAPI_DIALOG) != 0)
      if (const MAPI_ULONG code = ShowSendDialog(*lpMessage, message)) return code;
    // Comes after the dialog, so that names the user chose without an address are looked up too.
    if (const MAPI_ULONG code = CompleteAddresses(store, message)) return code;
    // Tested this late because a message may arrive without recipients and get them in the dialog.
    if (message.recipients.empty()) return MAPI_E_INVALID_RECIPS;
    store.Post(message, session.profile);
    return SUCCESS_SUCCESS;
  });
}

MAPI32_EXPORT MAPI_ULONG MAPISaveMail(LHANDLE lhSession, MAPI_ULONG_PTR, lpMapiMessage lpMessage,
                                      MAPI_FLAGS flFlags, MAPI_ULONG, char* lpszMessageID) {
  return Guarded([&]() -> MAPI_ULONG {
    if (!lpMessage) return MAPI_E_INVALID_MESSAGE;
    Session session;
    if (const MAPI_ULONG code = UseSession(lhSession, flFlags, session)) return code;
    const MapiStore store(session.root);
    // A null or empty id files a new message. Any other id must name a saved message, which is
    // replaced and keeps its id.
    const std::string id = store.Save(FromCaller(*lpMessage), Text(lpszMessageID));
    // Ids are short decimal numbers, well inside the caller's MAPI_MESSAGE_ID_SIZE bytes.
    if (lpszMessageID) std::memcpy(lpszMessageID, id.c_str(), id.size() + 1);
    return SUCCESS_SUCCESS;
  });
}

MAPI32_EXPORT MAPI_ULONG MAPIFindNext(LHANDLE lhSession, MAPI_ULONG_PTR, char*, char* lpszSeedMessageID,
                                      MAPI_FLAGS flFlags, MAPI_ULONG, char* lpszMessageID) {
  return Guarded([&]() -> MAPI_ULONG {
    if (!lpszMessageID) return MAPI_E_FAILURE;
    Session session;
    if (const MAPI_ULONG code = UseSession(lhSession, flFlags, session)) return code;
    // An empty seed starts at the lowest id. Passing each returned id back as the next seed walks
    // the saved messages in numeric order.
    const auto next =
        MapiStore(session.root).NextMessageId(Text(lpszSeedMessageID), (flFlags & MAPI_UNREAD_ONLY) != 0);
    if (!next) return MAPI_E_NO_MESSAGES;
    std::memcpy(lpszMessageID, next->c_str(), next->size() + 1);
    return SUCCESS_SUCCESS;
  });
}

MAPI32_EXPORT MAPI_ULONG MAPIReadMail(LHANDLE lhSession, MAPI_ULONG_PTR, char* lpszMessageID,
                                      MAPI_FLAGS flFlags, MAPI_ULONG, lpMapiMessage* lppMessage) {
  return Guarded([&]() -> MAPI_ULONG {
    if (!lppMessage) return MAPI_E_FAILURE;
    Session session;
    if (const MAPI_ULONG code = UseSession(lhSession, flFlags, session)) return code;
    // MAPI_PEEK alone keeps the unread mark; reading just the envelope clears it as well.
    StoredMessage message = MapiStore(session.root).Read(Text(lpszMessageID), (flFlags & MAPI_PEEK) != 0);
    // The cuts are made on the copy in memory, and the stored message keeps its text and files.
    // NewMessage turns an emptied text or list into a null pointer.
    if ((flFlags & MAPI_ENVELOPE_ONLY) != 0) message.noteText.clear();
    if ((flFlags & (MAPI_ENVELOPE_ONLY | MAPI_SUPPRESS_ATTACH)) != 0) message.files.clear();
    *lppMessage = NewMessage(message);
    return SUCCESS_SUCCESS;
  });
}

MAPI32_EXPORT MAPI_ULONG MAPIDeleteMail(LHANDLE lhSession, MAPI_ULONG_PTR, char* lpszMessageID,
                                        MAPI_FLAGS flFlags, MAPI_ULONG) {
  return Guarded([&]() -> MAPI_ULONG {
    Session session;
    if (const MAPI_ULONG code = UseSession(lhSession, flFlags, session)) return code;
    MapiStore(session.root).Delete(Text(lpszMessageID));
    return SUCCESS_SUCCESS;
  });
}

MAPI32_EXPORT MAPI_ULONG MAPIFreeBuffer(void* pv) {
  return Guarded([&] { return FreeBuffer(pv); });
}

MAPI32_EXPORT MAPI_ULONG MAPIResolveName(LHANDLE lhSession, MAPI_ULONG_PTR, char* lpszName,
                                         MAPI_FLAGS flFlags, MAPI_ULONG, lpMapiRecipDesc* lppRecip) {
  return Guarded([&]() -> MAPI_ULONG {
    if (!lppRecip) return MAPI_E_FAILURE;
    Session session;
    if (const MAPI_ULONG code = UseSession(lhSession, flFlags, session)) return code;
    Resolution found = MapiStore(session.root).Resolve(Text(lpszName));
    if (found.code != SUCCESS_SUCCESS) {
      if ((flFlags & MAPI_DIALOG) == 0) return found.code;
      const std::optional<TesserMapiDialogHooks> hooks = Hooks();
      if (!hooks || !hooks->ResolveName) return MAPI_USER_ABORT;
      std::vector<MapiRecipDesc> offered(found.candidates.size());
      for (std::size_t i = 0; i < offered.size(); ++i) {
        offered[i].ulRecipClass = MAPI_TO;
        // The entries borrow the candidates' strings, so found.candidates must not change until
        // the hook has returned.
        offered[i].lpszName = found.candidates[i].name.data();
        offered[i].lpszAddress = found.candidates[i].address.data();
      }
      MAPI_ULONG chosen = 0;
      if (hooks->ResolveName(hooks->context, Text(lpszName).c_str(), static_cast<MAPI_ULONG>(offered.size()),
                             offered.data(), &chosen) != SUCCESS_SUCCESS)
        return MAPI_USER_ABORT;
      // An index left at 0 picks the first candidate. If none were offered, 0 is already out of
      // range and the call fails.
      if (chosen >= found.candidates.size()) return MAPI_E_FAILURE;
      found.entry = found.candidates[chosen];
    }
    *lppRecip = NewRecipientArray({{MAPI_TO, found.entry.name, found.entry.address}});
    return SUCCESS_SUCCESS;
  });
}

MAPI32_EXPORT MAPI_ULONG MAPIAddress(LHANDLE lhSession, MAPI_ULONG_PTR, char* lpszCaption,
                                     MAPI_ULONG nEditFields, char* lpszLabels, MAPI_ULONG nRecips,
                                     lpMapiRecipDesc lpRecips, MAPI_FLAGS flFlags, MAPI_ULONG,
                                     MAPI_ULONG* lpnNewRecips, lpMapiRecipDesc* lppNewRecips) {
  return Guarded([&]() -> MAPI_ULONG {
    if (!lpnNewRecips || !lppNewRecips || (nRecips > 0 && !lpRecips)) return MAPI_E_FAILURE;
    if (nEditFields > 4) return MAPI_E_INVALID_EDITFIELDS;
    Session session;
    if (const MAPI_ULONG code = UseSession(lhSession, flFlags, session)) return code;
    const std::optional<TesserMapiDialogHooks> hooks = Hooks();
    if (!hooks || !hooks->Address) return MAPI_USER_ABORT;
    std::vector<AddressEntry> book = MapiStore(session.root).AddressBook();
    std::vector<MapiRecipDesc> entries(book.size());
    for (std::size_t i = 0; i < book.size(); ++i) {
      entries[i].ulRecipClass = MAPI_TO;
      entries[i].lpszName = book[i].name.data();
      entries[i].lpszAddress = book[i].address.data();
    }
    MAPI_ULONG count = 0;
    const MapiRecipDesc* chosen = nullptr;
    // The temporary caption and label texts live until the hook returns; a hook that needs them
    // longer must copy them.
    if (hooks->Address(hooks->context, Text(lpszCaption).c_str(), nEditFields, Text(lpszLabels).c_str(),
                       static_cast<MAPI_ULONG>(entries.size()), entries.data(), nRecips, lpRecips, &count,
                       &chosen) != SUCCESS_SUCCESS)
      return MAPI_USER_ABORT;
    std::vector<StoredRecipient> picked;
    if (const MAPI_ULONG code = ChosenRecipients(count, chosen, picked)) return code;
    std::vector<RecipientData> result;
    // Either every chosen entry was copied or the call has already failed, so count is also the
    // size of this list. For 0 the caller gets a null array.
    for (const StoredRecipient& r : picked) result.push_back({r.recipClass, r.name, r.address});
    *lppNewRecips = NewRecipientArray(result);
    *lpnNewRecips = count;
    return SUCCESS_SUCCESS;
  });
}

MAPI32_EXPORT MAPI_ULONG TesserMapiSetDialogHooks(const TesserMapiDialogHooks* hooks) {
  return Guarded([&]() -> MAPI_ULONG {
    std::lock_guard lock(g_hooks_mutex);
    // The structure is copied, so the caller's own may go after the call, but what its context
    // points to must outlive the registration. Null removes this thread's entry, and succeeds even
    // if there was none.
    if (hooks)
      g_hooks[std::this_thread::get_id()] = *hooks;
    else
      g_hooks.erase(std::this_thread::get_id());
    return SUCCESS_SUCCESS;
  });
}
