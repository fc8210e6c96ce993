/*
 * Tests the page that lists private keys and edits the selected one. The fixture builds the page
 * on a logged-on engine, with a clock the tests can move and a callback that records requests for
 * certificates. A typical test stores a key, calls ShowKeys to load the tree, selects a node by
 * its text and clicks a button whose answer was queued beforehand. The outcome is checked both in
 * the page's labels and in the record read back from the engine, as the two could differ.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/AliasEditor.h"
#include "manager/ui/CertRequestForm.h"
#include "manager/ui/KeyDetails.h"
#include "manager/ui/KeysPage.h"
#include "manager/ui/tests/KeyPagesBed.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

using testing::StrongKey;

class KeysPageTest : public testing::KeyPagesBed {
 protected:
  void SetUp() override {
    KeyPagesBed::SetUp();
    page = std::make_unique<TKeysPage>(*mgr, session, &dialogs);
    // Takes the place of the real request form, so a test can tell from the recorded key ids
    // whether an edit asked for a certificate.
    page->SetRequestCertificate([this](TKeyRecord& own_key) { requested.push_back(own_key.KeyId); });
    // Reads the member at the time of the call, so a test can change today after the page is
    // built.
    page->SetClock([this] { return today; });
  }

  QTreeWidgetItem* Node(const std::string& text) const {
    return NodeWithText(*page->EntityList, QString::fromStdString(text));
  }
  // Makes the node current, which is what fills the details. A missing node fails here, but the
  // assertion leaves just this helper and the test goes on.
  void Select(const std::string& text) {
    QTreeWidgetItem* node = Node(text);
    ASSERT_NE(node, nullptr) << text;
    page->EntityList->setCurrentItem(node);
  }

  std::unique_ptr<TKeysPage> page;
  std::vector<std::string> requested;
  // The fraction is the time of day, here during the morning, so that comparisons of dates with a
  // time part are covered.
  TDateTime today = EncodeDate(2026, 12, 13) + 0.4;
};

TEST_F(KeysPageTest, ANewPersonalKeyIsListedUnderItsGroupAndOwnerAndOpensTheRequestForm) {
  ASSERT_TRUE(page->ShowKeys(false));
  EXPECT_EQ(page->PrivateKeysBanner->text(), "Personal Private Keys");
  EXPECT_EQ(page->EntityList->topLevelItemCount(), 0);
  TNewKeyAnswer answer;
  answer.Owner = "Alice Smith";
  answer.Policy = "Default";
  answer.Expires = EncodeDate(2031, 7, 9);
  answer.Aliases = {"alice@example.com"};
  ui.new_key_answers.push_back(answer);

  // The request goes through the form, which is answered No here.
  TCertRequestForm form;
  TCertRequester requester(*mgr, session, CertRequestAsk(form));
  // Replaces the fixture's recorder with the real requester, so this test covers the way from the
  // new key to the form.
  page->SetRequestCertificate([&](TKeyRecord& own_key) { requester.ReqCertClick(own_key); });
  testing::TModalDriver driver;
  std::vector<std::string> form_key;
  // Runs while the click on NewPrivateKey is still in progress, since the form is modal. Clicking
  // No lets that click return.
  driver.OnDialog = [&](QWidget& dialog) {
    auto& shown = dynamic_cast<TCertRequestForm&>(dialog);
    form_key.push_back(shown.KeyRef->text().toStdString());
    EXPECT_EQ(shown.SelectEmail->currentText(), "alice@example.com");
    shown.No->click();
  };
  page->NewPrivateKey->click();

  const std::string key_id = mgr->OwnKey.KeyId;
  ASSERT_FALSE(key_id.empty());
  const std::string name = "Alice Smith/" + key_id + ":Personal";
  // The texts come parent before child: group, owner, then the key under its display name, which
  // is owner, key id and group, as in Alice Smith/id:Personal.
  ASSERT_EQ(page->Tree().Texts(), (std::vector<std::string>{"Personal", "Alice Smith", name}));
  ASSERT_NE(Node(name), nullptr);
  EXPECT_EQ(Node(name)->parent()->text(0), "Alice Smith");
  EXPECT_EQ(Node(name)->parent()->parent()->text(0), "Personal");
  EXPECT_TRUE(Node(name)->isSelected());
  EXPECT_EQ(page->KeyBanner->text().toStdString(), "Information for Key " + name);
  EXPECT_EQ(page->PKKeyRef->text().toStdString(), key_id);
  EXPECT_EQ(page->PKPolicy->text(), "Default");
  // The form was opened exactly once, and for the key just made.
  EXPECT_EQ(form_key, std::vector<std::string>{key_id});

  EXPECT_TRUE(page->NewPrivateKey->isEnabled());
  // A user without the right to make keys finds the buttons disabled.
  mgr->UserLevel = 0x03;
  ASSERT_TRUE(page->ShowKeys(true));
  EXPECT_FALSE(page->NewSharedKey->isEnabled());
  mgr->UserLevel = 255;

  // Loading the list again adds no node.
  ASSERT_TRUE(page->ShowKeys(false));
  EXPECT_EQ(page->Tree().Texts().size(), 3u);
  EXPECT_EQ(page->EntityList->topLevelItemCount(), 1);
}

TEST_F(KeysPageTest, DetailsShowTheExpiryInRedFromTheDayItExpires) {
  TKeyRecord record = NewRecord(StrongKey().id, "QOR", "Alice", "alice@example.com", 0);
  record.Expires = EncodeDate(2026, 12, 13);
  Store(true, record, StrongKey().private_stream, StrongKey().public_stream);
  ASSERT_TRUE(page->ShowKeys(false));
  const std::string name = "Alice/" + StrongKey().id + ":Personal";
  Select(name);
  // The key expires at 0:00 on 13/12/2026 and the clock says 0.4 of a day later, so the day of
  // expiry itself already counts as expired.
  EXPECT_EQ(page->PKExpires->text(), "EXPIRED ON 13/12/2026");
  EXPECT_NE(page->PKExpires->styleSheet().indexOf("red"), -1);
  EXPECT_NE(page->PKExpires->styleSheet().indexOf("bold"), -1);
  EXPECT_TRUE(page->PrivateNotes->toPlainText().startsWith("Last modified at: "));
  EXPECT_TRUE(page->ReqCert->isEnabled());

  // The day before, the date in black.
  today = EncodeDate(2026, 12, 12) + 0.99;
  // Moves to another node first, because selecting the current node again signals no change and
  // the details would keep their old text.
  Select("Alice");
  Select(name);
  EXPECT_EQ(page->PKExpires->text(), "13/12/2026");
  EXPECT_EQ(page->PKExpires->styleSheet().indexOf("red"), -1);

  // A group or owner node shows no key.
  Select("Personal");
  EXPECT_EQ(page->PKName->text(), "Personal");
  EXPECT_EQ(page->PKKeyRef->text(), "");
  EXPECT_FALSE(page->ChangeName->isEnabled());
}

TEST_F(KeysPageTest, RenamingAsksForACertificateWithTheWarningOnlyForASignedKey) {
  StoreStrong(true, "Alice", "alice@example.com");
  ASSERT_TRUE(page->ShowKeys(false));
  Select("Alice/" + StrongKey().id + ":Personal");

  ui.Type("Alice Cooper");
  page->ChangeName->click();
  const std::string renamed = "Alice Cooper/" + StrongKey().id + ":Personal";
  // The key moves under a node for its new owner, while the old owner's node stays in the tree
  // without a key.
  EXPECT_EQ(page->Tree().Texts(), (std::vector<std::string>{"Personal", "Alice", "Alice Cooper", renamed}));
  EXPECT_EQ(page->PKName->text(), "Alice Cooper");
  EXPECT_EQ(ui.text_prompts.at(0).Title, "Key Name");
  EXPECT_EQ(ui.text_prompts.at(0).Prompt, "Associate a new name with this Key.");
  EXPECT_TRUE(ui.messages.empty());
  // An unsigned key gets no warning, yet the certificate is still requested.
  EXPECT_EQ(requested, std::vector<std::string>{StrongKey().id});

  // A signed key is renamed with the warning first.
  page->OwnKey().Signature = "SIGNED";
  ASSERT_TRUE(mgr->StoreOwnKey(page->OwnKey()));
  Select("Alice");
  Select(renamed);
  ui.Type(std::string(70, 'n'));
  page->ChangeName->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, kRenameNeedsCertificate);
  EXPECT_EQ(requested.size(), 2u);
  TKeyRecord stored;
  ASSERT_TRUE(mgr->GetOwnKey(StrongKey().id, false, stored));
  // The table keeps 60 characters of a name; the page shows the name as stored.
  EXPECT_EQ(stored.OwnerName, std::string(60, 'n'));
  EXPECT_EQ(page->PKName->text(), QString(60, 'n'));

  // A cancelled input box changes nothing.
  ui.Type(std::nullopt);
  page->ChangeName->click();
  // Still two requests, one for each of the two renamings that went through.
  EXPECT_EQ(requested.size(), 2u);
}

TEST_F(KeysPageTest, GroupAndPolicyAreStoredAndTheExportWritesTheKeyBlock) {
  // Adds the policy the chooser has to offer; findText("Strict") further down depends on it.
  Users().WriteString("Policies", "Strict", "1");
  StoreStrong(true, "Alice", "alice@example.com");
  ASSERT_TRUE(page->ShowKeys(false));
  Select("Alice/" + StrongKey().id + ":Personal");

  ui.Type("Sales");
  page->ChgGroup->click();
  // The group is the last part of the display name, so the node text changes from :Personal to
  // :Sales.
  EXPECT_NE(NodeWithText(*page->EntityList, QString::fromStdString("Alice/" + StrongKey().id + ":Sales")),
            nullptr);
  EXPECT_EQ(page->PKGroup->text(), "Sales");
  // Unlike a new name or address, a new group asks for no certificate.
  EXPECT_TRUE(requested.empty());

  // Leaving the chooser without a choice hides it and keeps the policy; opening its list is no leaving.
  const QString policy_before = page->PKPolicy->text();
  // Were the policy Strict already, the checks that it was kept would prove nothing.
  ASSERT_NE(policy_before, "Strict");
  page->ChangePolicy->click();
  ASSERT_TRUE(page->SelectPolicy->isVisibleTo(page.get()));
  page->SelectPolicy->setCurrentIndex(page->SelectPolicy->findText("Strict"));
  // Opening the drop-down list also takes the focus from the box. The popup reason tells this
  // apart from leaving the box, so the chooser must stay visible.
  QFocusEvent to_list(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(page->SelectPolicy, &to_list);
  EXPECT_TRUE(page->SelectPolicy->isVisibleTo(page.get()));
  // With the tab reason the focus really leaves, and the choice of Strict made above is dropped
  // although it was already the current entry.
  QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(page->SelectPolicy, &away);
  EXPECT_FALSE(page->SelectPolicy->isVisibleTo(page.get()));
  EXPECT_TRUE(page->PKPolicy->isVisibleTo(page.get()));
  EXPECT_EQ(page->PKPolicy->text(), policy_before);
  TKeyRecord kept;
  ASSERT_TRUE(mgr->GetOwnKey(StrongKey().id, false, kept));
  EXPECT_EQ(kept.Policy, policy_before.toStdString());

  page->ChangePolicy->click();
  ASSERT_TRUE(page->SelectPolicy->isVisibleTo(page.get()));
  page->SelectPolicy->setCurrentIndex(page->SelectPolicy->findText("Strict"));
  // Called directly, because setting the index does not by itself store the policy, as the first
  // half of this test shows.
  page->SelectPolicyChange();
  EXPECT_EQ(page->PKPolicy->text(), "Strict");
  TKeyRecord stored;
  ASSERT_TRUE(mgr->GetOwnKey(StrongKey().id, false, stored));
  EXPECT_EQ(stored.Policy, "Strict");
  EXPECT_EQ(stored.GroupName, "Sales");

  const std::string file = folder / "alice.twk";
  dialogs.save.push_back(file);
  page->ExportPublicKeyClick();
  const std::string text = testing::FileText(file);
  // Searching backwards from position 0 finds the text just at the very start, so this is a prefix
  // check. The exported name has no group part.
  EXPECT_EQ(text.rfind("QOR-PUBLIC-KEY\r\nKELD-QOR-PKYN:Alice/" + StrongKey().id + "\r\n", 0), 0u);
  EXPECT_NE(text.find("KEY-END\r\n"), std::string::npos);
}

TEST_F(KeysPageTest, AliasesAreEditedInTheAliasEditor) {
  StoreStrong(true, "Alice", "alice@example.com");
  ASSERT_TRUE(page->ShowKeys(false));
  Select("Alice/" + StrongKey().id + ":Personal");
  testing::TModalDriver driver;
  // The editor is modal, so this handler does all the editing during the click on ChangeMail.
  driver.OnDialog = [](QWidget& dialog) {
    auto& editor = dynamic_cast<TAliasEditor&>(dialog);
    EXPECT_EQ(editor.Aliases(), std::vector<std::string>{"alice@example.com"});
    editor.SelectEmail->setEditText("ally@example.org");
    editor.AddClick();
    editor.AddClick();  // listed once
    editor.Ok->click();
  };
  page->ChangeMail->click();
  EXPECT_EQ(page->PKEmail->text(), "alice@example.com,ally@example.org");
  TKeyRecord stored;
  ASSERT_TRUE(mgr->GetOwnKey(StrongKey().id, false, stored));
  EXPECT_EQ(stored.Addresses, "alice@example.com,ally@example.org");
  // Editing the aliases changes what a certificate covers, so one request follows.
  EXPECT_EQ(requested.size(), 1u);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(KeysPageTest, ACancelledLogonLeavesThePageAsItWas) {
  StoreStrong(true, "Alice", "alice@example.com");
  ASSERT_TRUE(page->ShowKeys(false));
  const auto before = page->Tree().Texts();
  // Without a session the shared keys need a new logon. No answer is queued for it, which counts
  // as cancelling.
  mgr->CloseSession(session);
  // The person cancels the logon dialog.
  EXPECT_FALSE(page->ShowKeys(true));
  EXPECT_FALSE(ui.prompts.empty());
  EXPECT_EQ(page->PrivateKeysBanner->text(), "Personal Private Keys");
  // The failed switch must not clear or half load the tree, nor change the banner.
  EXPECT_EQ(page->Tree().Texts(), before);
}

}  // namespace
}  // namespace tesser
