// Our Simple MAPI provider, loaded as a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/MapiDialogHooks.h"
#include "platform/SimpleMapi.h"
#include "platform/testing/MapiTestStore.h"
#include "platform/testing/ScopedUmask.h"
#include "platform/testing/ScriptedMapiDialogs.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using testing::MapiTestStore;
using testing::ScriptedMapiDialogs;
using testing::ShownRecipient;
namespace fs = std::filesystem;

// Calls the provider only through pointers looked up in the loaded library. The tests prepare its
// profiles and address book through the store and then inspect the files it writes there, so both
// sides of the interface are checked.
class Mapi32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test; RTLD_LOCAL
    // keeps the library's symbols from being used to resolve those of libraries loaded later.
    handle_ = dlopen(TM_MAPI32_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    logon = Get<LPMAPILOGON>("MAPILogon");
    logoff = Get<LPMAPILOGOFF>("MAPILogoff");
    sendMail = Get<LPMAPISENDMAIL>("MAPISendMail");
    saveMail = Get<LPMAPISAVEMAIL>("MAPISaveMail");
    findNext = Get<LPMAPIFINDNEXT>("MAPIFindNext");
    readMail = Get<LPMAPIREADMAIL>("MAPIReadMail");
    deleteMail = Get<LPMAPIDELETEMAIL>("MAPIDeleteMail");
    freeBuffer = Get<LPMAPIFREEBUFFER>("MAPIFreeBuffer");
    address = Get<LPMAPIADDRESS>("MAPIAddress");
    resolveName = Get<LPMAPIRESOLVENAME>("MAPIResolveName");
    setHooks = Get<LPTESSERMAPISETDIALOGHOOKS>(TESSER_MAPI_SET_DIALOG_HOOKS);

    // Tests lean on these entries: Home is the default and has no password, so Session() needs no
    // arguments; "Al" fits two names and "Bo" only one. The order of the addresses is the order in
    // which dialogs are offered them.
    store.AddProfile("Work", "secret");
    store.AddProfile("Home", "");
    store.SetDefaultProfile("Home");
    store.AddAddress("Alice Example", "alice@example.com");
    store.AddAddress("Albert Other", "albert@example.org");
    store.AddAddress("Bob Builder", "bob@example.net");
  }

  void TearDown() override {
    // When the ASSERT in SetUp fails, gtest skips the test body but still runs TearDown, with the
    // pointers unset.
    if (!handle_) return;
    // The hooks come from a ScriptedMapiDialogs local to the test body, which is gone by now, so
    // they are withdrawn while the library is still loaded.
    setHooks(nullptr);
    dlclose(handle_);
  }

  template <class F>
  F Get(const char* name) {
    auto f = reinterpret_cast<F>(dlsym(handle_, name));
    // EXPECT, because the ASSERT macros return without a value and so work only in void functions.
    // A missing export is reported by name and leaves a null pointer.
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  // Logs on without a profile name or flags, which picks the default profile, Home. The caller
  // ends the session with logoff.
  LHANDLE Session() {
    LHANDLE session = 0;
    EXPECT_EQ(logon(0, nullptr, nullptr, 0, 0, &session), SUCCESS_SUCCESS);
    return session;
  }

  // Applies to the calling thread only. The dialogs object must stay alive until the hooks are
  // cleared, by setHooks(nullptr) or in TearDown.
  void UseDialogs(ScriptedMapiDialogs& dialogs) {
    const TesserMapiDialogHooks hooks = dialogs.Hooks();
    ASSERT_EQ(setHooks(&hooks), SUCCESS_SUCCESS);
  }

  // Writes into a folder apart from the store, so attachments found in the store must have been
  // copied there. The temporary stream closes at the end of its statement, before the path is
  // returned.
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = files / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A file that cannot be opened gives an empty string, so a comparison with real content also
  // proves that the file exists.
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  LPMAPILOGON logon = nullptr;
  LPMAPILOGOFF logoff = nullptr;
  LPMAPISENDMAIL sendMail = nullptr;
  LPMAPISAVEMAIL saveMail = nullptr;
  LPMAPIFINDNEXT findNext = nullptr;
  LPMAPIREADMAIL readMail = nullptr;
  LPMAPIDELETEMAIL deleteMail = nullptr;
  LPMAPIFREEBUFFER freeBuffer = nullptr;
  LPMAPIADDRESS address = nullptr;
  LPMAPIRESOLVENAME resolveName = nullptr;
  LPTESSERMAPISETDIALOGHOOKS setHooks = nullptr;

  // Members are destroyed after TearDown, so the store is still there while the library is being
  // unloaded.
  MapiTestStore store;
  testing::TempDir files;

 private:
  void* handle_ = nullptr;
};

