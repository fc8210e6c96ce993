/*
 * Drives the recipient page through its own buttons, boxes and tree, then looks for the effect
 * outside the page: in the recipients file, in an exported key file, or in the envelope set that
 * the proxy uses. The fixture builds a new page for each test on the manager, session and scripted
 * dialogs of its base. Answers for dialogs and questions have to be queued before the click that
 * asks for them. Tree nodes are found by their shown text, so the expected display names are part
 * of what is tested.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <fstream>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/RecipientNames.h"
#include "manager/RoutingControl.h"
#include "manager/ui/AliasEditor.h"
#include "manager/ui/KeyDetails.h"
#include "manager/ui/RecipPage.h"
#include "manager/ui/tests/KeyPagesBed.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

using testing::OtherStrongKey;
using testing::StrongKey;

class RecipPageTest : public testing::KeyPagesBed {
 protected:
  void SetUp() override {
    KeyPagesBed::SetUp();
    page = std::make_unique<TRecipPage>(*mgr, session, &dialogs);
    // The clock reads the member now at the time of the call, so ids made from the time are the
    // same on every run.
    page->SetClock([this] { return now; });
  }

  // Gives null when no node has this text, which the tests also use to prove that a key is not
  // listed.
  QTreeWidgetItem* Node(const std::string& text) const {
    return NodeWithText(*page->reciplist, QString::fromStdString(text));
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The test then goes on
  // with the selection it had before.
  void Select(const std::string& text) {
    QTreeWidgetItem* node = Node(text);
    ASSERT_NE(node, nullptr) << text;
    page->reciplist->setCurrentItem(node);
  }

  // Being a member of the derived class, the page is destroyed before the members of the base
  // fixture that it was built on.
  std::unique_ptr<TRecipPage> page;
  // The expected control id 09260413 agrees with second 09, year 26, hour 04 and day 13 of this
  // time. Another time here needs other ids in the routing control test.
  TDateTime now = EncodeDate(2026, 12, 13) + EncodeTime(4, 5, 9, 0);
};

TEST_F(RecipPageTest, OptionsAreStoredAndReadBack) {
  StoreStrong(false, "Bob", "bob@example.com");
  ASSERT_TRUE(page->ShowRecipients(false));
  EXPECT_EQ(page->ListBanner->text(), "Personal Recipients");
  // The key is listed by address, key id and kind; the owner name Bob is not part of the text.
  const std::string name = "bob@example.com/" + StrongKey().id + ":Personal";
  Select(name);
  EXPECT_EQ(page->Inner->currentWidget(), page->QORKey);
  EXPECT_EQ(page->Label1->text().toStdString(), name);
  EXPECT_EQ(page->RAliases->text(), "bob@example.com");
  // The boxes are locked while a key is merely shown. Change unlocks them, and both UpdateBtn and
  // AbortBtn end the edit.
  EXPECT_FALSE(page->REncrypt->isEnabled());
  EXPECT_TRUE(page->Notes->toPlainText().endsWith(kKeyNotVerified));

  page->Change->click();
  ASSERT_TRUE(page->RVerified->isEnabled());
  // The box is not touched below, so its starting state is kept to prove that storing the other
  // options leaves this one as it was.
  const bool encrypt = page->REncrypt->isChecked();
  page->RVerified->setChecked(true);
  page->RMultiRecip->setChecked(true);
  page->RShowSubject->setChecked(true);
  page->UpdateBtn->click();
  EXPECT_FALSE(page->RVerified->isEnabled());
  EXPECT_FALSE(page->UpdateBtn->isEnabled());
  EXPECT_TRUE(page->Notes->toPlainText().endsWith(kKeyVerified));

  // The record is read from the file again, so the checks do not depend on what the page still
  // holds.
  TKeyRecord stored;
  ASSERT_TRUE(ReadKeyRecord(mgr->RecipientsFile, StrongKey().id, stored));
  EXPECT_TRUE(stored.Verified);
  EXPECT_TRUE(stored.MultiRecip);
  EXPECT_TRUE(stored.ShowSubject);
  EXPECT_FALSE(stored.DSASigning);
  EXPECT_EQ(stored.Encrypt, encrypt);

  // Cancel puts the boxes back from the record.
  page->Change->click();
  page->RDSASign->setChecked(true);
  page->AbortBtn->click();
  EXPECT_FALSE(page->RDSASign->isChecked());
  // Going to the address node and back makes the page show the key afresh, so the boxes checked
  // below come from a new selection and not from the earlier clicks.
  Select("bob@example.com");
  EXPECT_EQ(page->Inner->currentWidget(), page->KeyBlank);
  Select(name);
  EXPECT_TRUE(page->RVerified->isChecked());
  EXPECT_TRUE(page->RMultiRecip->isChecked());
}

TEST_F(RecipPageTest, KeysAreShownUnderTheirAddressesSoOneOwnerNameDoesNotMixThemUp) {
  // Two installations' keys, both made by an "Administrator".
  StoreStrong(false, "Administrator", "bob@b.test, robert@b.test");
  // The same owner name with another key id: if the list went by owner, both keys would fall under
  // one node.
  StoreStrong(false, "Administrator", "carol@c.test", OtherStrongKey());
  ASSERT_TRUE(page->ShowRecipients(false));
  EXPECT_EQ(Node("Administrator"), nullptr);
  const std::string bob = "bob@b.test/" + StrongKey().id + ":Personal";
  Select(bob);
  EXPECT_EQ(page->RKeyRef->text().toStdString(), StrongKey().id);
  EXPECT_EQ(page->RName->text(), "Administrator") << "the key's own owner name is still shown in it";
  EXPECT_NE(Node("carol@c.test/" + OtherStrongKey().id + ":Personal"), nullptr);

  const struct {
    const char* name;
    const char* addresses;
    const char* shown;
  } cases[] = {{"Administrator/K1:Personal", "a@x.test", "a@x.test/K1:Personal"},
               {"Administrator/K1:Personal", " a@x.test , b@x.test", "a@x.test/K1:Personal"},
               {"Administrator/K1:Personal", "", "Administrator/K1:Personal"},
               {"Administrator/K1:Personal", "odd/name@x.test", "Administrator/K1:Personal"},
               {"Administrator/K1:Personal", "odd:name@x.test", "Administrator/K1:Personal"},
               {"NoSlash", "a@x.test", "NoSlash"}};
  for (const auto& c : cases) EXPECT_EQ(AddressedDisplayName(c.name, c.addresses), c.shown) << c.addresses;
}

TEST_F(RecipPageTest, ExportWritesTheKeyAndDeleteAsksFirst) {
  StoreStrong(false, "Bob", "bob@example.com");
  // The second key is there to show that deleting one key leaves the other in the list.
  StoreStrong(false, "Carol", "carol@example.com", OtherStrongKey());
  ASSERT_TRUE(page->ShowRecipients(false));
  const std::string bob = "bob@example.com/" + StrongKey().id + ":Personal";
  Select(bob);
  // The key exported before it goes.
  const std::string file = folder / "bob.twk";
  dialogs.save.push_back(file);
  page->ExportRecipientKeyClick();
  // rfind with position 0 tests for a prefix, and 0 means it matched. The exported header carries
  // the stored name Bob, not the address under which the list shows the key.
  EXPECT_EQ(testing::FileText(file).rfind("QOR-PUBLIC-KEY\r\nKELD-QOR-PKYN:Bob/" + StrongKey().id + "\r\n", 0), 0u);

  // One answer is used for each click on DeleteRecip: the first refuses and the key must still be
  // in the file, the second agrees and it must be gone.
  ui.yes_no_answers = {false, true};
  page->DeleteRecip->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "Are you sure you want to delete the key " + bob + "?");
  TKeyRecord stored;
  EXPECT_TRUE(ReadKeyRecord(mgr->RecipientsFile, StrongKey().id, stored));

  page->DeleteRecip->click();
  EXPECT_FALSE(ReadKeyRecord(mgr->RecipientsFile, StrongKey().id, stored));
  EXPECT_EQ(Node(bob), nullptr);
  EXPECT_NE(Node("carol@example.com/" + OtherStrongKey().id + ":Personal"), nullptr);
}

TEST_F(RecipPageTest, ARoutingControlSavedByThePageIsWhatTheProxyFinds) {
  ASSERT_TRUE(page->ShowRecipients(false));
  page->AddRoutingControlClick();
  EXPECT_EQ(page->Inner->currentWidget(), page->CTLKey);
  EXPECT_EQ(page->RCTL_ID->text(), "09260413");
  // A control without a name is refused with one message. The count is still 1 after the later
  // save, which shows that the named control was accepted silently.
  page->SaveCTL->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "You Must Enter a Name for this Route Control");

  // The alias editor is modal, so the click on RCAliases does not return until it closes. The
  // driver has to be in place before that click.
  testing::TModalDriver driver;
  driver.OnDialog = [](QWidget& dialog) {
    // The cast to a reference throws if some other dialog opens, so the steps below cannot act on
    // the wrong one.
    auto& editor = dynamic_cast<TAliasEditor&>(dialog);
    for (const char* address : {"joe@corp.example", "*@legal.example"}) {
      editor.SelectEmail->setEditText(address);
      editor.AddClick();
    }
    editor.Ok->click();
  };
  page->RCAliases->click();
  // The wildcard was entered second but stands first: the list does not keep the order of entry.
  EXPECT_EQ(page->RCTL_Aliases->text(), "*@legal.example,joe@corp.example");
  page->RCTL_Name->setText("Legal desk");
  page->RInBlock->setChecked(true);
  page->RInCopyTo->setText("copy@corp.example");
  page->ROutFilter->setChecked(true);
  page->ROutRouteTo->setText("desk@corp.example");
  page->SaveCTL->click();
  EXPECT_EQ(ui.messages.size(), 1u);

  // The stored control is shown again as read back.
  EXPECT_EQ(page->Label1->text(), "Legal desk/09260413:Routing Control");
  EXPECT_EQ(page->Inner->currentWidget(), page->CTLKey);
  TEnvelopeSet set(*mgr);
  for (const char* address : {"joe@corp.example", "ann@legal.example"}) {
    SCOPED_TRACE(address);
    set.LoadControlRecord(address);
    // The inbound entry has the block flag first and the copy address third. The outbound one has
    // the route address second and the filter flag last, so a mix-up of directions or fields would
    // show.
    EXPECT_EQ(set.InboundControl, (TControlEntry{1, "", "copy@corp.example", 0}));
    EXPECT_EQ(set.OutboundControl, (TControlEntry{0, "desk@corp.example", "", 1}));
  }

  // A second control of the same second gets an id of its own.
  page->AddRoutingControlClick();
  page->RCTL_Name->setText("Second");
  page->SaveCTL->click();
  // The clock has not moved, so the time gives 09260413 again; that id is taken and the new
  // control gets the suffix -1.
  EXPECT_EQ(page->RCTL_ID->text(), "09260413-1");
  // Reading the first control again proves that the second did not overwrite it.
  TKeyRecord first;
  ASSERT_TRUE(ReadKeyRecord(mgr->RecipientsFile, "09260413", first));
  EXPECT_EQ(first.OwnerName, "Legal desk");
}

TEST_F(RecipPageTest, AKeyFileImportsAndAShortDSAKeyInItIsTold) {
  // A second user makes the key file, so the key is not yet among the recipients of the page under
  // test.
  auto other = LogOn("Olga", 255);
  TKeyRecord record = NewRecord(StrongKey().id, "QOR", "Bob", "bob@example.com", 0);
  {
    TKeysDB db;
    other->OpenKeysDB(db, "", "");
    // The key blocks are filled in before the record is stored, because the export below reads the
    // stored key.
    db.EncryptBlocks(record, StrongKey().private_stream, StrongKey().public_stream);
    ASSERT_TRUE(other->StoreOwnKey(record));
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(other->ExportPublicKey(lines, StrongKey().id));
  // A second key block, too short to be a DSA key, follows the good one. It must be reported
  // without keeping the good key out.
  lines.insert(lines.end(), {"DSA-PUBLIC-KEY", "Eve", "EEEE"});
  const std::string file = folder / "keys.twk";
  {
    // Binary mode keeps the line ends as written, and the inner scope closes the stream so that
    // the whole file is on disk before the page reads it.
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }
  dialogs.open.push_back(file);
  // ShowRecipients was not called before: the import itself brings up the personal list with the
  // new key.
  page->LoadRecipientFileClick();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].Text.find(file), std::string::npos);
  EXPECT_EQ(page->ListBanner->text(), "Personal Recipients");
  EXPECT_NE(Node("bob@example.com/" + StrongKey().id + ":Personal"), nullptr);
}

}  // namespace
}  // namespace tesser
