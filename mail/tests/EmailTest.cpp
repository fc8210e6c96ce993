// TEmail and the Simple MAPI binding, against our provider and a private store.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mail/Email.h"
#include "mail/MailErrors.h"
#include "mail/MapiLibrary.h"
#include "mail/tests/MapiFixture.h"
#include "platform/Registry.h"
#include "platform/testing/ExpectError.h"

namespace tesser {
namespace {

using testing::ExpectError;
using testing::InstallProvider;
using testing::MapiBoundTest;
using testing::MapiTestStore;
using testing::SetMapiValue;
using testing::TempDir;
using Lines = std::vector<std::string>;

// Fixture for the mail tests. The operation list and ExpectUnavailable are shared by the registry
// tests and the provider tests, so all of them check the same set of calls. A new TEmail operation
// that goes to MAPI needs its own row in that list to be covered.
class EmailTest : public MapiBoundTest {
 protected:
  // Every operation of TEmail that goes to MAPI.
  static std::vector<std::pair<const char*, std::function<void(TEmail&)>>> MapiOperations() {
    // Wrapping each call in a lambda that returns nothing drops the differing results (codes,
    // strings), so one loop can run them all and look only at the exception.
    return {
        {"CheckMapi", [](TEmail& m) { m.CheckMapi(); }},
        {"MapiLogon", [](TEmail& m) { m.MapiLogon(); }},
        {"MapiLogoff", [](TEmail& m) { m.MapiLogoff(); }},
        {"Send", [](TEmail& m) { m.Send(); }},
        {"Save", [](TEmail& m) { m.Save(); }},
        {"ResolveAddress", [](TEmail& m) { m.ResolveAddress("alice"); }},
        {"ResolveDisplayName", [](TEmail& m) { m.ResolveDisplayName("alice"); }},
        {"MapiFindNext", [](TEmail& m) { m.MapiFindNext(); }},
        {"MapiAddressBook", [](TEmail& m) { m.MapiAddressBook(); }},
    };
  }

  // Checks the state left by the last load from three sides: the global answer, the answer of a
  // fresh TEmail, and the error raised by each operation. Call it after LoadMapiLibrary, or after
  // a load that threw.
  static void ExpectUnavailable() {
    EXPECT_FALSE(MapiAvailable());
    TEmail mail;
    EXPECT_FALSE(mail.MAPIavail());
    for (const auto& [name, operation] : MapiOperations()) {
      SCOPED_TRACE(name);
      // The init capture gives the structured binding an ordinary reference name, since a lambda
      // could not capture a binding directly before C++20.
      ExpectError<EMAPIunavailable>([&, &operation = operation] { operation(mail); },
                                    "MAPI services are not available on this system");
    }
  }