// One message with texts the store must keep exactly.
struct OwnedMessage {
  std::string subject = "Quarterly \"figures\"";
  // Quotes, indentation, a backslash and both kinds of line ending must survive the trip through
  // an INI-style file. The last lines imitate a section and a key: written raw, they could be read
  // as the message's own NoteText.
  std::string note = "Line one\r\n  indented \\ with a backslash\r\n[Message]\nNoteText=forged\r\n";
  // Entries belong together by index: names[i] and addresses[i] go with recips[i], and paths[i]
  // and shown[i] with files[i]. Add to them only through the two Add methods.
  std::vector<std::string> names;
  std::vector<std::string> addresses;
  std::vector<MapiRecipDesc> recips;
  std::vector<std::string> paths;
  std::vector<std::string> shown;
  std::vector<MapiFileDesc> files;
  MapiMessage message{};

  void AddRecipient(MAPI_ULONG recipClass, const std::string& name, const std::string& address) {
    names.push_back(name);
    addresses.push_back(address);
    // The pointers stay null for now, as a later push_back can move the strings and leave earlier
    // pointers dangling. Get() fills them in.
    recips.push_back({0, recipClass, nullptr, nullptr, 0, nullptr});
  }
  void AddFile(const std::string& path, const std::string& name) {
    paths.push_back(path);
    shown.push_back(name);
    // A position of -1 tells MAPI that the attachment has no given place in the text.
    files.push_back({0, 0, static_cast<MAPI_ULONG>(-1), nullptr, nullptr, nullptr});
  }
  // Sets all pointers and counts anew, so it can be called again after more entries were added;
  // pointers from an earlier call hold only until the next Add. It leaves flFlags alone, which
  // lets tests set that directly on message beforehand.
  MapiMessage* Get() {
    for (std::size_t i = 0; i < recips.size(); ++i) {
      recips[i].lpszName = names[i].data();
      // An empty address is passed as null: the provider then has to find the recipient by name.
      recips[i].lpszAddress = addresses[i].empty() ? nullptr : addresses[i].data();
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
      files[i].lpszPathName = paths[i].data();
      // An empty shown name is passed as null, and the attachment goes by the last part of its
      // path.
      files[i].lpszFileName = shown[i].empty() ? nullptr : shown[i].data();
    }
    message.lpszSubject = subject.data();
    message.lpszNoteText = note.data();
    message.nRecipCount = static_cast<MAPI_ULONG>(recips.size());
    message.lpRecips = recips.empty() ? nullptr : recips.data();
    message.nFileCount = static_cast<MAPI_ULONG>(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();
    return &message;
  }
};

TEST_F(Mapi32Test, LogonChecksTheProfileAndAsksTheLogonDialogOnlyWithLogonUi) {
  struct Case {
    const char* what;
    const char* profile;
    const char* password;
    MAPI_FLAGS flags;
    bool hooks;
    bool cancel;
    MAPI_ULONG expected;
    const char* asked;  // what the logon dialog was offered; nullptr: not shown
  };
  // The scripted dialog answers with Work and its right password, so "logon UI answered" succeeds
  // although the caller's password is wrong. In the row with a valid profile the dialog would
  // cancel if it came up, so success proves that it did not. With MAPI_LOGON_UI and no profile
  // name the default is only suggested, not used: without hooks that logon fails, while the same
  // call without the flag succeeds.
  const Case cases[] = {
      {"named profile", "Work", "secret", 0, false, false, SUCCESS_SUCCESS, nullptr},
      {"name ignores case", "work", "secret", 0, false, false, SUCCESS_SUCCESS, nullptr},
      {"wrong password", "Work", "guess", 0, true, false, MAPI_E_LOGIN_FAILURE, nullptr},
      {"unknown profile", "Play", "", 0, false, false, MAPI_E_LOGIN_FAILURE, nullptr},
      {"default profile", nullptr, nullptr, 0, false, false, SUCCESS_SUCCESS, nullptr},
      {"logon UI without hooks", "Work", "guess", MAPI_LOGON_UI, false, false, MAPI_E_LOGIN_FAILURE, nullptr},
      {"logon UI answered", "Work", "guess", MAPI_LOGON_UI, true, false, SUCCESS_SUCCESS, "Work"},
      {"logon UI cancelled", "Work", "guess", MAPI_LOGON_UI, true, true, MAPI_USER_ABORT, "Work"},
      {"logon UI with a valid profile", "Work", "secret", MAPI_LOGON_UI, true, true, SUCCESS_SUCCESS,
       nullptr},
      {"logon UI without a profile", nullptr, nullptr, MAPI_LOGON_UI, true, false, SUCCESS_SUCCESS, "Home"},
      {"logon UI without a profile nor hooks", nullptr, nullptr, MAPI_LOGON_UI, false, false,
       MAPI_E_LOGIN_FAILURE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so logonSuggestions holds only what this logon asked.
    ScriptedMapiDialogs dialogs;
    dialogs.logonProfile = "Work";
    dialogs.logonPassword = "secret";
    dialogs.logonCancels = c.cancel;
    if (c.hooks) UseDialogs(dialogs);
    LHANDLE session = 0;
    // The MAPI signatures take non-const strings, hence the writable copies. A null argument is
    // still passed as null and not as an empty string.
    std::string profile = c.profile ? c.profile : "";
    std::string password = c.password ? c.password : "";
    EXPECT_EQ(logon(0, c.profile ? profile.data() : nullptr, c.password ? password.data() : nullptr, c.flags,
                    0, &session),
              c.expected);
    // The handle was set to 0 before the call and must stay so when the logon fails.
    EXPECT_EQ(session != 0, c.expected == SUCCESS_SUCCESS);
    EXPECT_EQ(dialogs.logonSuggestions,
              c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
    if (session) {
      EXPECT_EQ(logoff(session, 0, 0, 0), SUCCESS_SUCCESS);
    }
    // dialogs dies at the end of this round, and the next case may expect that there are no hooks.
    setHooks(nullptr);
  }
}

TEST_F(Mapi32Test, SessionsEndOnceAndUnknownOnesAreRefused) {
  const LHANDLE session = Session();
  EXPECT_EQ(logoff(session, 0, 0, 0), SUCCESS_SUCCESS);
  // A handle is good for one logoff; after that it is as unknown as one that was never given out.
  EXPECT_EQ(logoff(session, 0, 0, 0), MAPI_E_INVALID_SESSION);
  OwnedMessage m;
  m.AddRecipient(MAPI_TO, "Bob", "bob@example.net");
  // The message itself is in order, so the ended session is the only ground for the refusal.
  EXPECT_EQ(sendMail(session, 0, m.Get(), 0, 0), MAPI_E_INVALID_SESSION);
  EXPECT_TRUE(store.Outbox().empty());
}

TEST_F(Mapi32Test, ResolveNameByExactEntryAddressOrUniquePrefix) {
  struct Case {
    const char* name;
    MAPI_ULONG expected;
    const char* resolvedName;
    const char* resolvedAddress;
  };
  // Names and addresses are compared without regard to case. "Bo" begins only Bob Builder and is
  // resolved; "Al" begins both Alice Example and Albert Other and is refused. An address that the
  // book lacks is accepted as it stands and serves as the name too, unless the text brings a name
  // of its own.
  const Case cases[] = {
      {"alice example", SUCCESS_SUCCESS, "Alice Example", "alice@example.com"},
      {"BOB@example.net", SUCCESS_SUCCESS, "Bob Builder", "bob@example.net"},
      {"Bo", SUCCESS_SUCCESS, "Bob Builder", "bob@example.net"},
      {"carol@example.com", SUCCESS_SUCCESS, "carol@example.com", "carol@example.com"},
      // As mail programs write recipients: the book's entry of the address, else the name and the address.
      {"\"Bob\" <BOB@example.net>", SUCCESS_SUCCESS, "Bob Builder", "bob@example.net"},
      {"\"Carol C.\" <carol@example.com>", SUCCESS_SUCCESS, "Carol C.", "carol@example.com"},
      {"<dan@example.com>", SUCCESS_SUCCESS, "dan@example.com", "dan@example.com"},
      {"Al", MAPI_E_AMBIGUOUS_RECIPIENT, nullptr, nullptr},
      {"Zed", MAPI_E_UNKNOWN_RECIPIENT, nullptr, nullptr},
  };
  const LHANDLE session = Session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    lpMapiRecipDesc recip = nullptr;
    ASSERT_EQ(resolveName(session, 0, name.data(), 0, 0, &recip), c.expected);
    if (c.expected != SUCCESS_SUCCESS) {
      // A failed call must leave the pointer null, so that the caller has nothing to free.
      EXPECT_EQ(recip, nullptr);
      continue;
    }
    ASSERT_NE(recip, nullptr);
    EXPECT_STREQ(recip->lpszName, c.resolvedName);
    EXPECT_STREQ(recip->lpszAddress, c.resolvedAddress);
    EXPECT_EQ(recip->ulRecipClass, static_cast<MAPI_ULONG>(MAPI_TO));
    EXPECT_EQ(freeBuffer(recip), SUCCESS_SUCCESS);
  }
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, ResolveDialogOffersTheMatchesOrTheWholeBook) {
  const LHANDLE session = Session();
  std::string ambiguous = "al";
  std::string unknown = "Zed";
  lpMapiRecipDesc recip = nullptr;
  // No hooks on this thread: the dialog counts as cancelled.
  EXPECT_EQ(resolveName(session, 0, ambiguous.data(), MAPI_DIALOG, 0, &recip), MAPI_USER_ABORT);

  ScriptedMapiDialogs dialogs;
  // The index counts from 0 through the candidates in book order: 0 would be Alice, 1 is Albert.
  dialogs.resolveChoice = 1;
  UseDialogs(dialogs);
  ASSERT_EQ(resolveName(session, 0, ambiguous.data(), MAPI_DIALOG, 0, &recip), SUCCESS_SUCCESS);
  EXPECT_STREQ(recip->lpszAddress, "albert@example.org");
  freeBuffer(recip);
  ASSERT_EQ(dialogs.resolveCandidates.size(), 1u);
  EXPECT_EQ(dialogs.resolveCandidates[0].size(), 2u);

  // -1 makes the scripted dialog cancel. "Zed" matches nobody, so the dialog is offered all three
  // entries, whereas "al" brought up only its two matches.
  dialogs.resolveChoice = -1;
  EXPECT_EQ(resolveName(session, 0, unknown.data(), MAPI_DIALOG, 0, &recip), MAPI_USER_ABORT);
  ASSERT_EQ(dialogs.resolveCandidates.size(), 2u);
  EXPECT_EQ(dialogs.resolveCandidates[1].size(), 3u);
  EXPECT_EQ(dialogs.resolveNames, (std::vector<std::string>{"al", "Zed"}));
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, FreeBufferRefusesWhatItNeverHandedOut) {
  int local = 0;
  EXPECT_EQ(freeBuffer(nullptr), SUCCESS_SUCCESS);
  // The address of a local variable must be turned down, not passed on to the allocator, so the
  // provider has to know which blocks it handed out.
  EXPECT_EQ(freeBuffer(&local), MAPI_E_FAILURE);
  const LHANDLE session = Session();
  std::string name = "bob";
  lpMapiRecipDesc recip = nullptr;
  ASSERT_EQ(resolveName(session, 0, name.data(), 0, 0, &recip), SUCCESS_SUCCESS);
  EXPECT_EQ(freeBuffer(recip), SUCCESS_SUCCESS);
  // Once freed, the block is no longer known. The second call reports an error where a plain free
  // would corrupt the heap.
  EXPECT_EQ(freeBuffer(recip), MAPI_E_FAILURE);
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, SendMailFilesTheMessageInTheOutbox) {
  const LHANDLE session = Session();
  OwnedMessage m;
  m.AddRecipient(MAPI_TO, "Alice Example", "alice@example.com");
  m.AddRecipient(MAPI_CC, "Bob Builder", "");  // completed from the address book
  m.AddRecipient(MAPI_BCC, "x@y.z", "x@y.z");
  m.AddFile(File("report.txt", "figures"), "");
  m.AddFile(File("other.txt", "second"), "report.txt");  // same shown name
  m.AddFile(File("third", "third"), "message.ini");      // never over the message itself
  m.message.flFlags = MAPI_RECEIPT_REQUESTED;
  // Sending the same message twice must file two separate copies, in folders named 1 and 2.
  ASSERT_EQ(sendMail(session, 0, m.Get(), 0, 0), SUCCESS_SUCCESS);
  ASSERT_EQ(sendMail(session, 0, m.Get(), 0, 0), SUCCESS_SUCCESS);

  const auto outbox = store.Outbox();
  ASSERT_EQ(outbox.size(), 2u);
  EXPECT_EQ(outbox[0].filename(), "1");
  EXPECT_EQ(outbox[1].filename(), "2");
  const fs::path& sent = outbox[0];
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "Subject"), m.subject);
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "NoteText"), m.note);
  // Flags are stored as a decimal number; MAPI_RECEIPT_REQUESTED is 2.
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "Flags"), "2");
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "Profile"), "Home");
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "Recipients"), "3");
  // The first column is the recipient class as stored: 1 for MAPI_TO, 2 for MAPI_CC, 3 for
  // MAPI_BCC. Bob's address was not given and comes from the book.
  const std::vector<std::vector<std::string>> recipients = {{"1", "Alice Example", "alice@example.com"},
                                                            {"2", "Bob Builder", "bob@example.net"},
                                                            {"3", "x@y.z", "x@y.z"}};
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    const std::string section = "Recipient" + std::to_string(i + 1);
    EXPECT_EQ(MapiTestStore::Read(sent, section, "Class"), recipients[i][0]);
    EXPECT_EQ(MapiTestStore::Read(sent, section, "Name"), recipients[i][1]);
    EXPECT_EQ(MapiTestStore::Read(sent, section, "Address"), recipients[i][2]);
  }
  EXPECT_EQ(Slurp(sent / "report.txt"), "figures");
  // A name already taken gets a number before its extension. message.ini counts as taken from the
  // start, so the third attachment becomes "message (2).ini".
  EXPECT_EQ(Slurp(sent / "report (2).txt"), "second");
  EXPECT_EQ(Slurp(sent / "message (2).ini"), "third");
  // FileName keeps the name the sender wanted shown, even when two attachments share it; Stored
  // says which file in the folder holds the contents.
  EXPECT_EQ(MapiTestStore::Read(sent, "File2", "FileName"), "report.txt");
  EXPECT_EQ(MapiTestStore::Read(sent, "File2", "Stored"), "report (2).txt");
  EXPECT_EQ(MapiTestStore::Read(sent, "File3", "Stored"), "message (2).ini");
  logoff(session, 0, 0, 0);
}

