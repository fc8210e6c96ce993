// The extension object against the store in memory: its interfaces and count, Install, DoCommand, OnSubmit,
// OnDelivery, the settings it loads and the log it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "outlookext/VellumExt.h"
#include "outlookext/VellumMapi.h"
#include "outlookext/testing/MemoryStore.h"
#include "outlookext/tests/VellumTestSupport.h"
#include "platform/testing/RecordingCommandRunner.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::LogLines;
using testing::TMemoryStore;
using testing::TRecordingWindow;

// Plays the mail client to one extension object and checks what each call returns, where the
// message ends up, which boxes appear and what the log says. Load builds a library from the
// fixture's runner, desktop window and a fixed clock, then creates the extension on it; Submit and
// Deliver put a message in the store and raise the matching event through a callback. Registry and
// install-folder changes have to come before Load, since the settings are read there, while store
// failures and the runner's result can change between calls.
constexpr char kClient[] = "/opt/client/OUTLOOK.EXE";

// GoogleTest constructs a new fixture object for each TEST_F, so the store, the recorded boxes and
// the runner's calls begin empty. Within one test they accumulate, and loops over cases clear what
// they compare.
class VellumExtTest : public ::testing::Test {
 protected:
  // Runs before the test body, so a plain Load finds a client program. Tests that need another
  // path, or none, change the registry and call Load afterwards.
  void SetUp() override { testing::TVellumMachine::SetClientPath(kClient); }

  // The library as the plug-in loads it, and a new extension object on it.
  void Load() {
    // The clock is fixed at 14 December 2026, 08:09:07, which the log prints as 12/14/26 08:09:07;
    // that is what lets a test compare the whole log text.
    library_ = std::make_shared<TVellumLibrary>(
        runner_, desktop_, [] { return EncodeDate(2026, 12, 14) + EncodeTime(8, 9, 7, 0); });
    // Reads the registry as it is at this moment. A change made after this line reaches the
    // library only through another Load, which replaces both library and extension.
    library_->LoadSettings();
    // Create returns an object whose count is already 1, so the pointer takes that reference over.
    // Adding another would leave one that nobody releases.
    extension_ = ComPtr<IExchExt>::Adopt(VellumExt::Create(library_));
    ASSERT_TRUE(extension_);
    // Each of the three pointers holds its own reference to the same object, so it lives until
    // extension_ and these have all let go.
    ASSERT_EQ(extension_.As(commands_), S_OK);
    ASSERT_EQ(extension_.As(events_), S_OK);
    ASSERT_EQ(extension_.As(session_), S_OK);
  }

  // The callback copies store_, but copies of the store share their data through a shared_ptr, so
  // a Fail set later still reaches it. Major version 13 gives the build number 0x000D1F4E.
  ComPtr<testing::TTestCallback> Callback(ULONG major = 13) {
    return testing::MakeCallback(store_, &window_, testing::ClientBuild(major));
  }

  // A message in Outbox with the recipients (type, address), submitted.
  HRESULT Submit(const std::vector<std::pair<std::int32_t, std::string>>& recipients, EntryId& message) {
    // One row for each recipient, in the order given, because the log lists the addresses in the
    // order they are read.
    SRowSet rows;
    for (const auto& [type, address] : recipients)
      rows.push_back(
          {{SPropValue::String(PR_EMAIL_ADDRESS, address), SPropValue::Long(PR_RECIPIENT_TYPE, type)}});
    // The identifier reaches the caller before the event runs, so a test can look up the message
    // whatever OnSubmit returns.
    message =
        store_.AddMessage("Outbox", {SPropValue::String(PR_MESSAGE_CLASS, "IPM.Note")}, std::move(rows));
    const ComPtr<testing::TTestCallback> callback = Callback();
    // Has to come before the event: the extension gets its message only by asking the callback's
    // GetObject.
    callback->SetMessage(message);
    return events_->OnSubmit(callback.Get());
  }

  // The incoming counterpart of Submit: the message starts in Inbox with a body and no recipients,
  // and the event goes through the session interface.
  HRESULT Deliver(const std::string& body, EntryId& message) {
    message = store_.AddMessage(
        "Inbox", {SPropValue::String(PR_MESSAGE_CLASS, "IPM.Note"), SPropValue::String(PR_BODY, body)}, {});
    const ComPtr<testing::TTestCallback> callback = Callback();
    callback->SetMessage(message);
    return session_->OnDelivery(callback.Get());
  }

