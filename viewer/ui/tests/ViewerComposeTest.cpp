// The viewer's compose side in Bob's installation: a new message from a start without parameters, and the
// answers to a message Alice's engine made for him.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QClipboard>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "platform/ProgramFolder.h"
#include "viewer/SelectAddresses.h"
#include "viewer/ui/MapiDialogs.h"

#include "engine/EngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/FileDrag.h"
#include "viewer/ui/ViewerForm.h"
#include "viewer/ui/SelectAddressesForm.h"
#include "viewer/ui/SendField.h"
#include "viewer/ui/tests/ViewerInstallBed.h"
#include "viewer/ui/tests/ViewerMapiBed.h"

namespace tesser {
namespace {

using testing::ScopedInstallation;

// Starts the viewer's main form with its surroundings replaced: messages are recorded instead of
// shown, commands are recorded instead of run, and the engine asks nobody. The services hold plain
// pointers to the other two members, so all three live in the fixture and outlast the windows a
// test body creates.
class ViewerComposeTest : public testing::ViewerInstallBed {
 protected:
  void SetUp() override {
    services.Messages = &messages;
    services.EngineUi = &HeadlessEngineUi();
    services.Runner = &runner;
  }

  // Alice to Bob and Carol, CC Dave and Bob, with one attachment.
  std::string Sealed() {
    // Bob stands in To and, in capitals, in CC, so that a reply to all has to drop him from both
    // fields without regard to case. The lone dot after the closing boundary is the end marker of
    // SMTP data and must not turn up in the quoted body.
    const std::string text =
        "From: \"Alice Example\" <alice@a.test>\r\nTo: \"Bob Builder\" <bob@b.test>, carol@b.test\r\n"
        "Cc: \"Dave\" <dave@a.test>, BOB@b.test\r\nSubject: Figures\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n--b0\r\nContent-Type: text/plain\r\n\r\n"
        "Hello Bob,\r\nend\r\n--b0\r\nContent-Type: application/octet-stream; name=\"a.txt\"\r\n"
        "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\n"
        "Zmlyc3Q=\r\n--b0--\r\n.\r\n";
    return SealedFile("Message.QOR", text);
  }