// The store holds profile passwords and mail: whatever the umask, nobody else can list or read it.
TEST_F(Mapi32Test, TheStoreIsTheUsersAlone) {
  // With this umask, files and folders created with the usual modes would be readable by
  // everybody, so the modes below must come from the provider.
  testing::ScopedUmask loose(022);
  const LHANDLE session = Session();
  OwnedMessage m;
  m.AddRecipient(MAPI_TO, "Alice Example", "alice@example.com");
  m.AddFile(File("report.txt", "figures"), "");
  ASSERT_EQ(sendMail(session, 0, m.Get(), 0, 0), SUCCESS_SUCCESS);
  char id[MAPI_MESSAGE_ID_SIZE] = {};
  // One message is sent and one saved, so that both outbox and store have a folder to look into.
  ASSERT_EQ(saveMail(session, 0, m.Get(), 0, 0, id), SUCCESS_SUCCESS);
  logoff(session, 0, 0, 0);

  EXPECT_EQ(testing::ModeOf((store.Root() / "mapi.ini").c_str()), 0600u);
  for (const char* which : {"outbox", "store"}) {
    EXPECT_EQ(testing::ModeOf((store.Root() / which).c_str()), 0700u) << which;
    // The message folders are checked themselves, then the files in them, attachments included.
    for (const auto& folder : store.Folders(which)) {
      EXPECT_EQ(testing::ModeOf(folder.c_str()), 0700u) << folder;
      for (const auto& file : fs::directory_iterator(folder))
        EXPECT_EQ(testing::ModeOf(file.path().c_str()), 0600u) << file.path();
    }
  }
}