  // Compares whole lines, so text inside a longer line does not count. The test with line breaks
  // in an address depends on this.
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Members are destroyed in reverse order: the interface pointers and the library go before the
  // store, the windows and the runner they were given, and the machine goes last. Keep that order
  // when adding members.
  testing::TVellumMachine machine_;
  testing::RecordingCommandRunner runner_;
  // Given to the library when it is built, so it receives problems found while loading, before any
  // callback exists.
  TRecordingWindow desktop_;
  // Handed out by the callback's GetWindow, so it receives the boxes raised while an event or
  // command is handled.
  TRecordingWindow window_;
  TMemoryStore store_;
  // Shared with the extension and kept here so that tests can read the state the events leave in
  // it, such as the saved identifiers.
  std::shared_ptr<TVellumLibrary> library_;
  ComPtr<IExchExt> extension_;
  ComPtr<IExchExtCommands> commands_;
  ComPtr<IExchExtMessageEvents> events_;
  ComPtr<IExchExtSessionEvents> session_;
};

// Uses raw pointers instead of the fixture's ComPtr, so that each AddRef and Release is visible
// and can be counted by hand.
TEST_F(VellumExtTest, FiveInterfacesShareOneCountAndTheLastReleaseFreesTheObject) {
  auto library = std::make_shared<TVellumLibrary>();
  IExchExt* extension = VellumExt::Create(library);
  ASSERT_NE(extension, nullptr);
  const Guid iids[] = {IUnknown::Iid,
                       IExchExt::Iid,
                       IExchExtCommands::Iid,
                       IExchExtMessageEvents::Iid,
                       IExchExtSessionEvents::Iid,
                       IExchExtAttachedFileEvents::Iid};
  std::vector<IUnknown*> held;
  for (const Guid& iid : iids) {
    void* pointer = nullptr;
    ASSERT_EQ(extension->QueryInterface(iid, &pointer), S_OK) << iid.Text();
    ASSERT_NE(pointer, nullptr);
    // Every successful query adds a reference, so each stored pointer owes one Release, made
    // further down.
    held.push_back(static_cast<IUnknown*>(pointer));
  }
  // IUnknown and IExchExt are the first pointer; the others are five distinct ones.
  EXPECT_EQ(held[0], static_cast<IUnknown*>(extension));
  EXPECT_EQ(held[1], static_cast<IUnknown*>(extension));
  // One count: 1 after creation, one more for each pointer handed out, whichever interface adds.
  EXPECT_EQ(extension->AddRef(), 1u + std::size(iids) + 1u);
  // With six identifiers queried the count is 1 + 6 = 7; the AddRef above returns 8 and this
  // Release brings it back to 7.
  EXPECT_EQ(extension->Release(), 1u + std::size(iids));

  for (const Guid& other : {IClassFactory::Iid, IMessage::Iid, IExchExtCallback::Iid,
                            MakeGuid("{00020D13-0000-0000-C000-000000000046}")}) {
    // Starts as a value that is not null, so the check below proves that a refused query writes
    // null and does not merely leave the pointer alone.
    void* pointer = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(extension->QueryInterface(other, &pointer), E_NOINTERFACE) << other.Text();
    EXPECT_EQ(pointer, nullptr);
  }
  // With nowhere to store the result the query must fail without adding a reference; otherwise the
  // count below would end at 2 instead of 1.
  EXPECT_EQ(extension->QueryInterface(IExchExt::Iid, nullptr), E_POINTER);

  // Released through different interfaces: the count is the object's, not the pointer's.
  std::uint32_t left = 0;
  // Six releases take the count from 7 to 1, leaving the reference that Create returned.
  for (IUnknown* pointer : held) left = pointer->Release();
  EXPECT_EQ(left, 1u);
  EXPECT_EQ(extension->Release(), 0u);  // freed: the sanitizers see a leak or a double free otherwise
}