  testing::ScriptedViewerMessages messages;
  testing::RecordingCommandRunner runner;
  TViewerServices services;
};

TEST_F(ViewerComposeTest, NoParametersComposeANewMessageWithTheFocusOnTo) {
  // Declared before the window, so that the window is destroyed while Bob's installation is still
  // in place. The other tests keep the same order.
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({}), TFormStart::ShowWindow);
  window.show();
  // Lets the pending show and layout events run before visibility and focus are read.
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("New Message"));
  EXPECT_TRUE(window.ComposeMode());
  EXPECT_FALSE(window.DisplayMode());
  // Asked of the window and not of the application, so the answer does not depend on the window
  // being the active one.
  EXPECT_EQ(window.focusWidget(), window.SendTo);
  EXPECT_TRUE(window.SendHeaders->isVisible());
  EXPECT_FALSE(window.RecvHeaders->isVisible());
  EXPECT_TRUE(window.SendMenu->isVisible());
  EXPECT_FALSE(window.RecvMenu->isVisible());
  EXPECT_FALSE(window.BodyText->isReadOnly());
  EXPECT_TRUE(window.BodyText->toPlainText().isEmpty());
  EXPECT_EQ(window.StatusPanels[1]->text(), QStringLiteral("Administrator"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ViewerComposeTest, TheAnswersMakeTheirDraftsFromTheShownMessage) {
  const std::string path = Sealed();
  ScopedInstallation bob(bob_);
  // One row per command: the member function to call, the To and CC texts it must leave, the
  // caption, and the number of attachments the draft keeps. The caption also supplies the expected
  // subject.
  struct Case {
    void (TForm1::*command)();
    const char* to;
    const char* cc;
    const char* caption;
    int attachments;
  } cases[] = {
      {&TForm1::ReplyToAuthorClick, "\"Alice Example\" <alice@a.test>", "", "Message: RE:Figures", 0},
      // Decrypted for bob@b.test: Bob leaves To and CC, whatever the case of his address.
      {&TForm1::ReplyAllClick, "\"Alice Example\" <alice@a.test>,carol@b.test", "\"Dave\" dave@a.test",
       "Message: RE:Figures", 0},
      {&TForm1::ForwardClick, "", "", "Message: FWD:Figures", 1},
  };
  // Each command turns a displayed message into a draft, so each one needs a window that has
  // opened the file afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TForm1 window(services);
    ASSERT_EQ(window.FormCreate({path}), TFormStart::ShowWindow) << ::testing::PrintToString(messages.Texts());
    window.show();
    QApplication::processEvents();
    // Read before the command runs, because the quoted header must repeat the date as the display
    // side showed it.
    const QString date = window.RecvDate->text();
    (window.*c.command)();
    QApplication::processEvents();
    EXPECT_TRUE(window.ComposeMode());
    EXPECT_EQ(window.SendTo->text().toStdString(), c.to);
    EXPECT_EQ(window.SendCC->text().toStdString(), c.cc);
    EXPECT_TRUE(window.SendBCC->text().isEmpty());
    EXPECT_EQ(window.windowTitle().toStdString(), c.caption);
    // The caption is "Message: " followed by the subject; the prefix is 9 characters long, so
    // "Message: RE:Figures" leaves "RE:Figures".
    EXPECT_EQ(window.SendSubject->text().toStdString(), std::string(c.caption).substr(9));
    // The quoted header names the original recipients in full, Bob included, even where the reply
    // fields leave him out. Two empty lines come first, as room for the answer, and each body line
    // gets a ">" in front.
    EXPECT_EQ(window.BodyText->toPlainText(),
              QStringLiteral("\n\nORIGINAL MESSAGE\nTO : \"Bob Builder\" bob@b.test,carol@b.test\n"
                             "CC: \"Dave\" dave@a.test,BOB@b.test\nDate :") +
                  date + QStringLiteral("\nSubject :Figures\n-----------------\n\n>Hello Bob,\n>end"));
    EXPECT_FALSE(window.BodyText->isReadOnly());
    // Forwarding carries the one attachment along; both replies drop it. The list and the files
    // behind it must agree, and the list is hidden when it is empty.
    EXPECT_EQ(window.attachments->count(), c.attachments);
    ASSERT_EQ(window.AttachmentFiles().size(), static_cast<std::size_t>(c.attachments));
    EXPECT_EQ(window.attachments->isVisible(), c.attachments > 0);
    EXPECT_FALSE(window.RecvHeaders->isVisible());
    EXPECT_TRUE(window.SendMenu->isVisible());
    EXPECT_TRUE(window.FileDrag1->EnableDrop());
  }
}

TEST_F(ViewerComposeTest, TheHeaderPanelGrowsWithARecipientFieldOfTwoLinesAndTheCaptionFollowsTheSubject) {
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({}), TFormStart::ShowWindow);
  // A fixed size, so that the positions below are measured in a known layout.
  window.resize(600, 400);
  window.show();
  QApplication::processEvents();
  const auto tops = [&] {
    return std::vector<int>{window.SendTo->y(), window.SendCC->y(), window.SendBCC->y(), window.SendSubject->y()};
  };
  EXPECT_EQ(window.SendTo->height(), 16);
  // Four fields of 16 pixels and 12 pixels of spacing make 76. The spacing is 4 above the first
  // field, 2 between neighbours (three gaps) and 2 below the last, so the tops lie 18 apart: 4,
  // 22, 40, 58.
  EXPECT_EQ(window.SendHeaders->height(), 4 * 16 + 12);
  EXPECT_EQ(tops(), (std::vector<int>{4, 22, 40, 58}));
  EXPECT_EQ(window.SpeedCC->y(), 23);