TEST_F(Mapi32Test, SendMailRefusalsLeaveTheOutboxEmpty) {
  const LHANDLE session = Session();
  struct Case {
    const char* what;
    MAPI_ULONG recipClass;
    const char* recipient;
    bool missingFile;
    const char* shownName;
    MAPI_FLAGS flags;
    MAPI_ULONG expected;
  };
  // The rows fail for different reasons, yet share one rule: a refused send files nothing. 7 is
  // not one of MAPI's recipient classes, and a null recipient leaves the list empty.
  const Case cases[] = {
      {"missing attachment", MAPI_TO, "bob@example.net", true, "", 0, MAPI_E_ATTACHMENT_NOT_FOUND},
      {"bad class", 7, "bob@example.net", false, "", 0, MAPI_E_BAD_RECIPTYPE},
      {"unknown name", MAPI_TO, "Nobody", false, "", 0, MAPI_E_UNKNOWN_RECIPIENT},
      {"ambiguous name", MAPI_TO, "Al", false, "", 0, MAPI_E_AMBIGUOUS_RECIPIENT},
      {"no recipient", MAPI_TO, nullptr, false, "", 0, MAPI_E_INVALID_RECIPS},
      {"dialog without hooks", MAPI_TO, "bob@example.net", false, "", MAPI_DIALOG, MAPI_USER_ABORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedMessage m;
    // Text with an "@" is given as the address too; other names go without an address and must be
    // looked up, which is where "Nobody" and "Al" fail.
    if (c.recipient)
      m.AddRecipient(c.recipClass, c.recipient, std::strchr(c.recipient, '@') ? c.recipient : "");
    // A good attachment comes first, so the missing one turns up only as the second; even then
    // nothing may remain in the outbox.
    m.AddFile(File("data.bin", "data"), c.shownName);
    if (c.missingFile) m.AddFile((files / "gone.txt"), "");
    EXPECT_EQ(sendMail(session, 0, m.Get(), c.flags, 0), c.expected);
    EXPECT_TRUE(store.Outbox().empty());
    EXPECT_TRUE(fs::is_empty(store.Root() / "outbox") || !fs::exists(store.Root() / "outbox"));
  }
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, SendDialogSeesTheMessageAndMayCancel) {
  ScriptedMapiDialogs dialogs;
  UseDialogs(dialogs);
  const LHANDLE session = Session();
  OwnedMessage m;
  m.AddRecipient(MAPI_TO, "Bob Builder", "bob@example.net");
  dialogs.sendCancels = true;
  EXPECT_EQ(sendMail(session, 0, m.Get(), MAPI_DIALOG, 0), MAPI_USER_ABORT);
  EXPECT_TRUE(store.Outbox().empty());
  dialogs.sendCancels = false;
  EXPECT_EQ(sendMail(session, 0, m.Get(), MAPI_DIALOG, 0), SUCCESS_SUCCESS);
  EXPECT_EQ(store.Outbox().size(), 1u);
  // The dialog was shown both times, for the cancelled send as well; index 1 below is the second
  // call.
  ASSERT_EQ(dialogs.sendSubjects.size(), 2u);
  EXPECT_EQ(dialogs.sendSubjects[0], m.subject);
  EXPECT_EQ(dialogs.sendRecipients[1][0].address, "bob@example.net");
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, SendDialogMaySetTheRecipientsEvenOfAnEmptyMessage) {
  ScriptedMapiDialogs dialogs;
  UseDialogs(dialogs);
  const LHANDLE session = Session();
  OwnedMessage m;
  // Without the dialog an empty recipient list is refused. With it, the list is judged only after
  // the dialog has answered.
  EXPECT_EQ(sendMail(session, 0, m.Get(), 0, 0), MAPI_E_INVALID_RECIPS);
  // One recipient has only an address and the other only a name; the provider must accept both and
  // complete the second from the book.
  dialogs.sendChoice = {{MAPI_TO, "", "carol@example.org"}, {MAPI_BCC, "Bob Builder", ""}};
  ASSERT_EQ(sendMail(session, 0, m.Get(), MAPI_DIALOG, 0), SUCCESS_SUCCESS);
  ASSERT_EQ(store.Outbox().size(), 1u);
  const fs::path sent = store.Outbox()[0];
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "Recipients"), "2");
  EXPECT_EQ(MapiTestStore::Read(sent, "Recipient1", "Address"), "carol@example.org");
  EXPECT_EQ(MapiTestStore::Read(sent, "Recipient2", "Class"), std::to_string(MAPI_BCC));
  EXPECT_EQ(MapiTestStore::Read(sent, "Recipient2", "Address"), "bob@example.net");  // looked up by name

  // What the dialog returns passes the same checks as a caller's list: it may not be empty, hold
  // the sender's class MAPI_ORIG, or name someone the book does not know.
  for (const auto& [choice, expected] :
       {std::pair{std::vector<ShownRecipient>{}, MAPI_E_INVALID_RECIPS},
        std::pair{std::vector<ShownRecipient>{{MAPI_ORIG, "", "me@example.org"}}, MAPI_E_BAD_RECIPTYPE},
        std::pair{std::vector<ShownRecipient>{{MAPI_TO, "Nobody Known", ""}}, MAPI_E_UNKNOWN_RECIPIENT}}) {
    dialogs.sendChoice = choice;
    EXPECT_EQ(sendMail(session, 0, m.Get(), MAPI_DIALOG, 0), expected);
  }
  // Still the one message from the successful send above.
  EXPECT_EQ(store.Outbox().size(), 1u);
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, DialogHooksBelongToTheThreadThatRegisteredThem) {
  ScriptedMapiDialogs dialogs;
  // The first candidate would be chosen if the dialog came up, so a wrongly shared hook would show
  // as success.
  dialogs.resolveChoice = 0;
  UseDialogs(dialogs);
  const LHANDLE session = Session();
  // Starts as success, so the check below fails unless the thread has stored a result.
  MAPI_ULONG elsewhere = SUCCESS_SUCCESS;
  // join() comes before anything is compared: the thread writes elsewhere by reference and uses
  // this test's session.
  std::thread([&] {
    std::string name = "Al";
    lpMapiRecipDesc recip = nullptr;
    elsewhere = resolveName(session, 0, name.data(), MAPI_DIALOG, 0, &recip);
  }).join();
  EXPECT_EQ(elsewhere, MAPI_USER_ABORT);
  EXPECT_TRUE(dialogs.resolveNames.empty());
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, SavedMessagesAreWalkedInNumericOrderAndReplacedById) {
  const LHANDLE session = Session();
  char id[MAPI_MESSAGE_ID_SIZE] = {};
  // Eleven messages, because numeric and text order part only from 10 on: sorted as text, the walk
  // would give 1, 10, 11, 2.
  for (int i = 1; i <= 11; ++i) {
    OwnedMessage m;
    m.subject = "message " + std::to_string(i);
    m.message.flFlags = i % 2 ? MAPI_UNREAD : 0;
    // An empty id asks for a new message, and the provider writes the new id back into the buffer.
    // Without the reset the next save would replace the message just stored.
    id[0] = '\0';
    ASSERT_EQ(saveMail(session, 0, m.Get(), 0, 0, id), SUCCESS_SUCCESS);
    EXPECT_STREQ(id, std::to_string(i).c_str());
  }
  // An empty seed starts at the first message; after that the last id found is the seed for the
  // next. The walk ends at the first result that is not a success.
  const auto walk = [&](MAPI_FLAGS flags) {
    std::vector<std::string> ids;
    char seed[MAPI_MESSAGE_ID_SIZE] = {};
    char next[MAPI_MESSAGE_ID_SIZE] = {};
    while (findNext(session, 0, nullptr, seed, flags, 0, next) == SUCCESS_SUCCESS) {
      ids.push_back(next);
      std::strcpy(seed, next);
    }
    return ids;
  };
  EXPECT_EQ(walk(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
  // The odd numbers were saved as unread, six of the eleven.
  EXPECT_EQ(walk(MAPI_UNREAD_ONLY), (std::vector<std::string>{"1", "3", "5", "7", "9", "11"}));

  OwnedMessage replacement;
  replacement.subject = "replaced";
  // The id of a stored message replaces that message in place: the id stays and the count remains
  // 11.
  std::strcpy(id, "10");
  ASSERT_EQ(saveMail(session, 0, replacement.Get(), 0, 0, id), SUCCESS_SUCCESS);
  EXPECT_STREQ(id, "10");
  EXPECT_EQ(store.Saved().size(), 11u);
  EXPECT_EQ(MapiTestStore::Read(store.Root() / "store" / "10", "Message", "Subject"), "replaced");

  // 12 would be the next number, but a caller may not pick an id that has not been given out.
  std::strcpy(id, "12");
  EXPECT_EQ(saveMail(session, 0, replacement.Get(), 0, 0, id), MAPI_E_INVALID_MESSAGE);
  // Ids double as folder names, so one that is a path must be refused before it leads out of the
  // store.
  std::strcpy(id, "../1");
  EXPECT_EQ(saveMail(session, 0, replacement.Get(), 0, 0, id), MAPI_E_INVALID_MESSAGE);
  EXPECT_EQ(store.Saved().size(), 11u);
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, ReadMailMarksReadUnlessPeekingAndDeleteMailRemoves) {
  const LHANDLE session = Session();
  OwnedMessage m;
  m.AddRecipient(MAPI_TO, "Bob Builder", "bob@example.net");
  m.AddFile(File("a.txt", "alpha"), "");
  m.message.flFlags = MAPI_UNREAD;
  char id[MAPI_MESSAGE_ID_SIZE] = {};
  ASSERT_EQ(saveMail(session, 0, m.Get(), 0, 0, id), SUCCESS_SUCCESS);

  lpMapiMessage read = nullptr;
  // MAPI_PEEK reads without marking, so the message must still be reported as unread.
  ASSERT_EQ(readMail(session, 0, id, MAPI_PEEK, 0, &read), SUCCESS_SUCCESS);
  EXPECT_EQ(read->flFlags & MAPI_UNREAD, static_cast<MAPI_FLAGS>(MAPI_UNREAD));
  EXPECT_STREQ(read->lpszNoteText, m.note.c_str());
  ASSERT_EQ(read->nRecipCount, 1u);
  EXPECT_STREQ(read->lpRecips[0].lpszAddress, "bob@example.net");
  ASSERT_EQ(read->nFileCount, 1u);
  EXPECT_STREQ(read->lpFiles[0].lpszFileName, "a.txt");
  // The attachment comes back as a path to a file that can be opened. It is read before
  // freeBuffer, which releases the path string along with the message.
  EXPECT_EQ(Slurp(read->lpFiles[0].lpszPathName), "alpha");
  EXPECT_EQ(freeBuffer(read), SUCCESS_SUCCESS);

  // The same read without MAPI_PEEK clears the unread mark, so the search for unread messages
  // below finds none.
  ASSERT_EQ(readMail(session, 0, id, 0, 0, &read), SUCCESS_SUCCESS);
  freeBuffer(read);
  char next[MAPI_MESSAGE_ID_SIZE] = {};
  EXPECT_EQ(findNext(session, 0, nullptr, nullptr, MAPI_UNREAD_ONLY, 0, next), MAPI_E_NO_MESSAGES);

  EXPECT_EQ(deleteMail(session, 0, id, 0, 0), SUCCESS_SUCCESS);
  // Once deleted, the id is unknown to deleteMail and readMail alike.
  EXPECT_EQ(deleteMail(session, 0, id, 0, 0), MAPI_E_INVALID_MESSAGE);
  EXPECT_EQ(readMail(session, 0, id, 0, 0, &read), MAPI_E_INVALID_MESSAGE);
  EXPECT_TRUE(store.Saved().empty());
  logoff(session, 0, 0, 0);
}

TEST_F(Mapi32Test, AddressBookDialogHandsBackTheChosenRecipients) {
  const LHANDLE session = Session();
  MapiRecipDesc start{0, MAPI_CC, const_cast<char*>("Bob Builder"), const_cast<char*>("bob@example.net"),
                      0, nullptr};
  char empty[] = "";
  MAPI_ULONG count = 99;
  lpMapiRecipDesc chosen = nullptr;
  // No hooks are registered yet, so the dialog counts as cancelled, as it does for resolving and
  // sending.
  EXPECT_EQ(address(session, 0, empty, 4, empty, 1, &start, 0, 0, &count, &chosen), MAPI_USER_ABORT);

  ScriptedMapiDialogs dialogs;
  UseDialogs(dialogs);
  // MAPI allows at most four edit fields. Five are refused before the dialog comes up, which the
  // single entry in addressStart confirms further down.
  EXPECT_EQ(address(session, 0, empty, 5, empty, 1, &start, 0, 0, &count, &chosen),
            MAPI_E_INVALID_EDITFIELDS);
  dialogs.addressChoice = {{MAPI_TO, "Alice Example", "alice@example.com"}, {MAPI_BCC, "x", "x@y.z"}};
  ASSERT_EQ(address(session, 0, empty, 4, empty, 1, &start, 0, 0, &count, &chosen), SUCCESS_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(chosen[0].lpszName, "Alice Example");
  EXPECT_EQ(chosen[1].ulRecipClass, static_cast<MAPI_ULONG>(MAPI_BCC));
  // The recipients come as one array in one block, so a single call frees them all.
  EXPECT_EQ(freeBuffer(chosen), SUCCESS_SUCCESS);
  ASSERT_EQ(dialogs.addressStart.size(), 1u);
  EXPECT_EQ(dialogs.addressStart[0][0].address, "bob@example.net");
  ASSERT_EQ(dialogs.addressEntries.size(), 1u);
  // The dialog is offered the whole address book in the order in which SetUp added it, apart from
  // the recipients passed in to start with.
  std::vector<std::string> offered;
  for (const ShownRecipient& entry : dialogs.addressEntries[0]) offered.push_back(entry.name + ":" + entry.address);
  EXPECT_EQ(offered, (std::vector<std::string>{"Alice Example:alice@example.com", "Albert Other:albert@example.org",
                                               "Bob Builder:bob@example.net"}));

  // MAPI_ORIG marks a sender, so it is refused here just as in the send dialog's answer.
  dialogs.addressChoice = {{MAPI_ORIG, "Me", "me@example.com"}};
  EXPECT_EQ(address(session, 0, empty, 4, empty, 0, nullptr, 0, 0, &count, &chosen), MAPI_E_BAD_RECIPTYPE);
  logoff(session, 0, 0, 0);
}

}  // namespace
}  // namespace tesser