TEST_F(VellumExtTest, SlotsWithoutWorkGiveTheirFixedResults) {
  Load();
  const ComPtr<testing::TTestCallback> callback = Callback();
  ComPtr<IExchExtAttachedFileEvents> files;
  ASSERT_EQ(extension_.As(files), S_OK);
  // The 100 and the "x" are markers: the slots get pointers to them and must leave both unchanged,
  // which is checked afterwards.
  std::uint32_t first = 100;
  char text[8] = "x";
  EXPECT_EQ(commands_->InstallCommands(callback.Get(), &window_, nullptr, &first, nullptr, 0, 0), S_FALSE);
  EXPECT_EQ(first, 100u);
  commands_->InitMenu(callback.Get());
  EXPECT_EQ(commands_->Help(callback.Get(), 19), S_FALSE);
  EXPECT_EQ(commands_->QueryHelpText(19, 0, text, sizeof text), S_FALSE);
  EXPECT_EQ(commands_->QueryButtonInfo(0, 0, nullptr, text, sizeof text, 0), S_FALSE);
  // The exception among these slots: it answers S_OK, while the others that return a result answer
  // S_FALSE, leaving the work to the client.
  EXPECT_EQ(commands_->ResetToolbar(0, 0), S_OK);
  // All eleven calls run, left to right, while the list is being built, before the first
  // comparison.
  for (HRESULT result :
       {events_->OnRead(callback.Get()), events_->OnReadComplete(callback.Get(), 0),
        events_->OnWrite(callback.Get()), events_->OnWriteComplete(callback.Get(), 0),
        events_->OnCheckNames(callback.Get()), events_->OnCheckNamesComplete(callback.Get(), 0),
        files->OnReadPattFromSzFile(nullptr, "a", 0), files->OnWritePattToSzFile(nullptr, "a", 0),
        files->QueryDisallowOpenPatt(nullptr), files->OnOpenPatt(nullptr), files->OnOpenSzFile("a", 0)})
    EXPECT_EQ(result, S_FALSE);
  // Returns nothing, as InitMenu does, so the only evidence is what follows: no program started
  // and no box shown.
  events_->OnSubmitComplete(callback.Get(), 0);
  EXPECT_STREQ(text, "x");
  EXPECT_TRUE(runner_.calls.empty());
  EXPECT_TRUE(window_.shown.empty());
}

TEST_F(VellumExtTest, InstallKeepsTheExtensionOnlyForClientBuildThirteen) {
  Load();
  // 0x10D has 13 in its low byte: its build number is 0x010D1F4E. Refusing it shows that the whole
  // upper half is compared, not just one byte.
  for (const auto& [major, expected] :
       std::vector<std::pair<ULONG, HRESULT>>{{13, S_OK}, {12, S_FALSE}, {14, S_FALSE}, {0x10D, S_FALSE}})
    EXPECT_EQ(extension_->Install(Callback(major).Get(), EECONTEXT_SESSION, 0), expected) << major;
  store_.Fail("GetVersion", E_FAIL);
  // A version that cannot be read, or a missing callback, counts as a wrong build: the answer is
  // S_FALSE and not an error code.
  EXPECT_EQ(extension_->Install(Callback(13).Get(), EECONTEXT_SESSION, 0), S_FALSE);
  EXPECT_EQ(extension_->Install(nullptr, EECONTEXT_SESSION, 0), S_FALSE);
}

TEST_F(VellumExtTest, NewMessageCommandsStartTheClientForTheSecureForm) {
  Load();
  const ComPtr<testing::TTestCallback> callback = Callback();
  for (const std::uint32_t command : {19u, 151u}) {
    // Cleared each round so that the comparison below proves exactly one start for each command.
    runner_.calls.clear();
    EXPECT_EQ(commands_->DoCommand(callback.Get(), command), S_OK);
    // One inner list for each program started: the path first, then every argument as a separate
    // string, so no quoting is involved.
    EXPECT_EQ(runner_.calls,
              (std::vector<std::vector<std::string>>{{kClient, "-c", "IPM.Note.SecureMessage"}}));
  }
  const std::vector<std::string> lines = LogLines(machine_.Log());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Secure message initiated"), 2);
  runner_.calls.clear();
  // The direct neighbours of 19 and 151 and both ends of the range, so that a range check in place
  // of the two exact values would be noticed.
  for (const std::uint32_t other : {0u, 18u, 20u, 150u, 152u, 0xFFFFFFFFu})
    EXPECT_EQ(commands_->DoCommand(callback.Get(), other), S_FALSE) << other;
  EXPECT_TRUE(runner_.calls.empty());
  EXPECT_TRUE(window_.shown.empty());
}