  // The second line makes CC 32 pixels high. The panel grows by the same 16, from 76 to 92, and
  // what lies below CC moves down by 16: BCC from 40 to 56 and Subject from 58 to 74. To and CC
  // keep their places.
  window.SendCC->setText(QStringLiteral("ann@x.test\nbob@b.test"));
  QApplication::processEvents();
  EXPECT_EQ(window.SendCC->height(), 32);
  EXPECT_EQ(window.SendHeaders->height(), 3 * 16 + 32 + 12);
  EXPECT_EQ(tops(), (std::vector<int>{4, 22, 56, 74}));
  // The subject's label sits 2 pixels below the top of its field, so it moves along from 60 to 76.
  EXPECT_EQ(window.SendLabels[3]->y(), 60 + 16);
  // Emptying the field must give the height back, not only stop the growth.
  window.SendCC->clear();
  QApplication::processEvents();
  EXPECT_EQ(window.SendHeaders->height(), 4 * 16 + 12);

  QTest::keyClicks(window.SendSubject, "Hi");
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Message: Hi"));
}

TEST_F(ViewerComposeTest, CutCopyAndPasteWorkOnTheFocusedField) {
  ScopedInstallation bob(bob_);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({}), TFormStart::ShowWindow);
  window.show();
  window.SendCC->setText(QStringLiteral("ann@x.test"));
  // The clipboard commands name no field; they work on the one that has the focus, and copy and
  // cut also need the selection made here. Copy leaves text and selection alone, so cut can follow
  // without selecting again.
  window.SendCC->setFocus();
  window.SendCC->selectAll();
  window.ComposeClipboardClick("copy");
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ann@x.test"));
  window.ComposeClipboardClick("cut");
  EXPECT_TRUE(window.SendCC->text().isEmpty());
  window.BodyText->setFocus();
  window.ComposeClipboardClick("paste");
  EXPECT_EQ(window.BodyText->toPlainText(), QStringLiteral("ann@x.test"));
}

TEST_F(ViewerComposeTest, TheAddressWindowStartsFromTheFieldsAndFillsThem) {
  ScopedInstallation bob(bob_);
  const std::string book = ProgramFolder() + kAddressBookFileName;
  std::ofstream(book, std::ios::binary) << "ann@x.test\r\n";
  // Takes the book away again even when an ASSERT leaves the test early, so that it does not stay
  // behind in the installation other tests use. It is declared before the window and therefore
  // runs after the window is gone.
  struct Remove {
    std::string path;
    ~Remove() { std::filesystem::remove(path); }
  } remove{book};
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({}), TFormStart::ShowWindow);
  window.SendTo->setText(QStringLiteral("Joe Bloggs <joe@x.test>;"));
  window.SendBCC->setText(QStringLiteral("eve@x.test"));
  testing::TModalDriver driver;
  driver.OnDialog = [](QWidget& dialog) {
    auto* form = dynamic_cast<TSelectAddressesForm*>(&dialog);
    ASSERT_NE(form, nullptr);
    TSelectAddresses& addresses = form->Controller();
    EXPECT_EQ(addresses.List(TAddressListId::To).items, std::vector<std::string>{"\"Joe Bloggs\" <joe@x.test>"});
    EXPECT_EQ(addresses.List(TAddressListId::BCC).items, std::vector<std::string>{"eve@x.test"});
    addresses.SetSelected(TAddressListId::Book, {true});
    form->CCAddr->click();
    QTest::keyClicks(form->SelectAddr, "dan@y.test");
    form->ToAddr->click();
    form->OKAddr->click();
  };
  // Opens the dialog and returns only when it has closed, so the handler has to be set before the
  // click. OK then writes the lists back, their entries joined by commas.
  window.SpeedTo->click();
  EXPECT_EQ(driver.Dialogs(), 1);
  EXPECT_EQ(window.SendTo->text(), QStringLiteral("\"Joe Bloggs\" <joe@x.test>,dan@y.test"));
  EXPECT_EQ(window.SendCC->text(), QStringLiteral("ann@x.test"));
  EXPECT_EQ(window.SendBCC->text(), QStringLiteral("eve@x.test"));

  // Cancelled, the fields stay as they are.
  driver.OnDialog = [](QWidget& dialog) { dynamic_cast<TSelectAddressesForm&>(dialog).CanAddr->click(); };
  // SpeedCC opens the same kind of window as SpeedTo; this time it is left by Cancel.
  window.SpeedCC->click();
  EXPECT_EQ(window.SendCC->text(), QStringLiteral("ann@x.test"));
}