  // Recipients are stored in sections numbered from 1, so i = 1 reads "Recipient1"; there is no
  // section for 0.
  static std::string Recipient(const std::filesystem::path& sent, int i, const char* key) {
    return MapiTestStore::Read(sent, "Recipient" + std::to_string(i), key);
  }
};

// Only the text "1", stored as a string, switches MAPI on. The cases run one after another on the
// same registry, each replacing what the one before it left there.
TEST_F(EmailTest, WithoutTheRegistryValueOneEveryOperationRaisesUnavailable) {
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"no value",
       [] {
         Registry reg(RootKey::HKEY_LOCAL_MACHINE);
         reg.OpenKey(kMapiSubsystemKey, false);
         reg.DeleteValue(kMapiValue);
       }},
      {"zero", [] { SetMapiValue("0"); }},
      {"not exactly one", [] { SetMapiValue("1 "); }},
      {"a number, not a text",
       [] {
         // The number is 1 and would pass if it were turned into text; the stored type alone makes
         // this case fail.
         Registry reg(RootKey::HKEY_LOCAL_MACHINE);
         reg.OpenKey(kMapiSubsystemKey, false);
         reg.WriteInteger(kMapiValue, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    // Load again after every change, because the checks below look at the outcome of this load and
    // not at the registry itself.
    LoadMapiLibrary();
    ExpectUnavailable();
  }
}

// A provider that can be loaded but lacks some of the functions raises an error at load time. The
// second check makes sure that the failed load leaves nothing half bound: later operations must
// report MAPI as unavailable.
TEST_F(EmailTest, AProviderWithoutAllTenCallsIsRefusedAndNotUsed) {
  TempDir folder;
  InstallProvider(TM_INCOMPLETE_MAPI32_PATH, folder.Path());
  ExpectError<EMAPIdllerror>([] { LoadMapiLibrary(); }, "GetProcAddress for MAPI DLL function(s) failed");
  ExpectUnavailable();
}

// Unlike an incomplete provider, a missing one is no error. The program path points to an empty
// folder, the load returns quietly, and only the operations raise.
TEST_F(EmailTest, NoProviderToLoadLeavesMapiUnavailableWithoutError) {
  TempDir empty;
  Registry reg(RootKey::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(kCurrentVersionKey, true));
  reg.WriteString("exePath", empty.Path().string());
  LoadMapiLibrary();
  ExpectUnavailable();
}

TEST_F(EmailTest, ShortAttachmentNames) {
  // The rows fit one rule: keep the last twelve characters, then drop leading dots.
  // "averyverylongname.document" has 26 characters and ends in "ame.document"; in the row with
  // many dots the last twelve are eight dots and "defg", which leaves "defg".
  const std::pair<const char*, const char*> cases[] = {
      {"averyverylongname.document", "ame.document"},
      {"report.txt", "report.txt"},
      {"abcdefgh.txt", "abcdefgh.txt"},     // twelve characters stay
      {"abcdefghij.txt", "cdefghij.txt"},   // eight characters before the dot
      {"abcdefgh.docxxx", "defgh.docxxx"},  // a dot at the ninth character: only the last twelve
      {"averylongfilename", "longfilename"},
      {"abc.............defg", "defg"},  // leading dots go
  };
  TEmail mail;
  for (const auto& [name, shown] : cases) EXPECT_EQ(mail.ShortAttachmentName(name), shown) << name;
}

// Follows one message from the properties to the stored files. Five entries go in and three
// recipients come out: the empty one and the unknown one are skipped without failing the send.
TEST_F(EmailTest, SendResolvesRecipientsAndFilesTheMessage) {
  TEmail mail;
  mail.SetRecipient({"alice", "[smtp:box]", ""});
  mail.SetCC({"Bob"});
  mail.SetBcc({"Nobody Known"});  // unknown, and the dialog is cancelled: left out
  mail.SetSubject("Figures");
  mail.SetText("short text");
  mail.SetLongText("The long text\r\nof two lines");
  // Setting the long text empties the short one, so the two never compete; the stored NoteText
  // below is the long one.
  EXPECT_EQ(mail.Text(), "");
  mail.SetAcknowledge(true);
  mail.SetAttachment({File("averyverylongname.document", "doc"), File("report.txt", "rep")});
  ASSERT_EQ(mail.Send(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));

  // Resolved entries show their display names; a bracketed one is kept as written.
  EXPECT_EQ(mail.Recipient(), (Lines{"Alice Example", "[smtp:box]", ""}));
  EXPECT_EQ(mail.CC(), (Lines{"Bob Builder"}));
  // A name that could not be resolved stays in the property as typed, although the message went
  // out without it.
  EXPECT_EQ(mail.Bcc(), (Lines{"Nobody Known"}));

  const auto outbox = store.Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  const auto& sent = outbox[0];
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "Subject"), "Figures");
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "NoteText"), "The long text\r\nof two lines");
  // In Simple MAPI this bit is MAPI_RECEIPT_REQUESTED, here the result of SetAcknowledge(true).
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "Flags"), "2");
  EXPECT_EQ(MapiTestStore::Read(sent, "Message", "Recipients"), "3");
  // Columns are class, name and address, with To entries before CC ones. The bracketed entry loses
  // its brackets and serves as both name and address.
  const std::vector<Lines> expected = {{"1", "Alice Example", "alice@example.com"},
                                       {"1", "smtp:box", "smtp:box"},
                                       {"2", "Bob Builder", "bob@example.net"}};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Recipient(sent, i, "Class"), expected[i - 1][0]);
    EXPECT_EQ(Recipient(sent, i, "Name"), expected[i - 1][1]);
    EXPECT_EQ(Recipient(sent, i, "Address"), expected[i - 1][2]);
  }
  EXPECT_EQ(MapiTestStore::Read(sent, "File1", "FileName"), "ame.document");
  EXPECT_EQ(MapiTestStore::Read(sent, "File2", "FileName"), "report.txt");
  // The shortened name is used for the stored file too, not only for the name shown in the
  // message.
  EXPECT_TRUE(std::filesystem::exists(sent / "ame.document"));
  EXPECT_TRUE(std::filesystem::exists(sent / "report.txt"));
}