TEST_F(VellumExtTest, AFailedStartIsLoggedByItsOutcomeAndShown) {
  Load();
  const ComPtr<testing::TTestCallback> callback = Callback();
  // The runner reports an errno value, which LaunchOutcome turns into a WinExec style number, and
  // the log line follows from that. For example, ENOENT becomes 2 and is logged as a file not
  // found.
  for (const auto& [error, line] : std::vector<std::pair<int, std::string>>{
           {ENOMEM, "ERROR - Not secure message - System out of memory"},
           {EACCES, "ERROR - Not secure message - WinExec EXE file is invalid"},
           {ENOENT, "ERROR - Not secure message - WinExec file not found"}}) {
    runner_.result = error;
    window_.shown.clear();
    // After a failed start the command is handed back to the client with S_FALSE, although the
    // user has also been told.
    EXPECT_EQ(commands_->DoCommand(callback.Get(), 19), S_FALSE);
    EXPECT_EQ(LogLines(machine_.Log()).back(), line);
    EXPECT_EQ(window_.shown,
              std::vector<std::string>{"TesserMail Error: Could not initiate TesserMail secure form"});
  }
  // WinExec reports success by a value above 31, so 32 is the smallest number that means the
  // program started.
  EXPECT_EQ(LaunchOutcome(0), 32);
  EXPECT_EQ(LaunchOutcome(ENOENT), 2);
  EXPECT_EQ(LaunchOutcome(ENOMEM), 0);
  EXPECT_EQ(LaunchOutcome(E2BIG), 11);
  // Without a window of the client nothing is shown, and the log says why.
  store_.Fail("GetWindow", E_FAIL);
  window_.shown.clear();
  // The runner still answers ENOENT from the last round, so this start fails as well and the
  // extension goes on to ask for the window.
  EXPECT_EQ(commands_->DoCommand(callback.Get(), 151), S_FALSE);
  EXPECT_TRUE(window_.shown.empty());
  EXPECT_EQ(LogLines(machine_.Log()).back(), "ERROR - Get Outlook window failed");
}

TEST_F(VellumExtTest, WithoutTheClientsProgramPathNewMessagesAreLeftToTheClient) {
  // With false the key is absent and opening it fails. With true the key exists but lacks its
  // default value, so the open succeeds and the query fails.
  for (const auto& [value, line] : std::vector<std::pair<bool, std::string>>{
           {false, "ERROR - Registry open failed"}, {true, "ERROR - Registry query failed"}}) {
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    // SetUp wrote the path and the second round follows the first, so the key is removed each time
    // before the state is built.
    machine.DeleteKey(kOutlookAppPathKey);
    if (value) {
      machine.OpenKey(kOutlookAppPathKey, true);
      machine.WriteString("Path", "/opt/client");  // the key without its default value
    }
    // Loading adds to an existing log, so without this the second round could find lines of the
    // first.
    fs::remove(machine_.LogPath());
    desktop_.shown.clear();
    Load();
    EXPECT_FALSE(library_->CanLaunch());
    // There is no callback at load time, hence the box goes to the library's own window and not to
    // the client's.
    EXPECT_EQ(desktop_.shown,
              std::vector<std::string>{"TesserMail Error: Could not initiate TesserMail forms"});
    EXPECT_EQ(commands_->DoCommand(Callback().Get(), 19), S_FALSE);
    EXPECT_EQ(commands_->DoCommand(Callback().Get(), 151), S_FALSE);
    EXPECT_TRUE(runner_.calls.empty());
    EXPECT_EQ(desktop_.shown.size(), 1u);  // once, at load
    EXPECT_TRUE(window_.shown.empty());
    const std::vector<std::string> lines = LogLines(machine_.Log());
    EXPECT_TRUE(Holds(lines, line)) << machine_.Log();
    EXPECT_FALSE(Holds(lines, "Outlook DLL initialised successfully"));
  }
}

// One row of the table below: the recipients to submit, the calls that fail meanwhile, and
// everything expected afterwards.
struct SubmitCase {
  const char* name;
  std::vector<std::pair<std::int32_t, std::string>> recipients;
  // Names as TMemoryStore::Fail takes them, with the result each is to give; they are set before
  // the message is submitted.
  std::vector<std::pair<std::string, HRESULT>> failures;
  // S_OK covers a completed move as well as a failure on the way, so only together with folder
  // does it tell the two apart. S_FALSE means that no marker was found.
  HRESULT result;
  std::string folder;
  std::vector<std::string> lines;  // each in the log
  std::vector<std::string> shown;  // on the client's window, in order
};

