/*
 * Drives the mail provider's dialogs through TEmail against a test store, with nobody at the
 * screen. The fixture installs the provider and the Qt dialogs, and each test queues with Act()
 * what to do in each dialog before making the call that opens them. The actions fill in fields and
 * press buttons by name; the tests then check the call's result code, the lists in TEmail and the
 * messages that reached the store's outbox.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/testing/QtTestApplication.h"
#include "mail/Email.h"
#include "mail/tests/MapiFixture.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/MapiDialogs.h"
#include "viewer/ui/SelectAddressesForm.h"

namespace tesser {
namespace {

using Lines = std::vector<std::string>;
using testing::MapiTestStore;
using testing::TModalDriver;

// Finds a part of a dialog by its Qt object name and type, so the names used in these tests have
// to match those set in the dialogs.
template <class T>
T& Child(QWidget& dialog, const char* name) {
  T* child = dialog.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return *child;
}

// The address book, or null (and the other dialog closed) when another dialog came up.
TSelectAddressesForm* AddressBook(QWidget& dialog) {
  // Closing an unexpected dialog ends its modal wait, so the test reports a failure instead of
  // hanging.
  auto* form = dynamic_cast<TSelectAddressesForm*>(&dialog);
  EXPECT_NE(form, nullptr) << "the address book was expected, not " << dialog.objectName().toStdString();
  if (!form) dialog.close();
  return form;
}

// The declaration order of the members matters: dialogs is built with messages, which must
// therefore come before it and outlive it.
class ViewerMapiDialogsTest : public ::testing::Test {
 protected:
  // The provider has to be in place before the library is loaded, and the dialogs are hooked in
  // last. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    testing::InstallMapi(program.Path(), store);
    LoadMapiLibrary();
    ASSERT_TRUE(MapiAvailable());
    ASSERT_TRUE(dialogs.Install());
  }
  // The hooks are removed before the library is released and before the member dialogs is
  // destroyed, so neither is left with a pointer to dialogs that are gone.
  void TearDown() override {
    SetMapiDialogHooks(nullptr);
    ReleaseMapiLibrary();
  }

  // Each dialog that comes up is handed to the next action.
  void Act(std::vector<std::function<void(QWidget&)>> actions) {
    // Each call replaces the queue and starts counting from 0, so a test can call it again for its
    // next step.
    actions_ = std::move(actions);
    acted_ = 0;
    driver.OnDialog = [this](QWidget& dialog) {
      ASSERT_LT(acted_, actions_.size()) << "an unexpected dialog";
      // The index moves on before the action runs, so a dialog opened from within an action gets
      // the following one.
      actions_[acted_++](dialog);
    };
  }

  // Reads from the first message in the outbox; recipients are numbered from 1, so Sent(1, ...)
  // looks in the section "Recipient1".
  std::string Sent(std::size_t recipient, const std::string& key) const {
    return MapiTestStore::Read(store.Outbox().at(0), "Recipient" + std::to_string(recipient), key);
  }

  testing::TempDir program;
  MapiTestStore store;
  testing::ScriptedViewerMessages messages;
  TViewerMapiDialogs dialogs{messages};
  TModalDriver driver;
  std::vector<std::function<void(QWidget&)>> actions_;
  std::size_t acted_ = 0;
};

// "alice" is resolved before the dialog appears, so the To field already shows her full name and
// address. What the dialog then holds replaces the recipients: Carol takes Alice's place, and Bob,
// given by his quoted name alone, is looked up in the book and goes out as a BCC.
TEST_F(ViewerMapiDialogsTest, TheSendDialogSendsTheEditedRecipients) {
  TEmail mail;
  mail.SetShowDialog(true);
  mail.SetSubject("Minutes");
  mail.SetText("The text");
  mail.SetRecipient({"alice"});
  Act({[](QWidget& dialog) {
    EXPECT_EQ(Child<QLineEdit>(dialog, "ToEdit").text(), "\"Alice Example\" <alice@example.com>");
    EXPECT_EQ(Child<QLineEdit>(dialog, "SubjectEdit").text(), "Minutes");
    EXPECT_TRUE(Child<QLineEdit>(dialog, "SubjectEdit").isReadOnly());
    Child<QLineEdit>(dialog, "ToEdit").setText("Carol <carol@example.org>");
    Child<QLineEdit>(dialog, "BCCEdit").setText("\"Bob Builder\"");
    Child<QPushButton>(dialog, "SendButton").click();
  }});
  ASSERT_EQ(mail.Send(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  ASSERT_EQ(store.Outbox().size(), 1u);
  EXPECT_EQ(MapiTestStore::Read(store.Outbox()[0], "Message", "Recipients"), "2");
  EXPECT_EQ(Sent(1, "Address"), "carol@example.org");
  EXPECT_EQ(Sent(1, "Name"), "Carol");
  EXPECT_EQ(Sent(2, "Class"), std::to_string(MAPI_BCC));
  EXPECT_EQ(Sent(2, "Address"), "bob@example.net");
}

TEST_F(ViewerMapiDialogsTest, EmptyFieldsAreFilledInTheSendDialogAndCancelSendsNothing) {
  TEmail mail;
  mail.SetShowDialog(true);
  mail.SetSubject("Keys");
  Act({[](QWidget& dialog) { Child<QPushButton>(dialog, "CancelButton").click(); },
       [](QWidget& dialog) {
         EXPECT_EQ(Child<QLineEdit>(dialog, "ToEdit").text(), "");
         Child<QLineEdit>(dialog, "ToEdit").setText("dist@example.org;");
         Child<QPushButton>(dialog, "SendButton").click();
       }});
  EXPECT_EQ(mail.Send(), static_cast<MAPI_ULONG>(MAPI_USER_ABORT));
  EXPECT_TRUE(store.Outbox().empty());
  ASSERT_EQ(mail.Send(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  ASSERT_EQ(store.Outbox().size(), 1u);
  EXPECT_EQ(MapiTestStore::Read(store.Outbox()[0], "Message", "Recipients"), "1");
  EXPECT_EQ(Sent(1, "Address"), "dist@example.org");
}

TEST_F(ViewerMapiDialogsTest, TheAddressBookHandsBackTheThreeListsChosen) {
  TEmail mail;
  mail.SetRecipient({"bob"});
  Act({[](QWidget& dialog) {
    TSelectAddressesForm* book_form = AddressBook(dialog);
    if (!book_form) return;
    TSelectAddressesForm& form = *book_form;
    EXPECT_TRUE(form.Button1->isHidden());
    const TAddressListBox& book = form.Controller().List(TAddressListId::Book);
    EXPECT_EQ(book.items, (Lines{"\"Albert Other\" <albert@example.org>", "\"Alice Example\" <alice@example.com>",
                                 "\"Bob Builder\" <bob@example.net>", "\"Box Owner\" <[smtp:box]>"}));
    EXPECT_EQ(form.Controller().List(TAddressListId::To).items, (Lines{"\"Bob Builder\" <bob@example.net>"}));
    // One flag per entry of the book, in its sorted order, so the second selects Alice; the CC
    // button then takes her over.
    form.Controller().SetSelected(TAddressListId::Book, {false, true, false, false});
    form.CCAddr->click();
    // Text typed into the edit field goes to the list whose button is pressed next, here BCC,
    // without being in the book.
    QTest::keyClicks(form.SelectAddr, "Zed <zed@example.org>");
    form.BCCAddr->click();
    form.OKAddr->click();
  }});
  ASSERT_EQ(mail.MapiAddressBook(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  // The lists come back as display names, not addresses, which is why "Zed" has to be resolved
  // again when the book is opened a second time.
  EXPECT_EQ(mail.Recipient(), (Lines{"Bob Builder"}));
  EXPECT_EQ(mail.CC(), (Lines{"Alice Example"}));
  EXPECT_EQ(mail.Bcc(), (Lines{"Zed"}));

  // "Zed" is in no book: the provider asks which entry is meant; cancelled, the name is left out, and
  // cancelling the book leaves the lists as they were.
  Act({[](QWidget& dialog) {
         EXPECT_EQ(dialog.objectName(), "MapiResolve");
         Child<QPushButton>(dialog, "CancelButton").click();
       },
       [](QWidget& dialog) {
         TSelectAddressesForm* form = AddressBook(dialog);
         if (!form) return;
         EXPECT_TRUE(form->Controller().List(TAddressListId::BCC).items.empty());
         form->CanAddr->click();
       }});
  EXPECT_EQ(mail.MapiAddressBook(), static_cast<MAPI_ULONG>(MAPI_USER_ABORT));
  EXPECT_EQ(acted_, 2u);
  // The form had dropped the unresolved name, yet the mail still has it, because a cancelled book
  // writes nothing back.
  EXPECT_EQ(mail.Bcc(), (Lines{"Zed"}));
}

// The wrong password brings up the logon dialog, and "Al" the choice between the two entries it
// fits, Albert and Alice. The final Send opens no dialog: the session is logged on, the recipient
// is a full address and no send dialog was asked for, so acted_ stays at 2.
TEST_F(ViewerMapiDialogsTest, LogonAndResolveDialogsAreUsed) {
  TEmail mail;
  mail.SetProfile("Work");
  mail.SetPassword("wrong");
  mail.SetRecipient({"alice@example.com"});
  Act({[](QWidget& dialog) {
         Child<QLineEdit>(dialog, "ProfileEdit").setText("Work");
         Child<QLineEdit>(dialog, "PasswordEdit").setText("secret");
         Child<QPushButton>(dialog, "OKButton").click();
       },
       [](QWidget& dialog) {
         auto& list = Child<QListWidget>(dialog, "Candidates");
         EXPECT_EQ(list.count(), 2);
         list.setCurrentRow(1);
         Child<QPushButton>(dialog, "OKButton").click();
       }});
  ASSERT_EQ(mail.MapiLogon(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  EXPECT_EQ(mail.ResolveAddress("Al"), "albert@example.org");
  ASSERT_EQ(mail.Send(), static_cast<MAPI_ULONG>(SUCCESS_SUCCESS));
  EXPECT_EQ(MapiTestStore::Read(store.Outbox().at(0), "Message", "Profile"), "Work");
  EXPECT_EQ(acted_, 2u);
}

}  // namespace
}  // namespace tesser
