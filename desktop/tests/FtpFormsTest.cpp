/*
 * Checks the steps behind the FTP account forms without opening a window: the account menu, the
 * tree of keys to choose from, the new account form and the names for an archive sent to a site.
 * The steps work on the fixture's stored accounts and keys. Error texts go to a recorder, so a
 * test can check both the result and what the user was told.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/FtpForms.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/tests/FtpBed.h"

namespace tesser {
namespace {

using testing::ScriptedMessages;

class FtpFormsTest : public testing::FtpBed {
 protected:
  // A form that is complete for a network connection. The port keeps its default, which is not
  // empty, and the dial-up profile stays empty; the cases below rely on both.
  TNewFTPFields Fields(const std::string& name) {
    TNewFTPFields fields;
    fields.Name = name;
    fields.Server = "ftp.test";
    fields.Login = "alice";
    fields.Password = "wonder";
    fields.Proxy = "10.0.0.1";
    return fields;
  }

  ScriptedMessages messages;
};

TEST_F(FtpFormsTest, MenusListEachAccountAndRemovingAMissingOneIsReported) {
  const std::string site = Add(Account("Site", "h", "u", "p"));
  const std::string other = Add(Account("Other", "h", "u", "p"));
  const std::vector<TFTPMenuEntry> entries = FTPMenuEntries(*accounts);
  ASSERT_EQ(entries.size(), 2u);
  // Sorted by name: this account was added second.
  EXPECT_EQ(entries[0].Caption, "Other");
  // The hint carries the whole display line, which is what the removal step takes to find the
  // account.
  EXPECT_EQ(entries[0].Hint, MakeDisplayName("Other", other, "Secure FTP"));
  EXPECT_EQ(entries[1].Caption, "Site");

  EXPECT_TRUE(RemoveFTPAccountEntry(*accounts, messages, entries[1].Hint));
  EXPECT_EQ(FTPMenuEntries(*accounts).size(), 1u);
  // The entries were read before the removal, so this hint names an account that is gone. That
  // must give a message, not pass in silence.
  EXPECT_FALSE(RemoveFTPAccountEntry(*accounts, messages, entries[1].Hint));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kFTPRemoveFailed});
  EXPECT_FALSE(files->KeyExists(site));
}

TEST_F(FtpFormsTest, KeyTreeHasTheOwnAndTheRecipientKeysUnderTwoRoots) {
  TKeyNodeTree tree;
  // With no keys there is nothing to select, but both roots are still made.
  EXPECT_EQ(LoadFTPKeyTree(*files, tree), nullptr);
  ASSERT_EQ(tree.Roots().size(), 2u);

  AddOwnPair(*engine, testing::StrongPair(0), "alice@x.test");
  AddRecipient(*engine, testing::StrongPair(1), "bob@x.test");
  Add(Account("Site", "h", "u", "p"));  // an account is no key
  // Stored in the same table as the recipient's key, yet it must stay out of the tree, as must the
  // account.
  TKeyRecord dsa = NewRecord("D1234567", "DSA", "signer", "s@x.test", 0);
  PlaceKey(engine->RecipientsFile, dsa, engine->DatabaseSecret(), testing::PatternBytes(20, 3));
  // As the tables give them: the group of a class-1 key.
  const std::string alice = MakeDisplayName("alice@x.test", testing::StrongPair(0).KeyId, "Personal");
  const std::string bob = MakeDisplayName("bob@x.test", testing::StrongPair(1).KeyId, "Personal");

  const TKeyTreeNode* first = LoadFTPKeyTree(*files, tree);
  // Loading again replaces the earlier roots; adding to them would give four.
  ASSERT_EQ(tree.Roots().size(), 2u);
  EXPECT_EQ(tree.Roots()[0]->Text, "My Keys");
  EXPECT_EQ(tree.Roots()[1]->Text, "Recipients");
  ASSERT_EQ(tree.Roots()[0]->Children.size(), 1u);
  ASSERT_EQ(tree.Roots()[1]->Children.size(), 1u);
  // The returned node is the first key, not a root, so it can be selected straight away.
  EXPECT_EQ(first, tree.Roots()[0]->Children[0].get());
  EXPECT_EQ(first->Text, alice);
  EXPECT_EQ(first->ImageIndex, kKeyLeafImage);
  EXPECT_EQ(tree.Roots()[1]->Children[0]->Text, bob);
  EXPECT_TRUE(tree.Roots()[1]->Children[0]->IsLeaf());

  EXPECT_EQ(FTPKeyLineOf(*files, testing::StrongPair(1).KeyId), bob);
  EXPECT_EQ(FTPKeyLineOf(*files, testing::StrongPair(0).KeyId), alice);
  // A stored key of a kind the tree does not offer gives an empty line, the same as no key ID at
  // all.
  EXPECT_EQ(FTPKeyLineOf(*files, "D1234567"), "");
  EXPECT_EQ(FTPKeyLineOf(*files, ""), "");
}

TEST_F(FtpFormsTest, NewAccountFormIsCompleteExactlyWhenItsFieldsAreFilled) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas capture nothing.
    void (*change)(TNewFTPFields&);
    bool complete;
  };
  // Each case starts from the complete form and changes only what its name says. Dial-up without a
  // profile fails although the address is still filled in: the chosen kind of connection decides
  // which field counts.
  const Case cases[] = {
      {"all filled", [](TNewFTPFields&) {}, true},
      {"no root folder needed", [](TNewFTPFields& f) { f.RootFolder.clear(); }, true},
      {"no name", [](TNewFTPFields& f) { f.Name.clear(); }, false},
      {"no server", [](TNewFTPFields& f) { f.Server.clear(); }, false},
      {"no login", [](TNewFTPFields& f) { f.Login.clear(); }, false},
      {"no password", [](TNewFTPFields& f) { f.Password.clear(); }, false},
      {"network without address", [](TNewFTPFields& f) { f.Proxy.clear(); }, false},
      {"network without port", [](TNewFTPFields& f) { f.Port.clear(); }, false},
      {"dial-up without profile", [](TNewFTPFields& f) { f.ViaNetwork = false; }, false},
      {"dial-up with profile",
       [](TNewFTPFields& f) {
         f.ViaNetwork = false;
         // Shows that dial-up needs no address.
         f.Proxy.clear();
         f.Profile = "Office";
       },
       true},
      {"name with /", [](TNewFTPFields& f) { f.Name = "a/b"; }, false},
      {"name with :", [](TNewFTPFields& f) { f.Name = "a:b"; }, false},
  };
  for (const Case& c : cases) {
    TNewFTPFields fields = Fields("Site");
    c.change(fields);
    EXPECT_EQ(NewFTPFieldsComplete(fields), c.complete) << c.name;
  }
}

TEST_F(FtpFormsTest, AcceptAddsOnceAndReportsTakenNamesAndFailedStores) {
  AddOwnPair(*engine, testing::StrongPair(0), "alice@x.test");
  TNewFTPFields fields = Fields("Site");
  // The completeness check would refuse this form, but accepting it still works and stores port
  // 21.
  fields.Port.clear();
  fields.KeyLine = DisplayLine(testing::StrongPair(0), "alice@x.test");
  EXPECT_EQ(AcceptNewFTPAccount(*accounts, messages, fields), TNewFTPResult::Added);
  TKeyRecord record;
  TFTPAccount account;
  ASSERT_TRUE(accounts->ReadFTPAccount(accounts->NewKeyId(), record, account));
  // The form holds a display line for the key, and only the key ID in it is stored.
  EXPECT_EQ(account.DefaultKeyId, testing::StrongPair(0).KeyId);
  EXPECT_EQ(account.ProxyPort, "21");

  // The name is taken by now, so nothing is added and the user is told.
  EXPECT_EQ(AcceptNewFTPAccount(*accounts, messages, fields), TNewFTPResult::Stay);
  fields.Name = "site";  // names match exactly
  EXPECT_EQ(AcceptNewFTPAccount(*accounts, messages, fields), TNewFTPResult::Added);

  fields.Name = "Third";
  // Points the table into a folder that does not exist, so storing fails. This comes last because
  // no later step could use the table.
  engine->RecipientsFile = work / "gone/RECIPS.DAT";
  EXPECT_EQ(AcceptNewFTPAccount(*accounts, messages, fields), TNewFTPResult::Failed);
  // One message for the taken name and one for the failed store; the two successful adds show
  // none.
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{kFTPAccountExists, kFTPAddFailed}));
  EXPECT_TRUE(messages.shown.front().Kind == TMessageKind::Error);
}

TEST(FtpArchiveNameTest, ClickedFileNamesTheArchiveAndItsFolderTheTarget) {
  // The name is cut at its first dot, so a.b.c becomes a and not a.b; a name without a dot is kept
  // whole.
  EXPECT_EQ(FTPArchiveNameOf("a.b.c"), "a.twf");
  EXPECT_EQ(FTPArchiveNameOf("plain"), "plain.twf");
  // The folder is what stands before the last slash, and empty when there is none.
  EXPECT_EQ(FTPFolderOf("pub/Docs/a.b.c"), "pub/Docs");
  EXPECT_EQ(FTPFolderOf("a.b.c"), "");
}

}  // namespace
}  // namespace tesser