TEST_F(VellumExtTest, OnSubmitMovesMessagesWithTheMarkerAsBlindCopyToSentItems) {
  const std::string marker = kTesserMarkerAddress;
  const std::string other = "bob@example.test";
  // Shown once the marker was found but the move failed; the next text is for failures before
  // that, while getting the message or reading its recipients.
  const std::string store_failed = "TesserMail Error: Cannot store submitted message to Sent Mail";
  const std::string submit_failed = "TesserMail Error: Cannot submit message";
  // The first seven cases vary only the recipients: the marker counts as blind copy alone, in any
  // letter case and at full length. The other twelve have the marker in place and make calls fail;
  // each ends with S_OK and the message still in Outbox, so a failure is not mistaken for an
  // ordinary message that the client may send itself.
  const std::vector<SubmitCase> cases = {
      {"blind copy",
       {{MAPI_TO, other}, {MAPI_BCC, marker}},
       {},
       S_OK,
       "Sent Items",
       {marker, "TesserMail recipient found", "Got message ENTRYID", "Got message parent ENTRYID",
        "Got SentMail ENTRYID", "Message handled correctly"},
       {}},
      {"blind copy in other case",
       {{MAPI_BCC, "tw.securemessage@TESSERMAIL.INVALID"}},
       {},
       S_OK,
       "Sent Items",
       {"Message handled correctly"},
       {}},
      {"as To", {{MAPI_TO, marker}}, {}, S_FALSE, "Outbox", {"No TesserMail recipient found in message"}, {}},
      {"as Cc",
       {{MAPI_CC, marker}, {MAPI_TO, other}},
       {},
       S_FALSE,
       "Outbox",
       {"No TesserMail recipient found in message"},
       {}},
      {"absent",
       {{MAPI_TO, other}, {MAPI_BCC, other}},
       {},
       S_FALSE,
       "Outbox",
       {other, "No TesserMail recipient found in message"},
       {}},
      {"no recipients", {}, {}, S_FALSE, "Outbox", {"No TesserMail recipient found in message"}, {}},
      {"shorter than the marker",
       {{MAPI_BCC, marker.substr(0, marker.size() - 1)}, {MAPI_BCC, "TW"}},
       {},
       S_FALSE,
       "Outbox",
       {"No TesserMail recipient found in message"},
       {}},
      {"failing move",
       {{MAPI_BCC, marker}},
       {{"CopyMessages", E_FAIL}},
       S_OK,
       "Outbox",
       {"ERROR - MoveToSentMail CopyMessages failed", "ERROR - OnSubmit DraftToSentMail failed"},
       {store_failed}},
      {"declined move",
       {{MAPI_BCC, marker}},
       {{"CopyMessages", MAPI_E_DECLINE_COPY}},
       S_OK,
       "Outbox",
       {"ERROR - MoveToSentMail CopyMessages failed - MAPI_E_DECLINE_COPY",
        "ERROR - OnSubmit DraftToSentMail failed"},
       {store_failed}},
      {"busy table",
       {{MAPI_BCC, marker}},
       {{"QueryRows", MAPI_E_BUSY}},
       S_OK,
       "Outbox",
       {"ERROR - ContainsTesserRecipient Query recipient rows failed", "ERROR - MAPI_E_BUSY",
        "ERROR - OnSubmit ContainsTesserRecipient failed"},
       {submit_failed}},
      {"bad row request",
       {{MAPI_BCC, marker}},
       {{"QueryRows", MAPI_E_INVALID_PARAMETER}},
       S_OK,
       "Outbox",
       {"ERROR - ContainsTesserRecipient Query recipient rows failed", "ERROR - MAPI_E_INVALID_PARAMETER"},
       {submit_failed}},
      {"no recipient table",
       {{MAPI_BCC, marker}},
       {{"GetRecipientTable", E_FAIL}},
       S_OK,
       "Outbox",
       {"ERROR - ContainsTesserRecipient Get recipient table failed"},
       {submit_failed}},
      {"no row count",
       {{MAPI_BCC, marker}},
       {{"GetRowCount", E_FAIL}},
       S_OK,
       "Outbox",
       {"ERROR - ContainsTesserRecipient Get recipient table row count failed"},
       {submit_failed}},
      {"no objects",
       {{MAPI_BCC, marker}},
       {{"GetObject", E_FAIL}},
       S_OK,
       "Outbox",
       {"ERROR - OnSubmit GetObject failed"},
       {submit_failed}},
      {"no Sent Items identifier",
       {{MAPI_BCC, marker}},
       {{"SentMailId", MAPI_E_NOT_FOUND}},
       S_OK,
       "Outbox",
       {"ERROR - MoveToSentMail SentMail ENTRYID not found", "ERROR - OnSubmit DraftToSentMail failed"},
       {store_failed}},
      {"no store properties",
       {{MAPI_BCC, marker}},
       {{"Store.GetProps", E_FAIL}},
       S_OK,
       "Outbox",
       {"ERROR - MoveToSentMail GetProps SentMail ENTRYID failed"},
       {store_failed}},
      {"no message identifiers",
       {{MAPI_BCC, marker}},
       {{"GetProps", E_FAIL}},
       S_OK,
       "Outbox",
       {"ERROR - MoveToSentMail Get message properties ENTRY_ID failed"},
       {store_failed}},
      {"folders not opened",
       {{MAPI_BCC, marker}},
       {{"OpenEntry", MAPI_E_NOT_FOUND}},
       S_OK,
       "Outbox",
       {"ERROR - DraftToSentMail OpenEntry parent folder failed"},
       {store_failed}},
      {"no window",
       {{MAPI_BCC, marker}},
       {{"CopyMessages", E_FAIL}, {"GetWindow", E_FAIL}},
       S_OK,
       "Outbox",
       {"ERROR - OnSubmit DraftToSentMail failed", "ERROR - Get Outlook window failed"},
       {}},
  };
  Load();
  for (const SubmitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Failures last until cleared, so those of the previous case have to go before this one's are
    // set.
    store_.ClearFailures();
    for (const auto& [call, result] : c.failures) store_.Fail(call, result);
    window_.shown.clear();
    fs::remove(machine_.LogPath());
    EntryId message;
    EXPECT_EQ(Submit(c.recipients, message), c.result);
    EXPECT_EQ(store_.FolderOf(message), c.folder);
    EXPECT_EQ(window_.shown, c.shown);
    const std::vector<std::string> lines = LogLines(machine_.Log());
    ASSERT_GE(lines.size(), 2u);
    // The 20 characters are the header's text up to the time, which is left out here.
    EXPECT_EQ(lines[1].substr(0, 20), "Message submitted - ");
    // Checks only that each line is present. Order and completeness are compared in the test of
    // the whole log.
    for (const std::string& line : c.lines) EXPECT_TRUE(Holds(lines, line)) << line << "\n" << machine_.Log();
  }
}

