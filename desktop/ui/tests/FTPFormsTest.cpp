// The two FTP dialogs over a desktop engine with keys and accounts; the site is a scripted client.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "desktop/testing/FakeFtpClient.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/tests/FtpBed.h"
#include "desktop/ui/FTPEncryptForm.h"
#include "desktop/ui/KeyTreeView.h"
#include "desktop/ui/NewFTPForm.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using testing::FakeFtpClient;
using testing::ScriptedMessages;

std::string Text(const QLineEdit& box) { return box.text().toStdString(); }

// Searches all levels for the whole text and gives the first match, or null if there is none. The
// tests hand the result straight to setCurrentItem, so a misspelt name shows up as a missing
// selection.
QTreeWidgetItem* Find(const QTreeWidget& tree, const std::string& text) {
  const auto found = tree.findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

class FTPForms : public testing::FtpBed {
 protected:
  // Alice has a key pair of her own and Bob is a recipient only, which puts them under different
  // roots of the key tree. The display names are built from the same key ids, since the tests find
  // and compare keys by that text.
  void SetUp() override {
    FtpBed::SetUp();
    AddOwnPair(*engine, testing::StrongPair(0), "alice@x.test");
    AddRecipient(*engine, testing::StrongPair(1), "bob@x.test");
    alice = MakeDisplayName("alice@x.test", testing::StrongPair(0).KeyId, "Personal");
    bob = MakeDisplayName("bob@x.test", testing::StrongPair(1).KeyId, "Personal");
  }

  // An encryption dialog for the account whose site the scripted client plays.
  std::unique_ptr<TFTPEncryptForm> EncryptForm(const std::string& account) {
    TFTPEncryptContext context;
    context.Accounts = accounts.get();
    context.Files = files.get();
    context.Messages = &messages;
    // Every call builds a new client that accepts one login, alice with "wonder" at ftp.test port
    // 21. The form takes ownership, and site keeps a plain pointer to the latest client.
    context.MakeClient = [this] {
      auto client = std::make_unique<FakeFtpClient>();
      client->logins.insert({"ftp.test", "21", "alice", "wonder"});
      // The empty path is the site's top folder. The file is listed before the folder and both
      // names have capitals, so the tree's sorting and lower-casing can be seen in the test.
      client->folders[""] =
          "-rw-r--r-- 1 u g 3 Jan 1 00:00 Top.File\r\n"
          "drwxr-xr-x 2 u g 4096 Jan 1 00:00 Docs\r\n";
      client->folders["Docs"] = "-rw-r--r-- 1 u g 3 Jan 1 00:00 a.b.c\r\n";
      site = client.get();
      return client;
    };
    context.CollectJobs = [this](bool decrypt_first) {
      asked_decrypt_first.push_back(decrypt_first);
      return std::vector<TEncryptJob>{Job()};
    };
    return std::make_unique<TFTPEncryptForm>(std::move(context), account,
                                             "TesserMail Desktop 3.0 Secure FTP");
  }

  ScriptedMessages messages;
  std::string alice, bob;
  // Not owned and null until MakeClient has run; use it only while the form that holds the client
  // is alive.
  FakeFtpClient* site = nullptr;
  std::vector<bool> asked_decrypt_first;
};

TEST_F(FTPForms, NewAccountOffersOkExactlyWhenCompleteAndTakesTheChosenKey) {
  TNewFTPForm form(*accounts, *files, messages, "TesserMail Desktop 3.0 New FTP Account");
  EXPECT_EQ(form.windowTitle(), "TesserMail Desktop 3.0 New FTP Account");
  EXPECT_FALSE(form.OkButton().isEnabled());
  EXPECT_TRUE(form.CancelButton().isDefault());
  ASSERT_EQ(form.KeyTree().topLevelItemCount(), 2);
  EXPECT_EQ(form.KeyTree().topLevelItem(0)->text(0), "My Keys");
  EXPECT_EQ(form.KeyTree().topLevelItem(1)->text(0), "Recipients");
  // The first own key is current from the start, so the default key box is filled before the user
  // touches the tree.
  EXPECT_EQ(form.KeyTree().currentItem()->text(0).toStdString(), alice);
  EXPECT_EQ(Text(form.DefaultKeyBox()), alice);
  EXPECT_TRUE(form.NetworkRadio().isChecked());
  EXPECT_EQ(Text(form.PortBox()), "21");
  EXPECT_FALSE(form.ProfileList().isEnabled());
  EXPECT_EQ(form.ProfileList().count(), 0);
  EXPECT_EQ(form.PasswordBox().echoMode(), QLineEdit::Password);
  struct Limit {
    QLineEdit* box;
    int length;
  };
  for (const Limit& limit :
       {Limit{&form.NameBox(), 64}, Limit{&form.ServerBox(), 64}, Limit{&form.RootBox(), 64},
        Limit{&form.LoginBox(), 32}, Limit{&form.PasswordBox(), 32}, Limit{&form.ProxyBox(), 32},
        Limit{&form.PortBox(), 4}})
    EXPECT_EQ(limit.box->maxLength(), limit.length) << limit.box->objectName().toStdString();

  // Each step and whether "&OK" is offered after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool ok;
  };
  // The steps build on each other, so their order matters. With the network chosen, the first four
  // leave the form incomplete and the proxy address completes it, as the port already reads 21.
  // Later steps break one condition and then mend it.
  const std::vector<Step> steps = {
      {"name", [&] { form.NameBox().setText("Site"); }, false},
      {"server", [&] { form.ServerBox().setText("ftp.test"); }, false},
      {"login", [&] { form.LoginBox().setText("alice"); }, false},
      {"password", [&] { form.PasswordBox().setText("wonder"); }, false},
      {"proxy address", [&] { form.ProxyBox().setText("10.0.0.1"); }, true},
      {"no port", [&] { form.PortBox().clear(); }, false},
      {"port", [&] { form.PortBox().setText("2121"); }, true},
      {"name with /", [&] { form.NameBox().setText("Si/te"); }, false},
      {"name with :", [&] { form.NameBox().setText("Si:te"); }, false},
      {"name again", [&] { form.NameBox().setText("Site"); }, true},
      {"dial-up without profiles", [&] { form.DialUpRadio().setChecked(true); }, false},
      {"network again", [&] { form.NetworkRadio().setChecked(true); }, true},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(form.OkButton().isEnabled(), step.ok) << step.what;
    // The default button moves with the enabled state: Enter must not reach OK while the form is
    // incomplete, and Cancel is the default at the start.
    EXPECT_EQ(form.OkButton().isDefault(), step.ok) << step.what;
    EXPECT_EQ(form.ProfileList().isEnabled(), form.DialUpRadio().isChecked()) << step.what;
    EXPECT_EQ(form.ProxyBox().isEnabled(), form.NetworkRadio().isChecked()) << step.what;
  }

  // A root is no key; a recipient key becomes the default.
  form.KeyTree().setCurrentItem(form.KeyTree().topLevelItem(1));
  // Moving to the "Recipients" root leaves the box as it was, so a heading can never replace the
  // key chosen last.
  EXPECT_EQ(Text(form.DefaultKeyBox()), alice);
  form.KeyTree().setCurrentItem(Find(form.KeyTree(), bob));
  EXPECT_EQ(Text(form.DefaultKeyBox()), bob);

  form.OkButton().click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(messages.shown.empty());
  TKeyRecord record;
  TFTPAccount account;
  // Read back from the store rather than from the form, so this covers what was really written,
  // including port 2121 from the steps above and Bob's key from the tree.
  ASSERT_TRUE(accounts->ReadFTPAccount(accounts->FindFTPAccountByName("Site"), record, account));
  EXPECT_EQ(account.DefaultKeyId, testing::StrongPair(1).KeyId);
  EXPECT_EQ(std::tie(account.Server, account.Login, account.Password, account.Proxy, account.ProxyPort),
            std::tie("ftp.test", "alice", "wonder", "10.0.0.1", "2121"));
}

