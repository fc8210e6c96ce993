/*
 * Drives FTP sites through the viewer's tree against a real server. ConnectFTPSite logs in and
 * adds a top node with the root's entries as children; OpenFTPFolder later fills one folder node,
 * either called directly or through the viewer's double click. The nodes carry paths relative to
 * the site's root folder. A site that fails to connect adds no node and shows a message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/FtpBrowse.h"
#include "desktop/FtpCurlClient.h"
#include "desktop/tests/FtpSite.h"
#include "desktop/tests/FtpViewerBed.h"

namespace tesser {
namespace {

using testing::FtpSite;

// FTP sites in the viewer against a real server.
class FtpSiteTest : public testing::FtpViewerBed {
 protected:
  void SetUp() override {
    if (!FtpSite::CanStart()) GTEST_SKIP() << FtpSite::kCannotStart;
    FtpViewerBed::SetUp();
    site.Start();
  }

  // Stores the account and returns its display name, the form in which ConnectFTPSite is given a
  // site.
  std::string AddSite(const std::string& name, const std::string& password, const std::string& root = "") {
    return MakeDisplayName(name, Add(Account(name, site.Address(), FtpSite::kUser, password, root)),
                           "Secure FTP");
  }

  FtpSite site;
};

TEST_F(FtpSiteTest, ConnectListsTheRootAndDoubleClicksListFolders) {
  // Each site gets a client of its own, so two sites can stay connected side by side with
  // different root folders.
  TMSTreeNode* plain = ConnectFTPSite(*viewer, *accounts, host.messages, AddSite("Plain", "wonder"),
                                      std::make_shared<TCurlFtpClient>());
  ASSERT_NE(plain, nullptr) << accounts->LastError();
  // The link shows under its own name.
  EXPECT_EQ(Children(*plain), (std::vector<std::string>{"docs 17 docs", "pub 17 pub"}));
  // The viewer's double click hands the folder over.
  viewer->OnOpenFTPFolder = [this](TMSTreeNode& folder) { OpenFTPFolder(*viewer, *accounts, folder); };
  TMSTreeNode& pub = Child(*plain, "pub");
  // DoubleClick takes no node and acts on the caret, so the caret has to be moved first.
  tree.MoveCaret(&pub);
  viewer->DoubleClick();
  EXPECT_TRUE(pub.Expanded);
  EXPECT_EQ(Children(pub), (std::vector<std::string>{"100%#1 17 pub/100%#1", "docs 17 pub/Docs",
                                                     "notes 17 pub/Notes", "a.txt 18 pub/a.txt"}));
  ASSERT_TRUE(OpenFTPFolder(*viewer, *accounts, Child(pub, "100%#1")));
  EXPECT_EQ(Children(Child(pub, "100%#1")), std::vector<std::string>{"deep.txt 18 pub/100%#1/deep.txt"});
  // The link leads nowhere: no children, and the site still answers.
  EXPECT_FALSE(OpenFTPFolder(*viewer, *accounts, Child(*plain, "docs")));
  EXPECT_TRUE(Child(*plain, "docs").Children().empty());

  TMSTreeNode* rooted = ConnectFTPSite(*viewer, *accounts, host.messages, AddSite("Rooted", "wonder", "pub"),
                                       std::make_shared<TCurlFtpClient>());
  ASSERT_NE(rooted, nullptr) << accounts->LastError();
  // The same folder as pub above, but with pub as the site's root the paths lose their "pub/"
  // prefix.
  EXPECT_EQ(Children(*rooted), (std::vector<std::string>{"100%#1 17 100%#1", "docs 17 Docs", "notes 17 Notes",
                                                         "a.txt 18 a.txt"}));
  ASSERT_TRUE(OpenFTPFolder(*viewer, *accounts, Child(*rooted, "100%#1")));
  EXPECT_EQ(Children(Child(*rooted, "100%#1")), std::vector<std::string>{"deep.txt 18 100%#1/deep.txt"});
  EXPECT_EQ(tree.TopNodes().size(), 2u);
  // Opening the dead link failed without a message; the one text expected below comes from the
  // failed login alone.
  EXPECT_TRUE(host.messages.shown.empty());

  EXPECT_EQ(ConnectFTPSite(*viewer, *accounts, host.messages, AddSite("Wrong", "wrong"),
                           std::make_shared<TCurlFtpClient>()),
            nullptr);
  EXPECT_EQ(host.messages.Texts(), std::vector<std::string>{kFTPConnectFailed});
  // Still the two sites from before: the failed connection left no empty node behind.
  EXPECT_EQ(tree.TopNodes().size(), 2u);
}

}  // namespace
}  // namespace tesser