TEST_F(ViewerComposeTest, WithSimpleMapiTheMailClientsAddressBookChooses) {
  ScopedInstallation bob(bob_);
  testing::ScopedMapi mapi(bob_, true, false);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({}), TFormStart::ShowWindow);
  // Only the address is given; the name "Bob Builder" that the dialog shows with it comes from the
  // mail client's address book.
  window.SendTo->setText(QStringLiteral("bob@example.net"));
  testing::TModalDriver driver;
  driver.OnDialog = [](QWidget& dialog) {
    auto* form = dynamic_cast<TSelectAddressesForm*>(&dialog);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Controller().List(TAddressListId::To).items,
              std::vector<std::string>{"\"Bob Builder\" <bob@example.net>"});
    // One flag for each of the four rows in the mail client's book; the second row is Alice
    // Example.
    form->Controller().SetSelected(TAddressListId::Book, {false, true, false, false});
    form->CCAddr->click();
    form->OKAddr->click();
  };
  window.SpeedBCC->click();
  EXPECT_EQ(driver.Dialogs(), 1);
  // With the mail client's book the fields take the bare names, not the addresses. BCC stays empty
  // although its button opened the window, since nothing was put in that list.
  EXPECT_EQ(window.SendTo->text(), QStringLiteral("Bob Builder"));
  EXPECT_EQ(window.SendCC->text(), QStringLiteral("Alice Example"));
  EXPECT_TRUE(window.SendBCC->text().isEmpty());
}

// Sent or cancelled in the mail client's dialog (the parameter: sent), the reply is done and the program ends;
// a cancel is the person's own choice and shows nothing.
class ViewerReplyHandOverTest : public ViewerComposeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ViewerReplyHandOverTest, AReplyGoesToTheMailClientsSendDialogWhenItDoesNotEncryptAndTheProgramEnds) {
  const bool send = GetParam();
  const std::string path = Sealed();
  ScopedInstallation bob(bob_);
  // In place before FormCreate, so that the form already starts with the mail client available.
  testing::ScopedMapi mapi(bob_, true, false);
  TForm1 window(services);
  ASSERT_EQ(window.FormCreate({path}), TFormStart::ShowWindow) << ::testing::PrintToString(messages.Texts());
  window.show();
  testing::TModalDriver driver;
  driver.OnDialog = [send](QWidget& dialog) {
    auto* shown = dynamic_cast<TMapiSendDialog*>(&dialog);
    ASSERT_NE(shown, nullptr) << dialog.objectName().toStdString();
    EXPECT_EQ(shown->SubjectEdit->text(), QStringLiteral("RE:Figures"));
    // The body also holds the quoted header, so it is only searched for the first quoted line.
    EXPECT_NE(shown->BodyText->toPlainText().indexOf(QStringLiteral(">Hello Bob,")), -1);
    (send ? shown->SendButton : shown->CancelButton)->click();
  };
  window.ReplyToAuthorClick();
  EXPECT_EQ(driver.Dialogs(), 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.Engine(), nullptr);  // cleaned up: the program ends
  EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].Text;
  const auto outbox = mapi.store.Outbox();
  // After a cancel nothing may have reached the mail client; the remaining checks are about a sent
  // message.
  if (!send) {
    EXPECT_TRUE(outbox.empty());
    return;
  }
  ASSERT_EQ(outbox.size(), 1u);
  using Store = testing::MapiTestStore;
  EXPECT_EQ(Store::Read(outbox[0], "Message", "Subject"), "RE:Figures");
  EXPECT_EQ(Store::Read(outbox[0], "Recipient1", "Address"), "alice@a.test");
  // The message had an attachment, but a reply does not take it along.
  EXPECT_EQ(Store::Read(outbox[0], "Message", "Files"), "0");
}

INSTANTIATE_TEST_SUITE_P(SentOrCancelled, ViewerReplyHandOverTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Gives the two runs readable names in place of the default 0 and 1.
                           return std::string(info.param ? "Sent" : "Cancelled");
                         });

}  // namespace
}  // namespace tesser