TEST_F(FTPForms, NewAccountStaysForATakenNameAndClosesOnAFailedStore) {
  Add(Account("Site", "h", "u", "p"));
  const auto fill = [](TNewFTPForm& form, const char* name) {
    form.NameBox().setText(name);
    form.ServerBox().setText("ftp.test");
    form.LoginBox().setText("alice");
    form.PasswordBox().setText("wonder");
    form.ProxyBox().setText("10.0.0.1");
  };
  TNewFTPForm taken(*accounts, *files, messages);
  taken.show();
  fill(taken, "Site");
  taken.OkButton().click();
  // A taken name can be corrected, so the dialog stays open with its entries; a failed store,
  // below, closes it.
  EXPECT_TRUE(taken.isVisible());
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kFTPAccountExists});

  TNewFTPForm failing(*accounts, *files, messages);
  failing.show();
  fill(failing, "Other");
  // The folder "gone" was never made, so storing the account fails. The path is changed only after
  // the form has been built with the working file, and the name "Other" gets past the check for a
  // taken name.
  engine->RecipientsFile = work / "gone/RECIPS.DAT";
  failing.OkButton().click();
  EXPECT_FALSE(failing.isVisible());
  EXPECT_EQ(failing.result(), QDialog::Rejected);
  // The messages pile up over both dialogs, so the first one's text is still at the front.
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{kFTPAccountExists, kFTPAddFailed}));
}