TEST_F(VellumExtTest, IdentifiersKeptAfterAMoveAreCopiesOfTheStoresOwn) {
  Load();
  EntryId message;
  ASSERT_EQ(Submit({{MAPI_BCC, kTesserMarkerAddress}}, message), S_OK);
  // The identifier still names the message after the move, while the saved parent is the folder it
  // came from.
  EXPECT_EQ(library_->saved_message_id, message);
  EXPECT_EQ(library_->saved_parent_id, store_.FolderId("Outbox"));
  EXPECT_EQ(library_->saved_sent_mail_id, store_.FolderId("Sent Items"));
  // A later failure does not leave the last message's identifiers behind for the next one.
  store_.Fail("GetProps", E_FAIL);
  // The first submission filled all the identifiers, so empty ones below can only mean that this
  // one reset them. The result is S_OK in spite of the failure.
  ASSERT_EQ(Submit({{MAPI_BCC, kTesserMarkerAddress}}, message), S_OK);
  EXPECT_TRUE(library_->saved_message_id.empty());
  EXPECT_TRUE(library_->saved_sent_mail_id.empty());
}

TEST_F(VellumExtTest, RecipientRowsWithMissingOrMistypedValuesAreSkipped) {
  Load();
  const std::string marker = kTesserMarkerAddress;
  // Apart from the empty first row, each row has one half right, the marker's address or the blind
  // copy type, while the other half is missing or of the wrong type.
  SRowSet rows = {
      {},  // no values at all
      {{SPropValue::Error(PR_EMAIL_ADDRESS, MAPI_E_NOT_FOUND),
        SPropValue::Long(PR_RECIPIENT_TYPE, MAPI_BCC)}},
      {{SPropValue::String(PR_EMAIL_ADDRESS, marker),
        SPropValue::String(PR_RECIPIENT_TYPE, "3")}},  // wrong type
      {{SPropValue{PR_EMAIL_ADDRESS, std::int32_t{3}}, SPropValue::Long(PR_RECIPIENT_TYPE, MAPI_BCC)}},
      {{SPropValue::String(PR_EMAIL_ADDRESS, marker)}},  // no recipient type
  };
  const EntryId message = store_.AddMessage("Outbox", {}, rows);
  EXPECT_EQ(ContainsTesserRecipient(*library_, store_.Message(message).Get()), S_FALSE);
  // The valid row comes after five unusable ones and lists its type before its address: a bad row
  // must not end the search, and values are found by tag, not by position.
  rows.push_back(
      {{SPropValue::Long(PR_RECIPIENT_TYPE, MAPI_BCC), SPropValue::String(PR_EMAIL_ADDRESS, marker)}});
  const EntryId marked = store_.AddMessage("Outbox", {}, rows);
  EXPECT_EQ(ContainsTesserRecipient(*library_, store_.Message(marked).Get()), S_OK);
}

