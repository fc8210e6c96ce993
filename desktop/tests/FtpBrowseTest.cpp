/*
 * Browses FTP sites in the viewer against a fake client that serves listings from memory and
 * records its calls. Connecting a stored account adds a top node and lists its root. Opening a
 * folder node lists that folder below it, and closing the site removes its nodes and logs out. The
 * checks compare the tree, the viewer's lists and the client's calls, which must agree after each
 * step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/FtpBrowse.h"
#include "desktop/testing/FakeFtpClient.h"
#include "desktop/tests/FtpViewerBed.h"

namespace tesser {
namespace {

using testing::FakeFtpClient;

// The file stands between the two folders and the names mix upper and lower case, so the tests can
// see that nodes are sorted and that a node's own text is lower case while its path keeps the
// server's spelling.
constexpr char kRootListing[] =
    "drwxr-xr-x 2 u g 4096 Jan 1 00:00 Docs\r\n"
    "-rw-r--r-- 1 u g 3 Jan 1 00:00 Read.Me\r\n"
    "drwxr-xr-x 2 u g 4096 Jan 1 00:00 Empty\r\n";

class FtpBrowseTest : public testing::FtpViewerBed {
 protected:
  std::shared_ptr<FakeFtpClient> Site(const std::string& root) {
    auto client = std::make_shared<FakeFtpClient>();
    // Must match the stored account in server, port, login and password. The accounts here are
    // added without a port, which makes it 21.
    client->logins.insert({"ftp.test", "21", "alice", "wonder"});
    client->folders[root] = kRootListing;
    client->folders[JoinRemotePath(root, "Docs")] = "-rw-r--r-- 1 u g 3 Jan 1 00:00 Deep.txt\r\n";
    client->folders[JoinRemotePath(root, "Empty")] = "";
    return client;
  }
};

TEST_F(FtpBrowseTest, ConnectAddsTheSiteWithItsRootAndADoubleClickListsAFolderByItsWholePath) {
  for (const std::string root : {"", "pub/in"}) {
    // Takes the first pass's site away, so the counts below start from nothing.
    viewer->RemoveFromViewer(true);
    auto client = Site(root);
    const std::string name = root.empty() ? "Plain" : "Rooted";
    const std::string line =
        MakeDisplayName(name, Add(Account(name, "ftp.test", "alice", "wonder", root)), "Secure FTP");
    TMSTreeNode* site = ConnectFTPSite(*viewer, *accounts, host.messages, line, client);
    ASSERT_NE(site, nullptr) << root;
    EXPECT_EQ(site->Text, name);
    EXPECT_EQ(site->Data->Kind, vkFTPSite);
    EXPECT_EQ(site->Data->FullPath, KeyIdOfDisplayName(line));
    EXPECT_EQ(site->Data->FTPClient, client);
    // Sorted: folders before files.
    EXPECT_EQ(Children(*site),
              (std::vector<std::string>{"docs 17 Docs", "empty 17 Empty", "read.me 18 Read.Me"}))
        << root;
    // The site itself and its two folders are containers; Read.Me is the one file so far.
    EXPECT_EQ(viewer->Lists().Containers.size(), 3u);
    EXPECT_EQ(viewer->Lists().Files.size(), 1u);

    TMSTreeNode& docs = Child(*site, "docs");
    EXPECT_TRUE(OpenFTPFolder(*viewer, *accounts, docs));
    EXPECT_TRUE(docs.Expanded);
    // The path is relative to the site's root: it reads Docs/Deep.txt even when the root is
    // pub/in. The root is joined on only when the server is asked, as the expected calls show.
    EXPECT_EQ(Children(docs), std::vector<std::string>{"deep.txt 18 Docs/Deep.txt"});
    EXPECT_FALSE(OpenFTPFolder(*viewer, *accounts, docs)) << "listed already";
    EXPECT_FALSE(OpenFTPFolder(*viewer, *accounts, Child(docs, "deep.txt"))) << "a file";

    // The log is compared whole, so a second listing of Docs or an attempt to list a file would
    // fail here. The change of folder is sent only when the account has a root.
    std::vector<std::string> expected = {"connect ftp.test:21 alice"};
    if (!root.empty()) expected.push_back("cd " + root);
    expected.insert(expected.end(), {"list " + root, "list " + JoinRemotePath(root, "Docs")});
    EXPECT_EQ(client->calls, expected) << root;
    // The fetched listing passes through a local file, which must not stay behind.
    EXPECT_FALSE(std::filesystem::exists(accounts->Settings().ListingFile));
  }
  EXPECT_TRUE(host.messages.shown.empty());
}

TEST_F(FtpBrowseTest, CloseOnASiteTakesItsNodeAndListingAwayAndLogsOut) {
  auto first = Site("");
  auto second = Site("");
  TMSTreeNode* one = ConnectFTPSite(*viewer, *accounts, host.messages,
                                    Add(Account("One", "ftp.test", "alice", "wonder")), first);
  TMSTreeNode* two = ConnectFTPSite(*viewer, *accounts, host.messages,
                                    Add(Account("Two", "ftp.test", "alice", "wonder")), second);
  ASSERT_TRUE(one != nullptr && two != nullptr);
  ASSERT_TRUE(OpenFTPFolder(*viewer, *accounts, Child(*one, "docs")));
  // Only a site closes: "Close" on anything else does nothing.
  tree.MoveCaret(&Child(*one, "docs"));
  viewer->CloseFTPSite();
  EXPECT_EQ(tree.TopNodes().size(), 2u);

  // The two sites have six containers and three files at this point. Closing this one must take
  // three containers and two files, with Deep.txt below its opened folder among them.
  tree.MoveCaret(one);
  viewer->CloseFTPSite();
  ASSERT_EQ(tree.TopNodes().size(), 1u);
  EXPECT_EQ(tree.TopNodes()[0].get(), two);
  EXPECT_EQ(first->calls.back(), "quit");
  // Only the test's own pointer is left. A node or list entry that still held the client would
  // keep it alive after the logout.
  EXPECT_EQ(first.use_count(), 1) << "the viewer holds the closed site's client no more";
  EXPECT_EQ(viewer->Lists().Containers.size(), 3u);  // the other site and its two folders
  EXPECT_EQ(viewer->Lists().Files.size(), 1u);
  EXPECT_EQ(second->calls.size(), 2u) << "connect and list: the other site is untouched";
}

TEST_F(FtpBrowseTest, FailuresShowTheConnectErrorOrLeaveTheFolderEmpty) {
  auto refused = Site("");
  // Without a known login the fake refuses the connection.
  refused->logins.clear();
  const std::string key_id = Add(Account("Site", "ftp.test", "alice", "wonder"));
  EXPECT_EQ(ConnectFTPSite(*viewer, *accounts, host.messages, key_id, refused), nullptr);
  EXPECT_EQ(host.messages.Texts(), std::vector<std::string>{kFTPConnectFailed});
  EXPECT_TRUE(tree.Empty());
  EXPECT_TRUE(viewer->Lists().Containers.empty());
  EXPECT_EQ(refused.use_count(), 1) << "the viewer keeps no client it could not connect";
  EXPECT_EQ(ConnectFTPSite(*viewer, *accounts, host.messages, "FTP00000", Site("")), nullptr);
  // The recorded messages add up, so the second entry belongs to the missing account, which gets
  // the same text as a refused login.
  EXPECT_EQ(host.messages.Texts(), (std::vector<std::string>{kFTPConnectFailed, kFTPConnectFailed}))
      << "an account that is not there";

  // A folder whose listing cannot be fetched stays without children, and may be tried again.
  auto client = Site("");
  TMSTreeNode* site = ConnectFTPSite(*viewer, *accounts, host.messages, key_id, client);
  ASSERT_NE(site, nullptr);
  // Taken away only after connecting, so the folder has its node but can no longer be listed.
  client->folders.erase("Docs");
  TMSTreeNode& docs = Child(*site, "docs");
  EXPECT_FALSE(OpenFTPFolder(*viewer, *accounts, docs));
  EXPECT_TRUE(docs.Children().empty());
  EXPECT_FALSE(std::filesystem::exists(accounts->Settings().ListingFile));
  // An empty folder counts as opened, unlike one whose listing failed, though both end without
  // children.
  EXPECT_TRUE(OpenFTPFolder(*viewer, *accounts, Child(*site, "empty")));
  EXPECT_TRUE(Child(*site, "empty").Children().empty());
}

}  // namespace
}  // namespace tesser