TEST_F(FTPForms, EncryptFormShowsTheSiteTakesItsTargetFromAClickAndStoresThere) {
  TFTPAccount with_default = Account("Site", "ftp.test", "alice", "wonder");
  with_default.DefaultKeyId = testing::StrongPair(1).KeyId;
  const std::string key_id = Add(with_default);
  // The account is passed here as a full display name, while the test below passes the bare id
  // that Add returns; the form takes both.
  auto form = EncryptForm(MakeDisplayName("Site", key_id, "Secure FTP"));
  form->show();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->DefaultKeyRadio().isChecked());
  EXPECT_EQ(Text(form->DefaultKeyBox()), bob);
  EXPECT_FALSE(form->KeyTree().isEnabled());
  EXPECT_EQ(Text(form->FileNameBox()), "encrypted.twf");
  // The root named after the account, folders first, the first child current and named as the target.
  QTreeWidget& tree = form->SiteTree();
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree.topLevelItem(0);
  EXPECT_EQ(root->text(0), "Site");
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "docs");
  EXPECT_EQ(root->child(1)->text(0), "top.file");
  EXPECT_EQ(tree.currentItem(), root->child(0));
  EXPECT_EQ(form->SaveToLabel().text(), "docs");

  // The double click fetches the folder's listing. It has to come before the click on the file,
  // because the folder item has no children until then.
  form->SiteDoubleClicked(root->child(0));
  ASSERT_EQ(root->child(0)->childCount(), 1);
  form->SiteClicked(root->child(0)->child(0));
  // Everything from the first dot on is replaced, not just the last extension: a.b.c becomes
  // a.twf, and top.file below becomes top.twf.
  EXPECT_EQ(Text(form->FileNameBox()), "a.twf");
  EXPECT_EQ(form->SaveToLabel().text(), "Docs");
  // The tree shows "docs", but the target keeps the site's own spelling, which matters on a server
  // that tells upper from lower case.
  EXPECT_EQ(form->TargetFolder(), "Docs");
  form->SiteClicked(root->child(1));
  EXPECT_EQ(Text(form->FileNameBox()), "top.twf");
  EXPECT_EQ(form->SaveToLabel().text(), "Site") << "the site's own folder";
  // File name and folder both follow the last click, so this one goes back to Docs; without it the
  // archive would be stored as top.twf in the site's own folder.
  form->SiteClicked(root->child(0)->child(0));

  // A key of the tree, once chosen.
  form->ChosenKeyRadio().setChecked(true);
  EXPECT_TRUE(form->KeyTree().isEnabled());
  EXPECT_EQ(form->ChosenKey(), alice);
  form->KeyTree().setCurrentItem(Find(form->KeyTree(), bob));
  EXPECT_EQ(form->ChosenKey(), bob);
  form->DecryptFirstBox().setChecked(true);
  form->ArchiveButton().click();
  EXPECT_EQ(form->result(), QDialog::Accepted) << (messages.shown.empty() ? "" : messages.Texts().back());
  EXPECT_EQ(asked_decrypt_first, std::vector<bool>{true});
  // Asserted before the lookup below, since indexing the map with a missing name would add an
  // empty entry.
  ASSERT_TRUE(site->files.count("Docs/a.twf"));
  // The first 15 characters are the 7 of "MULTANY" and the 8 of the key id, so the archive names
  // Bob's key as the one it was encrypted to.
  EXPECT_EQ(site->files["Docs/a.twf"].substr(0, 15), "MULTANY" + testing::StrongPair(1).KeyId);
}

TEST_F(FTPForms, EncryptFormWithoutDefaultKeyOffersTheTreeAndAnUnreadableAccountCloses) {
  auto plain = EncryptForm(Add(Account("Plain", "ftp.test", "alice", "wonder")));
  plain->show();
  EXPECT_FALSE(plain->DefaultKeyRadio().isEnabled());
  EXPECT_TRUE(plain->ChosenKeyRadio().isChecked());
  EXPECT_EQ(plain->ChosenKey(), alice);
  EXPECT_TRUE(messages.shown.empty());

  // Two ways to fail with the same message: an id that did not come from Add, and an account whose
  // password "no" the scripted site does not accept.
  for (const std::string& account :
       {std::string("FTP00000"), Add(Account("Refused", "ftp.test", "alice", "no"))}) {
    messages.shown.clear();
    auto form = EncryptForm(account);
    form->show();
    // The form may close only after show() has returned, so the event loop has to run until it
    // does.
    EXPECT_TRUE(testing::WaitFor([&] { return !form->isVisible(); })) << account;
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kFTPAccountUnreadable}) << account;
  }
}

}  // namespace
}  // namespace tesser