TEST_F(VellumExtTest, EveryDeliveredMessageGetsTheSecureClass) {
  Load();
  // The class does not depend on the content: plain text and an armored message are treated alike.
  for (const std::string body :
       {"Hello, plain text.\r\n", "-----BEGIN TESSERMAIL MESSAGE-----\r\nFMT2 AAAA\r\n"}) {
    EntryId message;
    // S_FALSE even on success, so the result does not show whether the class was changed; the
    // checks below do.
    EXPECT_EQ(Deliver(body, message), S_FALSE);
    EXPECT_EQ(store_.MessageClass(message), "IPM.Note.SecureMessage");
    // Exactly one save, with the flag that keeps the message open for writing.
    EXPECT_EQ(store_.Saves(message), std::vector<ULONG>{KEEP_OPEN_READWRITE});
    EXPECT_EQ(LogLines(machine_.Log()).back(), "New message retrieved - manipulation successful");
  }
  EXPECT_TRUE(window_.shown.empty());

  // SetProps can succeed and still report a problem with a single property, so "SetProps.problem"
  // must end in the same way as a failed call.
  for (const auto& [call, line] : std::vector<std::pair<std::string, std::string>>{
           {"SetProps", "ERROR - ChangeMessageClass Cannot set properties MESSAGE_CLASS"},
           {"SetProps.problem", "ERROR - ChangeMessageClass Cannot set properties MESSAGE_CLASS"},
           {"SaveChanges", "ERROR - ChangeMessageClass Cannot save message changes"},
           {"GetObject", "ERROR - ChangeMessageClass GetObject failed"}}) {
    SCOPED_TRACE(call);
    store_.ClearFailures();
    store_.Fail(call, MAPI_E_NO_ACCESS);
    window_.shown.clear();
    EntryId message;
    EXPECT_EQ(Deliver("text", message), S_FALSE);
    EXPECT_EQ(store_.MessageClass(message), "IPM.Note");
    const std::vector<std::string> lines = LogLines(machine_.Log());
    // The log keeps growing over the rounds, so only its last two lines are compared: the failing
    // step first, then the event that gave up.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{line, "ERROR - OnDelivery ChangeMessageClass failed"}));
    EXPECT_EQ(window_.shown, std::vector<std::string>{
                                 "TesserMail Error: Cannot initiate TesserMail forms for incoming message"});
  }
}

TEST_F(VellumExtTest, TheLogHoldsEachStepsRecordsAtTheClocksTime) {
  Load();
  EntryId message;
  ASSERT_EQ(commands_->DoCommand(Callback().Get(), 19), S_OK);
  ASSERT_EQ(Submit({{MAPI_TO, "ann@example.test"}, {MAPI_BCC, kTesserMarkerAddress}}, message), S_OK);
  ASSERT_EQ(Deliver("hi", message), S_FALSE);
  // Each record starts with this rule of 44 dashes, followed by a header with the time and then
  // the steps, all ended by CR LF.
  const std::string rule = std::string(44, '-') + "\r\n";
  EXPECT_EQ(machine_.Log(), rule +
                                "Outlook started - 12/14/26 08:09:07\r\n"
                                "Outlook DLL initialised successfully\r\n" +
                                rule +
                                "New message requested - 12/14/26 08:09:07\r\n"
                                "Secure message initiated\r\n" +
                                rule +
                                "Message submitted - 12/14/26 08:09:07\r\n"
                                "ann@example.test\r\n"
                                "TW.SecureMessage@tessermail.invalid\r\n"
                                "TesserMail recipient found\r\n"
                                "Got message ENTRYID\r\n"
                                "Got message parent ENTRYID\r\n"
                                "Got SentMail ENTRYID\r\n"
                                "Message handled correctly\r\n" +
                                rule +
                                "Incoming message - 12/14/26 08:09:07\r\n"
                                "New message retrieved - manipulation successful\r\n");
}

