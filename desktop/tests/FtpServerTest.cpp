/*
 * Runs the FTP client, the account connection and the archive store against a private FTP server
 * on loopback. Each test adds an account, connects a TCurlFtpClient through it, then lists,
 * uploads or stores, and compares the result with the server's home folder on disk. Remote paths
 * are joined from the client's StartFolder and a path below it, so the same calls work for
 * accounts with and without a root folder. Without root rights the server tests skip; the
 * path-joining test needs no server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/FtpCurlClient.h"
#include "desktop/FtpListing.h"
#include "desktop/FtpStore.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/tests/FtpBed.h"
#include "desktop/tests/FtpPeer.h"
#include "desktop/tests/FtpSite.h"

namespace tesser {
namespace {

using testing::FolderNames;
using testing::FtpPeer;
using testing::FtpSite;
using testing::PrivateLoopback;
using testing::Slurp;
using testing::WriteText;

// GoogleTest builds a new fixture for each test, so every test starts with its own site folder and
// server and sees no uploads from another.
class FtpServerTest : public testing::FtpBed {
 protected:
  // The skip returns from SetUp before anything is started, and GoogleTest then leaves out the
  // test body, so server stays null without harm to the tests.
  void SetUp() override {
    if (!FtpSite::CanStart()) GTEST_SKIP() << FtpSite::kCannotStart;
    FtpBed::SetUp();
    site.Start();
    home = site.home;
    server = site.server.get();
  }

  // The names of a folder below the client's start folder, as the viewer shows them.
  std::vector<std::string> Listed(IFtpClient& client, const std::string& node_path) {
    // The server gets the path with the start folder in front, while the parser gets node_path
    // alone. With start folder "pub" and node "100%#1" the client lists pub/100%#1, but the
    // entry's path is 100%#1/deep.txt. A failed listing comes back as one text starting with
    // "failed: ", so a comparison shows the reason.
    const std::string file = accounts->Settings().ListingFile;
    if (!client.List(JoinRemotePath(client.StartFolder, node_path), file))
      return {"failed: " + client.LastError()};
    std::vector<std::string> shown;
    for (const TFTPListingEntry& entry : ReadFTPListing(file, node_path))
      shown.push_back(std::to_string(entry.Kind) + " " + entry.Shown + " " + entry.FullPath);
    return shown;
  }

  FtpSite site;
  std::filesystem::path home;
  FtpPeer* server = nullptr;
};

// Listing goes through a file that ReadFTPListing deletes after use; a failed download must not
// leave one either, or the next folder could show stale entries.
TEST_F(FtpServerTest, ConnectedAccountListsItsRootAndFoldersBelow) {
  TCurlFtpClient client;
  ASSERT_TRUE(accounts->ConnectFTPAccount(Add(Account("Site", server->Address(), "alice", "wonder")), client))
      << accounts->LastError();
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(client.StartFolder, "");
  // A server-side link shows under its own name.
  EXPECT_EQ(Listed(client, ""), (std::vector<std::string>{"17 docs docs", "17 pub pub"}));
  // "My Notes" appears as Notes because the parser keeps the last word. The name 100%#1 holds two
  // characters with a meaning in URLs, so the listing below it succeeds only if they reach the
  // server unchanged.
  EXPECT_EQ(Listed(client, "pub"), (std::vector<std::string>{"17 100%#1 pub/100%#1", "17 docs pub/Docs",
                                                             "17 notes pub/Notes", "18 a.txt pub/a.txt"}));
  EXPECT_EQ(Listed(client, "pub/100%#1"), (std::vector<std::string>{"18 deep.txt pub/100%#1/deep.txt"}));
  EXPECT_FALSE(std::filesystem::exists(accounts->Settings().ListingFile));
  EXPECT_EQ(Listed(client, "pub/missing").front().substr(0, 8), "failed: ");
  EXPECT_FALSE(std::filesystem::exists(accounts->Settings().ListingFile)) << "no listing left behind";

  // An account with a root folder lists from there, by a relative or an absolute path.
  for (const std::string root : {"pub", "/pub/"}) {
    TCurlFtpClient rooted;
    ASSERT_TRUE(accounts->ConnectFTPAccount(
        Add(Account("Rooted", server->Address(), "alice", "wonder", root)), rooted))
        << accounts->LastError();
    // Both spellings of the root must reach the folder listed above as pub, which has four
    // entries.
    EXPECT_EQ(Listed(rooted, "").size(), 4u) << root;
    EXPECT_EQ(Listed(rooted, "100%#1"), (std::vector<std::string>{"18 deep.txt 100%#1/deep.txt"})) << root;
  }
}

TEST_F(FtpServerTest, FailedLoginsAndMissingRootsLeaveTheClientUnconnected) {
  struct Case {
    const char* name;
    TFTPAccount account;
  };
  const std::string nowhere = PrivateLoopback(2);  // nothing listens there
  TFTPAccount via_dial_up = Account("d", nowhere, "alice", "wonder");
  via_dial_up.ViaProxy = false;
  via_dial_up.Proxy = PrivateLoopback(3);  // a profile name is tried as a proxy host
  for (const Case& c : {Case{"wrong password", Account("w", server->Address(), "alice", "wrong")},
                        Case{"unknown user", Account("u", server->Address(), "bob", "wonder")},
                        Case{"no server", Account("n", nowhere, "alice", "wonder")},
                        Case{"missing root", Account("r", server->Address(), "alice", "wonder", "gone")},
                        Case{"dial-up profile", via_dial_up}}) {
    TCurlFtpClient client;
    EXPECT_FALSE(accounts->ConnectFTPAccount(Add(c.account), client)) << c.name;
    EXPECT_FALSE(client.Connected()) << c.name;
    // A failed connection must not leave the password in the client, nor, as the next check shows,
    // put the stored one into the error text.
    EXPECT_EQ(client.Password, "") << c.name;
    EXPECT_EQ(accounts->LastError().find("wonder"), std::string::npos) << c.name;
  }
  // The same made-up line returns true in the proxy test, where the client is already connected
  // and the account is not needed.
  TCurlFtpClient client;
  EXPECT_FALSE(accounts->ConnectFTPAccount("FTP00000", client)) << "no such account";
}

// With a proxy set, the client connects to the proxy's address and port and names the real server
// in the login: user alice for server H logs in as alice@H. The folder "through" exists only in
// the proxy user's home, so seeing it proves which server answered.
TEST_F(FtpServerTest, ProxyRouteLogsInAsLoginAtServerOnTheStoredPort) {
  // The proxy is a second server, on a port of its own (the account keeps four digits); its user is named
  // after the unreachable server.
  const std::string nowhere = PrivateLoopback(2);
  const std::string proxy_address = PrivateLoopback(4);
  const std::uint16_t proxy_port = FtpPeer::FreeShortPort(proxy_address);
  const std::filesystem::path proxied = site.folder.Path() / "proxied";
  std::filesystem::create_directories(proxied / "through");
  FtpPeer proxy(proxy_address, proxy_port, {{"alice@" + nowhere, "wonder", proxied}});

  TFTPAccount account = Account("Proxied", nowhere, "alice", "wonder");
  account.Proxy = proxy_address;
  account.ProxyPort = std::to_string(proxy_port);
  TCurlFtpClient client;
  // The account's own server does not exist, so this can succeed by way of the proxy alone.
  ASSERT_TRUE(accounts->ConnectFTPAccount(Add(account), client)) << accounts->LastError();
  EXPECT_EQ(client.Host, proxy_address);
  EXPECT_EQ(client.UserName, "alice@" + nowhere);
  EXPECT_EQ(client.TimeoutSeconds, 30);
  EXPECT_EQ(Listed(client, ""), std::vector<std::string>{"17 through through"});

  // Connected already: nothing more is tried.
  EXPECT_TRUE(accounts->ConnectFTPAccount("FTP00000", client));
}

TEST_F(FtpServerTest, UploadStoresTheBytesUnchangedAndReportsTheirSize) {
  TCurlFtpClient client;
  ASSERT_TRUE(
      accounts->ConnectFTPAccount(Add(Account("Site", server->Address(), "alice", "wonder", "pub")), client));
  // CRLF beside a bare LF would show a text-mode transfer that rewrites line ends, and the NUL
  // would show a copy that stops at the end of a C string. The size is 11 + 1 + 70000 = 70012
  // bytes.
  std::string bytes = "line\r\nnext\n";
  bytes += std::string(1, '\0') + std::string(70000, '\x9a');
  const std::string local = work / "up.twf";
  WriteText(local, bytes);
  // Spaces and a percent sign stand in both folder and file position, so path quoting is checked
  // for each part of the path.
  const std::string remote = JoinRemotePath(client.StartFolder, "My Notes/a b%.twf");
  ASSERT_TRUE(client.Upload(local, remote)) << client.LastError();
  EXPECT_EQ(Slurp(home / "pub/My Notes/a b%.twf"), bytes);
  EXPECT_EQ(client.RemoteSize(remote), static_cast<std::int64_t>(bytes.size()));
  // A missing file reports -1, which keeps it apart from an empty file of size 0.
  EXPECT_EQ(client.RemoteSize(JoinRemotePath(client.StartFolder, "none.twf")), -1);
  // An upload does not create missing folders, and a missing local file fails as well.
  EXPECT_FALSE(client.Upload(local, JoinRemotePath(client.StartFolder, "missing/x.twf")));
  EXPECT_FALSE(client.Upload(work / "absent", JoinRemotePath(client.StartFolder, "x.twf")));

  client.Quit();
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(client.Password, "");
}

// The three attempts share one client, account and message list, so their order matters: both
// failures must leave the sources in place for the last attempt, which removes them.
TEST_F(FtpServerTest, ArchiveIsStoredInTheChosenFolderForTheKeysOwnerAndOnlyThenAreSourcesShredded) {
  // Bob's pair is placed twice: among his own keys, so that he can decrypt, and among this
  // desktop's recipients, so that the archive can be encrypted for him.
  const testing::TestKeyPair& bobs_pair = testing::StrongPair(1);
  auto bob = Desktop("Bob");
  AddOwnPair(*bob, bobs_pair, "bob@x.test");
  AddRecipient(*engine, bobs_pair, "bob@x.test");
  const std::string bobs_line = DisplayLine(bobs_pair, "bob@x.test");
  const std::string line = Add(Account("Rooted", server->Address(), "alice", "wonder", "pub"));
  TCurlFtpClient client;
  ASSERT_TRUE(accounts->ConnectFTPAccount(line, client)) << accounts->LastError();
  testing::ScriptedMessages messages;

  // A folder that is not there: the error with its reason, the sources and the account as they were.
  TFTPStoreRequest request{bobs_line, "Missing", "a.twf", true, true, 1};
  EXPECT_FALSE(StoreAtFTPSite(*accounts, *files, client, line, {Job()}, request, messages));
  ASSERT_EQ(messages.Texts().size(), 1u);
  // The first 23 characters are the fixed line with its line break; the reason that follows varies
  // and is not compared.
  EXPECT_EQ(messages.Texts()[0].substr(0, 23), "Error encrypting files\n");
  EXPECT_TRUE(std::filesystem::exists(src / "x/a.txt"));
  EXPECT_TRUE(FolderNames(work.Path()).empty()) << "the temporary archive is shredded";
  TKeyRecord record;
  TFTPAccount account;
  ASSERT_TRUE(accounts->ReadFTPAccount(line, record, account));
  // The key is remembered as the account's default only after a store succeeds, so a failed one
  // leaves the field empty.
  EXPECT_EQ(account.DefaultKeyId, "");

  // A key that is not there: nothing reaches the site.
  request.TargetFolder = "My Notes";
  request.KeyLine = "nobody/K0000000:Staff";
  EXPECT_FALSE(StoreAtFTPSite(*accounts, *files, client, line, {Job()}, request, messages));
  EXPECT_TRUE(FolderNames(home / "pub/My Notes").empty());

  request.KeyLine = bobs_line;
  // The name is given without an extension and the file arrives as "a b.twf".
  request.FileName = "a b";
  ASSERT_TRUE(StoreAtFTPSite(*accounts, *files, client, line, {Job()}, request, messages))
      << messages.Texts().back();
  const std::string stored = home / "pub/My Notes/a b.twf";
  std::vector<std::string> entries;
  std::string zip_path;
  auto bobs = FileSet(*bob, "");
  ASSERT_TRUE(bobs->DecryptFile(stored, entries, zip_path)) << bob->LastError;
  // Two sources share the name a.txt, so the archive must keep their folders to tell them apart.
  EXPECT_EQ(entries, (std::vector<std::string>{"x/a.txt", "y/a.txt"}));
  EXPECT_FALSE(std::filesystem::exists(src / "x/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(src / "y/a.txt"));
  ASSERT_TRUE(accounts->ReadFTPAccount(line, record, account));
  EXPECT_EQ(account.DefaultKeyId, bobs_pair.KeyId);
  // One message for each of the two failures; the successful store adds none.
  EXPECT_EQ(messages.Texts().size(), 2u);
}

// An empty side adds no slash. Trailing slashes of the left side fold into one, so "/srv//" and
// "a" give "/srv/a", but a lone "/" must keep its slash, or the absolute path "/a" would turn into
// the relative "a".
TEST(FtpRemotePathTest, JoinKeepsTheSideThatIsGiven) {
  EXPECT_EQ(JoinRemotePath("", ""), "");
  EXPECT_EQ(JoinRemotePath("", "a/b"), "a/b");
  EXPECT_EQ(JoinRemotePath("pub/", ""), "pub");
  EXPECT_EQ(JoinRemotePath("pub", "a"), "pub/a");
  EXPECT_EQ(JoinRemotePath("/", "a"), "/a");
  EXPECT_EQ(JoinRemotePath("/srv//", "a"), "/srv/a");
}

}  // namespace
}  // namespace tesser