// With shortening switched off, the name of 26 characters reaches the store whole.
TEST_F(EmailTest, LongAttachmentNamesStayWithoutTruncAttFN) {
  TEmail mail;
  mail.SetTruncAttFN(false);
  mail.SetRecipient({"bob@example.net"});
  mail.SetAttachment({File("averyverylongname.document", "doc")});
  ASSERT_EQ(mail.Send(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  ASSERT_EQ(store.Outbox().size(), 1u);
  EXPECT_EQ(MapiTestStore::Read(store.Outbox()[0], "File1", "FileName"), "averyverylongname.document");
}

TEST_F(EmailTest, UnknownAndAmbiguousNamesAreRetriedWithTheResolveDialog) {
  UseDialogs();
  TEmail mail;
  // "al" fits more than one entry, so the dialog has to decide, and this choice picks Albert. The
  // -1 further down stands for a cancelled dialog, which gives an empty result from both methods.
  dialogs.resolveChoice = 1;
  EXPECT_EQ(mail.ResolveAddress("al"), "albert@example.org");
  EXPECT_EQ(mail.ResolveDisplayName("Bob"), "Bob Builder");  // unique: no dialog
  dialogs.resolveChoice = -1;
  EXPECT_EQ(mail.ResolveAddress("Zed"), "");
  EXPECT_EQ(mail.ResolveDisplayName("Zed"), "");
  // One dialog for each unresolved call: "Bob" is missing here because a unique match needs no
  // question, and "Zed" comes twice because the address and the display name are resolved
  // separately.
  EXPECT_EQ(dialogs.resolveNames, (Lines{"al", "Zed", "Zed"}));
  // A bracketed name that resolves to a plain display name comes back as given.
  EXPECT_EQ(mail.ResolveAddress("[smtp:box]"), "[smtp:box]");
  EXPECT_EQ(mail.ResolveDisplayName("[smtp:box]"), "[smtp:box]");
}

// SetShowDialog(false) does not hold when no recipient is left after resolving: the send dialog is
// then asked for anyway.
TEST_F(EmailTest, NoResolvableRecipientForcesTheSendDialog) {
  TEmail mail;
  mail.SetRecipient({"Zed"});
  mail.SetShowDialog(false);
  // Without dialogs (an unattended thread) the send fails rather than waiting for a person.
  EXPECT_EQ(mail.Send(), static_cast<MAPI_ULONG>(MAPI_USER_ABORT));
  EXPECT_TRUE(store.Outbox().empty());

  UseDialogs();
  dialogs.sendCancels = true;
  // The result code is the same as without dialogs, so the recorded dialog call below is what
  // shows that the dialog was really asked this time.
  EXPECT_EQ(mail.Send(), static_cast<MAPI_ULONG>(MAPI_USER_ABORT));
  ASSERT_EQ(dialogs.sendRecipients.size(), 1u);
  // The unresolved "Zed" is not handed on; the dialog starts with an empty list.
  EXPECT_TRUE(dialogs.sendRecipients[0].empty());
  EXPECT_TRUE(store.Outbox().empty());
}

// The dialog gets entries that are already resolved, so "alice" arrives with her address.
// Accepting it files the message once, not once for the dialog and once for the send.
TEST_F(EmailTest, ShowDialogAsksTheSendDialogWithTheResolvedRecipients) {
  UseDialogs();
  TEmail mail;
  mail.SetRecipient({"alice"});
  mail.SetShowDialog(true);
  mail.SetSubject("Hello");
  ASSERT_EQ(mail.Send(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  ASSERT_EQ(dialogs.sendRecipients.size(), 1u);
  ASSERT_EQ(dialogs.sendRecipients[0].size(), 1u);
  EXPECT_EQ(dialogs.sendRecipients[0][0].address, "alice@example.com");
  EXPECT_EQ(dialogs.sendSubjects, (Lines{"Hello"}));
  EXPECT_EQ(store.Outbox().size(), 1u);
}

TEST_F(EmailTest, AMissingAttachmentCancelsTheWholeSend) {
  TEmail mail;
  mail.SetRecipient({"alice"});
  // File() puts the first attachment on disk, while the second is only a path. One missing file is
  // enough to stop the message, even though the other could be sent.
  mail.SetAttachment({File("here.txt", "here"), (files / "gone.txt")});
  EXPECT_EQ(mail.Send(), static_cast<MAPI_ULONG>(MAPI_E_ATTACHMENT_NOT_FOUND));
  EXPECT_TRUE(store.Outbox().empty());
  EXPECT_EQ(mail.AttachmentExists(files / "here.txt"), files / "here.txt");
  EXPECT_EQ(mail.AttachmentExists(files / "gone.txt"), "");
}

// Without dialogs a wrong password ends both the plain logon and the send with the same code. Once
// dialogs are allowed, Send asks for a logon and carries on with the profile entered there.
TEST_F(EmailTest, AFailedLogonIsRetriedOnceWithTheLogonDialog) {
  TEmail mail;
  mail.SetProfile("Work");
  mail.SetPassword("wrong");
  mail.SetRecipient({"alice"});
  EXPECT_EQ(mail.MapiLogon(), static_cast<MAPI_ULONG>(MAPI_E_LOGIN_FAILURE));
  EXPECT_EQ(mail.Send(), static_cast<MAPI_ULONG>(MAPI_E_LOGIN_FAILURE));
  EXPECT_TRUE(store.Outbox().empty());

  UseDialogs();
  dialogs.logonProfile = "Work";
  dialogs.logonPassword = "secret";
  ASSERT_EQ(mail.Send(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  // The retry names no profile, so the dialog is offered the default one.
  EXPECT_EQ(dialogs.logonSuggestions, (Lines{"Home"}));
  ASSERT_EQ(store.Outbox().size(), 1u);
  // The message is filed under the profile the dialog returned.
  EXPECT_EQ(MapiTestStore::Read(store.Outbox()[0], "Message", "Profile"), "Work");
}

// Both registry places name a profile, and a third name is set by hand. "Work" has to win over
// "Home" and over "Elsewhere", and the password must be the one that belongs to it.
TEST_F(EmailTest, UseDefProfileTakesTheProfileTheRegistryNames) {
  Registry reg(RootKey::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows Messaging Subsystem\\Profiles", true));
  reg.WriteString("DefaultProfile", "Home");
  ASSERT_TRUE(reg.OpenKey(
      "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles", true));
  reg.WriteString("DefaultProfile", "Work");  // the NT key wins when it exists
  TEmail mail;
  mail.SetUseDefProfile(true);
  mail.SetProfile("Elsewhere");
  mail.SetPassword("secret");
  mail.SetRecipient({"alice"});
  ASSERT_EQ(mail.Send(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  // The profile found in the registry replaces the property itself, so a caller reads back the
  // name that was used.
  EXPECT_EQ(mail.Profile(), "Work");
  EXPECT_EQ(MapiTestStore::Read(store.Outbox()[0], "Message", "Profile"), "Work");
}

// The message id decides between adding and replacing. Two saves without an id give two messages,
// so Save does not take over the id of what it has just stored.
TEST_F(EmailTest, SaveReplacesTheMessageFoundAndAddsOneWithoutAnId) {
  TEmail mail;
  mail.SetSubject("first");
  ASSERT_EQ(mail.Save(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  mail.SetSubject("second");
  ASSERT_EQ(mail.Save(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  ASSERT_EQ(store.Saved().size(), 2u);

  // The id found becomes the current one, so the next Save overwrites message 1 and the count
  // stays at two.
  EXPECT_EQ(mail.MapiFindNext(), "1");
  mail.SetSubject("third");
  ASSERT_EQ(mail.Save(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  const auto saved = store.Saved();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(MapiTestStore::Read(saved[0], "Message", "Subject"), "third");
  EXPECT_EQ(MapiTestStore::Read(saved[1], "Message", "Subject"), "second");

  EXPECT_EQ(mail.MapiFindNext(), "2");
  EXPECT_EQ(mail.MapiFindNext(), "");
  // Running past the last message clears the id. The unread search below therefore starts from the
  // beginning again and would return "1" if saved messages counted as unread.
  EXPECT_EQ(mail.MessageId(), "");
  // Saved messages are read ones.
  mail.SetUnreadOnly(true);
  EXPECT_EQ(mail.MapiFindNext(), "");
}

TEST_F(EmailTest, AddressBookRefillsTheThreeListsByClass) {
  UseDialogs();
  TEmail mail;
  mail.SetRecipient({"alice"});
  mail.SetCC({"Bob"});
  mail.SetBcc({"[smtp:box]"});
  // Cancelling must leave the lists as they were; the second call relies on this, since it starts
  // from the same entries.
  dialogs.addressCancels = true;
  EXPECT_EQ(mail.MapiAddressBook(), static_cast<MAPI_ULONG>(MAPI_USER_ABORT));
  EXPECT_EQ(mail.Bcc(), (Lines{"[smtp:box]"}));

  dialogs.addressCancels = false;
  // The classes are mixed on purpose: the two To entries stand first and last, and must end up in
  // one list in this order.
  dialogs.addressChoice = {{MAPI_TO, "Albert Other", "albert@example.org"},
                           {MAPI_CC, "Alice Example", "alice@example.com"},
                           {MAPI_BCC, "Bob Builder", "bob@example.net"},
                           {MAPI_TO, "x@y.z", "x@y.z"}};
  ASSERT_EQ(mail.MapiAddressBook(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  EXPECT_EQ(mail.Recipient(), (Lines{"Albert Other", "x@y.z"}));
  EXPECT_EQ(mail.CC(), (Lines{"Alice Example"}));
  EXPECT_EQ(mail.Bcc(), (Lines{"Bob Builder"}));

  ASSERT_EQ(dialogs.addressStart.size(), 2u);
  // Index 1 is the second, accepted call; the cancelled one was recorded as well. Its start list
  // joins the three properties in the order To, CC, BCC, with addresses resolved and brackets
  // removed.
  const auto& start = dialogs.addressStart[1];
  ASSERT_EQ(start.size(), 3u);
  EXPECT_EQ(start[0].recipClass, static_cast<MAPI_ULONG>(MAPI_TO));
  EXPECT_EQ(start[0].address, "alice@example.com");
  EXPECT_EQ(start[1].recipClass, static_cast<MAPI_ULONG>(MAPI_CC));
  EXPECT_EQ(start[2].recipClass, static_cast<MAPI_ULONG>(MAPI_BCC));
  EXPECT_EQ(start[2].address, "smtp:box");
  EXPECT_EQ(dialogs.addressEditFields, (std::vector<MAPI_ULONG>{4, 4}));
}

// Each setter cuts 300 characters down to 255 without raising an error.
TEST_F(EmailTest, TextsAreCutAt255Characters) {
  TEmail mail;
  const std::string long_text(300, 'x');
  mail.SetSubject(long_text);
  mail.SetText(long_text);
  mail.SetProfile(long_text);
  mail.SetPassword(long_text);
  // Taking these addresses compiles only because the getters return references; a getter returning
  // by value would break this loop.
  for (const std::string* text : {&mail.Subject(), &mail.Text(), &mail.Profile(), &mail.Password()})
    EXPECT_EQ(text->size(), 255u);
}

}  // namespace
}  // namespace tesser