TEST_F(VellumExtTest, AnAddressWithLineBreaksStaysOneLogLine) {
  Load();
  EntryId message;
  ASSERT_EQ(Submit({{MAPI_TO, "a@b\r\nERROR - forged"}}, message), S_FALSE);
  EXPECT_FALSE(Holds(LogLines(machine_.Log()), "ERROR - forged"));
  EXPECT_TRUE(Holds(LogLines(machine_.Log()), "a@b??ERROR - forged"));
}

TEST_F(VellumExtTest, OnlyDebugOneTurnsTheLogOn) {
  for (const auto& [debug, ini_name, on] :
       std::vector<std::tuple<std::string, std::string, bool>>{{"1", "ws.ini", true},
                                                               {"1", "WS.INI", true},
                                                               {"2", "ws.ini", false},
                                                               {"", "ws.ini", false},
                                                               {"0", "ws.ini", false},
                                                               {"yes", "ws.ini", false}}) {
    SCOPED_TRACE(debug + " in " + ini_name);
    // A folder of its own for each round, for example "install-2ws.ini", so a log left by an
    // earlier round cannot satisfy the check below.
    const fs::path folder = machine_.Root() / ("install-" + debug + ini_name);
    machine_.SetInstallFolder(folder, debug, ini_name);
    Load();
    EXPECT_EQ(library_->LoggingOn(), on);
    EntryId message;
    EXPECT_EQ(commands_->DoCommand(Callback().Get(), 19), S_OK);
    // Commands and events have to give their usual results with the log off too.
    EXPECT_EQ(Deliver("x", message), S_FALSE);
    EXPECT_EQ(fs::exists(folder / "TesserOL.LOG"), on);
  }
}

TEST_F(VellumExtTest, WithoutTheInstallFolderTheLogStaysOffAndTheRestWorks) {
  Registry user(RootKey::HKEY_CURRENT_USER);
  // With true the key exists but holds only an unrelated value, so the path is missing; with false
  // the key itself is gone. The two are reported differently.
  for (const auto& [key, problem] :
       std::vector<std::pair<bool, std::string>>{{true, "Could not retrieve TesserMail Exe path"},
                                                 {false, "Could not read TesserMail data from registry"}}) {
    user.DeleteKey(kCurrentVersionKey);
    if (key) {
      user.OpenKey(kCurrentVersionKey, true);
      user.WriteString("Other", "x");
    }
    Load();
    EXPECT_EQ(library_->LoadProblem(), problem);
    EXPECT_FALSE(library_->LoggingOn());
    EXPECT_EQ(commands_->DoCommand(Callback().Get(), 19), S_OK);
  }
  // One start in each round: the client's path lies under another key, so it is unaffected by the
  // missing folder.
  EXPECT_EQ(runner_.calls.size(), 2u);
}

TEST_F(VellumExtTest, LongInstallFolderAndClientPathAreKeptWhole) {
  fs::path folder = machine_.Root();
  while (folder.string().size() < 300) folder /= std::string(40, 'f');
  // Each round adds 41 characters, so the path ends at 300 or more, beyond the 260 of Windows'
  // MAX_PATH, while every single name stays short.
  machine_.SetInstallFolder(folder, "1");
  std::string client = machine_.Root().string();
  while (client.size() < 300) client += "/" + std::string(40, 'c');
  client += "/OUTLOOK.EXE";
  testing::TVellumMachine::SetClientPath(client);
  Load();
  ASSERT_EQ(commands_->DoCommand(Callback().Get(), 19), S_OK);
  ASSERT_EQ(runner_.calls.size(), 1u);
  // The client need not exist, because the runner only records the call; a path cut short would
  // show up here.
  EXPECT_EQ(runner_.calls[0][0], client);
  EXPECT_EQ(library_->LogPath(), (folder / "TesserOL.LOG").string());
  EXPECT_EQ(LogLines(machine_.Log()).back(), "Secure message initiated");
}

}  // namespace
}  // namespace tesser
