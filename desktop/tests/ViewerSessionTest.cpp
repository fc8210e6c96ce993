#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/ViewerSession.h"
#include "desktop/testing/FakeFtpClient.h"
#include "desktop/testing/ScriptedViewerHost.h"
#include "desktop/tests/ArchiveBed.h"
#include "platform/testing/RecordingCommandRunner.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The tree as text: each node's name, its children in brackets.
std::string Shape(const std::vector<std::unique_ptr<TMSTreeNode>>& nodes) {
  // Commas separate siblings and brackets appear only round children, so a folder d holding sub
  // with c.txt, followed by f.txt, reads d(sub(c.txt)),f.txt. An archive without entries looks
  // like a plain file here; its Kind has to be checked separately.
  std::string text;
  for (const auto& node : nodes) {
    if (!text.empty()) text += ",";
    text += node->Text;
    if (!node->Children().empty()) text += "(" + Shape(node->Children()) + ")";
  }
  return text;
}

// The actions' shown items and enabled buttons, by name.
std::string Describe(const TViewerActions& a) {
  // The order here fixes the order in every expected string. Buttons carry an ampersand in their
  // names, which keeps the button "&Extract" apart from the menu item "Extract".
  const std::pair<bool, const char*> parts[] = {
      {a.ArchiveButton, "&Archive"},
      {a.ExtractButton, "&Extract"},
      {a.ShredButton, "&Shred"},
      {a.SignButton, "Sig&n"},
      {a.Open, "Open"},
      {a.Close, "Close"},
      {a.Separator1, "-1"},
      {a.TesserArchive, "TesserMail archive"},
      {a.WinZipArchive, "WinZip archive"},
      {a.Extract, "Extract"},
      {a.Shred, "Shred"},
      {a.Sign, "Sign"},
      {a.Separator2, "-2"},
      {a.RemoveFromViewer, "Remove from viewer"},
      {a.ClearViewer, "Clear viewer"},
      {a.Separator3, "-3"},
  };
  std::string text;
  for (const auto& [on, name] : parts)
    if (on) text += text.empty() ? std::string(name) : std::string("|") + name;
  return text;
}

class ViewerSessionTest : public testing::ArchiveBed {
 protected:
  void SetUp() override {
    ArchiveBed::SetUp();
    engine_ = Desktop("Alice");
    set_ = FileSet(*engine_, "");
    tree_.MultiSelect = true;
    session_ = std::make_unique<TViewerSession>(tree_, *set_, host_, holds_,
                                                TViewerContext{work.Path().string() + "/", true, 1});
    // The default runner is shared by the whole process. Replacing it makes opening a file record
    // a command instead of starting a program.
    SetDefaultCommandRunner(&runner_);
  }
  void TearDown() override {
    // runner_ is a member of the fixture, so the shared pointer must be cleared before the fixture
    // is destroyed, or later tests would reach a dead object.
    SetDefaultCommandRunner(nullptr);
    session_.reset();
    ArchiveBed::TearDown();
  }

  std::string File(const std::string& name, const std::string& text = "data") {
    testing::WriteText(src / name, text);
    return src / name;
  }
  // A password archive of the two files named a.txt (entries x/a.txt and y/a.txt).
  std::string Twf(const std::string& name, const std::string& password = "pw") {
    auto maker = FileSet(*engine_, out / name);
    EXPECT_TRUE(maker->EncryptFiles({Job()}, password, true)) << engine_->LastError;
    return out / name;
  }
  // A Zip archive of the files below src/folder, under their names there.
  std::string Zip(const std::string& name, const std::string& folder, const Strings& files) {
    // The files are written below src/folder, and that folder is passed as the base, so its name
    // does not get into the archive: zsrc/x/a.txt becomes the entry x/a.txt with the text "in
    // x/a.txt".
    Strings paths;
    for (const std::string& file : files) paths.push_back(File(folder + "/" + file, "in " + file));
    EXPECT_TRUE(set_->ZipFiles(out / name, paths, false, src / folder)) << engine_->LastError;
    return out / name;
  }

  // Finds a node by its text in the order GetAllNodes gives; skip passes over that many earlier
  // matches. It is lowered only on a match, because the text is compared first: Node("a.txt", 1)
  // returns the second a.txt. Without a match the test is marked as failed and null is returned.
  TMSTreeNode* Node(const std::string& text, int skip = 0) {
    std::vector<TMSTreeNode*> all;
    tree_.GetAllNodes(all);
    for (TMSTreeNode* node : all)
      if (node->Text == text && skip-- == 0) return node;
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
  // Selects the nodes in order, as clicks with Ctrl do.
  void Select(const std::vector<TMSTreeNode*>& nodes) {
    // The first press has no Ctrl and so starts a new selection; the others extend it. The list
    // must not be empty. The order of the presses matters to the tests that expect results in
    // selection order.
    tree_.LeftPress(nodes.front(), ssNone);
    for (std::size_t i = 1; i < nodes.size(); ++i) tree_.LeftPress(nodes[i], ssCtrl);
  }
  // The member hides the free function of the same name, so the call needs the namespace.
  std::string Shape() const { return tesser::Shape(tree_.TopNodes()); }

  std::unique_ptr<TTesserMGR> engine_;
  std::unique_ptr<TDesktopFileSet> set_;
  TMSTree tree_;
  testing::ScriptedViewerHost host_;
  TWorkFolderHolds holds_;
  testing::RecordingCommandRunner runner_;
  // Declared after the tree, file set, host and holds it is built with, so that it is destroyed
  // before them.
  std::unique_ptr<TViewerSession> session_;
};

TEST_F(ViewerSessionTest, AddingFoldersFilesAndMissingPaths) {
  const std::string folder = src / "d";
  File("d/b.txt");
  File("d/A.txt");
  File("d/sub/c.txt");
  fs::create_directories(src / "empty");
  const std::string file = File("f.txt");
  session_->AddToViewer({folder, folder + "/", file, file, src / "empty", src / "gone.txt"});

  // Folders before files, names without regard to case; a folder once, a file as often as added.
  EXPECT_EQ(Shape(), "d(sub(c.txt),A.txt,b.txt),f.txt,f.txt,gone.txt");
  // The two containers are d and sub; the empty folder gets neither a node nor an item. The six
  // files are b.txt, A.txt, c.txt, f.txt twice and gone.txt.
  EXPECT_EQ(session_->Lists().Containers.size(), 2u);
  EXPECT_EQ(session_->Lists().Files.size(), 6u);
  const TViewerItem& missing = *Node("gone.txt")->Data;
  EXPECT_EQ(missing.Kind, vkFile);
  EXPECT_EQ(missing.FullPath, src / "gone.txt");
  EXPECT_EQ(Node("c.txt")->Data->Parent, Node("sub")->Data);
  EXPECT_EQ(Node("d")->Data->Parent, nullptr);
  EXPECT_EQ(host_.busy, (Strings{kBuildingList, testing::ScriptedViewerHost::kHidden}));
  EXPECT_EQ(host_.timer_restarts, 1);
  EXPECT_TRUE(host_.messages.shown.empty());

  // A refused logon adds nothing.
  host_.logon = false;
  session_->AddToViewer({src / "more.txt"});
  // The refused call still reaches the host's expand step, hence the count of 2, but ends before
  // the busy text: busy keeps the two records of the first call.
  EXPECT_EQ(host_.expands, 2);
  EXPECT_EQ(session_->Lists().Files.size(), 6u);
  EXPECT_EQ(host_.busy.size(), 2u);
}

TEST_F(ViewerSessionTest, LinksAreFollowedOnlyWhenAddedDirectlyWithExpandLinks) {
  const std::string target = File("t.txt");
  fs::create_symlink(target, src / "ln");
  File("withlink/real.txt");
  fs::create_symlink(target, src / "withlink/inner");
  fs::create_symlink(src / "withlink", src / "folderlink");
  // With ExpandLinks the folder link reaches a folder the viewer already shows, so it is skipped.
  for (const bool expand_links : {true, false}) {
    SCOPED_TRACE(expand_links);
    session_->RemoveFromViewer(true);
    session_->Context().ExpandLinks = expand_links;
    session_->AddToViewer({src / "ln", src / "withlink", src / "folderlink"});
    // With links expanded, ln turns into its target and the node is named t.txt. Without, both
    // links stay as childless nodes after the real folder, even the one that points to a folder.
    // The link inside withlink is missing either way.
    if (expand_links) {
      EXPECT_EQ(Shape(), "withlink(real.txt),t.txt");
      EXPECT_EQ(Node("t.txt")->Data->FullPath, target);
    } else {
      EXPECT_EQ(Shape(), "withlink(real.txt),folderlink,ln");
      EXPECT_EQ(Node("ln")->Data->Kind, vkFile);
      EXPECT_EQ(Node("ln")->Data->FullPath, src / "ln");
    }
  }
}

TEST_F(ViewerSessionTest, TheLinksLeftOutOfAFolderAreToldOncePerFolderAdded) {
  const std::string target = File("t.txt");
  File("mixed/real.txt");
  fs::create_symlink(target, src / "mixed/one");
  File("mixed/sub/deep.txt");
  fs::create_symlink(target, src / "mixed/sub/two");
  fs::create_directories(src / "links");
  fs::create_symlink(target, src / "links/a");
  fs::create_symlink(src / "mixed", src / "links/b");
  File("plain/p.txt");
  session_->AddToViewer({src / "mixed", src / "links", src / "plain"});
  // The folder of links alone shows nothing and is not added, but the person hears of it.
  EXPECT_EQ(Shape(), "mixed(sub(deep.txt),real.txt),plain(p.txt)");
  // Links are counted through the whole tree below the folder that was added: mixed has one
  // directly and one in sub, which makes 2 in a single message. Links to files and to folders both
  // count, and plain, which has none, gets no message.
  EXPECT_EQ(host_.messages.Texts(),
            (Strings{LinksLeftOutText(src / "mixed", 2), LinksLeftOutText(src / "links", 2)}));
  EXPECT_EQ(LinksLeftOutText("/f", 1), "/f: 1 link was left out; the viewer follows no link inside a folder");
}

TEST_F(ViewerSessionTest, EncryptedArchiveShowsItsEntriesAndKeepsItsDecryptedCopy) {
  const std::string twf = Twf("p.twf");
  AnswerPasswords(*engine_, "pw");
  session_->AddToViewer({twf});
  EXPECT_EQ(Shape(), "p.twf(a.txt,a.txt)");
  // Both entries show the same text, so only FullPath tells them apart. The decrypted copy sits
  // directly in the working folder, and its path stays with the archive's item for later
  // extraction.
  const TViewerItem& archive = *Node("p.twf")->Data;
  EXPECT_EQ(archive.Kind, vkEncryptedArchive);
  ASSERT_FALSE(archive.DecryptedCopy.empty());
  EXPECT_EQ(fs::path(archive.DecryptedCopy).parent_path(), work.Path());
  EXPECT_TRUE(fs::exists(archive.DecryptedCopy));
  EXPECT_EQ(Node("a.txt", 0)->Data->Kind, vkEncryptedEntry);
  EXPECT_EQ(Node("a.txt", 0)->Data->FullPath, "x/a.txt");
  EXPECT_EQ(Node("a.txt", 1)->Data->FullPath, "y/a.txt");
  EXPECT_EQ(asked, Strings{twf});
  EXPECT_TRUE(host_.messages.shown.empty());
}

TEST_F(ViewerSessionTest, EncryptedArchiveThatDoesNotOpenGivesOneError) {
  const std::string twf = Twf("p.twf");
  struct Case {
    const char* what;
    bool cancel;
    std::size_t questions;
  };
  for (const Case& c : {Case{"three wrong passwords", false, 3}, Case{"a cancel ends at once", true, 1}}) {
    SCOPED_TRACE(c.what);
    // The viewer, the messages and the list of questions are emptied so that the counts below
    // belong to this case alone.
    session_->RemoveFromViewer(true);
    host_.messages.shown.clear();
    asked.clear();
    AnswerPasswords(*engine_, "wrong", c.cancel);
    session_->AddToViewer({twf});
    EXPECT_EQ(asked.size(), c.questions);
    EXPECT_EQ(host_.messages.Texts(), Strings{"Error decrypting file p.twf"});
    // The archive stays in the tree as a node without children, and its empty DecryptedCopy tells
    // that there is nothing to extract from or to shred.
    EXPECT_EQ(Shape(), "p.twf");
    EXPECT_EQ(Node("p.twf")->Data->DecryptedCopy, "");
  }
  // The password prompt is the window's again afterwards.
  EXPECT_TRUE(static_cast<bool>(engine_->OnPassword));
}

TEST_F(ViewerSessionTest, ArchivesListTheirEntriesOrSayTheyCannotBeRead) {
  const std::string zip = Zip("z.zip", "zsrc", {"x/a.txt", "b.txt"});
  File("bad.zip", "not an archive at all");
  session_->AddToViewer({zip, src / "bad.zip"});
  // Siblings are sorted by name, not by the order they were added in. An archive that cannot be
  // read keeps the kind its extension gave it and has no children.
  EXPECT_EQ(Shape(), "bad.zip,z.zip(a.txt,b.txt)");
  EXPECT_EQ(Node("a.txt")->Data->Kind, vkZipEntry);
  EXPECT_EQ(Node("a.txt")->Data->FullPath, "x/a.txt");
  EXPECT_EQ(Node("bad.zip")->Data->Kind, vkZip);
  EXPECT_EQ(host_.messages.Texts(), Strings{"Could not read file bad.zip"});
}

TEST_F(ViewerSessionTest, ClickOffersTheActionsOfTheFocusedKind) {
  struct Case {
    TViewerItemKind kind;
    int mask;
    const char* shown;  // "" with kActionsUnchanged: as the case before
  };
  const char* const kEntry = "&Extract|Open|-1|Extract|-2|Remove from viewer|Clear viewer|-3";
  const char* const kArchive =
      "&Archive|&Extract|&Shred|Sig&n|TesserMail archive|WinZip archive|Extract|Shred|Sign|-2|"
      "Remove from viewer|Clear viewer|-3";
  // The cases run in one session and their order counts: vkArchiveFolder expects the actions left
  // by vkFolder, and vkShortcut those left by vkUueEntry. A case moved elsewhere still works, as
  // the loop carries the last applied state in before, but a new unchanged kind should not come to
  // rely on a fixed string.
  const Case cases[] = {
      {vkFTPSite, 8, "Close|-1|Remove from viewer|Clear viewer|-3"},
      {vkFolder, 2,
       "&Archive|&Shred|Sig&n|TesserMail archive|WinZip archive|Shred|Sign|-2|Remove from viewer|Clear "
       "viewer|-3"},
      {vkArchiveFolder, kActionsUnchanged, ""},
      {vkEncryptedArchive, 6, kArchive},
      {vkZip, 6, kArchive},
      {vkArj, 6, kArchive},
      {vkArc, 6, kArchive},
      {vkCab, 6, kArchive},
      {vkUue, 6, kArchive},
      {vkFile, 3,
       "&Archive|&Shred|Sig&n|Open|-1|TesserMail archive|WinZip archive|Shred|Sign|-2|Remove from "
       "viewer|Clear viewer|-3"},
      {vkEncryptedEntry, 5, kEntry},
      {vkZipEntry, 5, kEntry},
      {vkArjEntry, 5, kEntry},
      {vkArcEntry, 5, kEntry},
      {vkCabEntry, 5, kEntry},
      {vkUueEntry, 5, kEntry},
      {vkShortcut, kActionsUnchanged, ""},
      // Nothing offered, but "Clear viewer" stays as it was.
      {vkFTPFolder, 0, "Clear viewer|-3"},
      {vkFTPFile, 4, "&Extract|Extract|-2|Remove from viewer|Clear viewer|-3"},
  };
  std::string before = Describe(session_->Actions());
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(TViewerSession::ActionMaskOf(c.kind), c.mask);
    // Nodes are built directly, with made-up paths and in neither list, so kinds that need a
    // server or an archive can be clicked without one.
    TMSTreeNode& node =
        session_->AddViewerNode(session_->NewViewerItem(TViewerList::None, "/p", "n", c.kind), nullptr);
    const std::size_t applied = host_.applied.size();
    tree_.LeftPress(&node, ssNone);
    session_->Click();
    // An unchanged kind must not call the host at all, while the others call it exactly once. The
    // assertion on the size also guards the use of back().
    if (c.mask == kActionsUnchanged) {
      EXPECT_EQ(host_.applied.size(), applied);
      EXPECT_EQ(Describe(session_->Actions()), before);
    } else {
      ASSERT_EQ(host_.applied.size(), applied + 1);
      EXPECT_EQ(Describe(host_.applied.back()), c.shown);
      before = c.shown;
    }
  }
  // Every click restarts the timer, even one that leaves the actions as they were.
  EXPECT_EQ(host_.timer_restarts, static_cast<int>(std::size(cases)));
}

TEST_F(ViewerSessionTest, RemovingAnEncryptedArchiveShredsItsCopyButRemovingAnEntryDoesNot) {
  AnswerPasswords(*engine_, "pw");
  session_->AddToViewer({Twf("p.twf"), File("f.txt")});
  // Copied by value, because the item that holds the path is gone once the archive's node has been
  // removed.
  const std::string copy = Node("p.twf")->Data->DecryptedCopy;
  ASSERT_TRUE(fs::exists(copy));
  Select({Node("a.txt", 1)});
  session_->RemoveFromViewer(false);
  EXPECT_EQ(Shape(), "p.twf(a.txt),f.txt");
  EXPECT_TRUE(fs::exists(copy));
  // What remains are one entry and f.txt; the archive itself counts among the containers.
  EXPECT_EQ(session_->Lists().Files.size(), 2u);

  Select({Node("p.twf")});
  session_->RemoveFromViewer(false);
  // Removing the archive takes its remaining entry along, which leaves f.txt as the only item.
  EXPECT_EQ(Shape(), "f.txt");
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(session_->Lists().Containers.empty());
  EXPECT_EQ(session_->Lists().Files.size(), 1u);
  // Nothing selected afterwards, and nothing offered.
  EXPECT_EQ(tree_.Caret(), nullptr);
  EXPECT_EQ(tree_.SelectionCount(), 0);
  EXPECT_EQ(Describe(host_.applied.back()), "Clear viewer|-3");

  Select({Node("f.txt")});
  session_->RemoveFromViewer(false);
  EXPECT_TRUE(tree_.Empty());
  EXPECT_TRUE(session_->Lists().Files.empty());
  EXPECT_TRUE(host_.status_panel1.empty());
}

TEST_F(ViewerSessionTest, RemovingAFolderWithItsSelectedChildFreesEachOnce) {
  File("d/a.txt");
  File("d/b.txt");
  // Selected child first and folder first: either order is clean (ASan watches).
  for (const bool child_first : {true, false}) {
    SCOPED_TRACE(child_first);
    // Each round starts from an empty viewer. Removing d also destroys its children, so a child
    // that was selected too must not be touched again, whichever of the two comes first in the
    // selection.
    session_->AddToViewer({src / "d", File("keep.txt")});
    if (child_first)
      Select({Node("a.txt"), Node("d")});
    else
      Select({Node("d"), Node("b.txt")});
    session_->RemoveFromViewer(false);
    EXPECT_EQ(Shape(), "keep.txt");
    EXPECT_TRUE(session_->Lists().Containers.empty());
    EXPECT_EQ(session_->Lists().Files.size(), 1u);
    session_->RemoveFromViewer(true);
    EXPECT_TRUE(tree_.Empty());
    EXPECT_TRUE(session_->Lists().Files.empty());
  }
  // One empty text for each clearing of the whole viewer, so two for two rounds; removing a
  // selection writes none.
  EXPECT_EQ(host_.status_panel1, (Strings{"", ""}));
}

TEST_F(ViewerSessionTest, AnFTPSiteLogsOutWhenItGoes) {
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all);
    auto client = std::make_shared<testing::FakeFtpClient>();
    TViewerItem& site = session_->NewViewerItem(TViewerList::Containers, "/", "owner", vkFTPSite);
    site.FTPClient = client;
    TMSTreeNode& node = session_->AddViewerNode(site, nullptr);
    session_->AddViewerNode(session_->NewViewerItem(TViewerList::Files, "/pub/f", "f", vkFTPFile), &node);
    Select({&node});
    session_->RemoveFromViewer(all);
    EXPECT_EQ(client->calls, Strings{"quit"});
    // Only the test's own pointer is left, so the session has let go of the client as well as
    // logging out. A single "quit" shows that the site and its child do not each end the
    // connection.
    EXPECT_EQ(client.use_count(), 1);
    EXPECT_TRUE(session_->Lists().Containers.empty());
    EXPECT_TRUE(session_->Lists().Files.empty());
  }
}

// The viewer of the collecting tests: a folder, an encrypted archive, a Zip archive and a file.
class ViewerCollectTest : public ViewerSessionTest {
 protected:
  void SetUp() override {
    ViewerSessionTest::SetUp();
    File("d/A.txt");
    File("d/sub/c.txt");
    AnswerPasswords(*engine_, "pw");
    session_->AddToViewer(
        {src / "d", Twf("p.twf"), Zip("z.zip", "zsrc", {"x/a.txt", "y/a.txt"}), File("f.txt")});
    // The helpers below pick entries by position, so a different tree would make the tests use the
    // wrong nodes. The assertion stops the set-up instead.
    ASSERT_EQ(Shape(), "d(sub(c.txt),A.txt),p.twf(a.txt,a.txt),z.zip(a.txt,a.txt),f.txt");
  }
  // The entries of p.twf come earlier in the tree and are matches 0 and 1 of a.txt, which leaves 2
  // and 3 for z.zip. A.txt in d is no match, because the text is compared with case.
  TMSTreeNode* ZipEntry(int which) { return Node("a.txt", 2 + which); }
  TMSTreeNode* TwfEntry(int which) { return Node("a.txt", which); }
  std::string Copy() { return Node("p.twf")->Data->DecryptedCopy; }
};

TEST_F(ViewerCollectTest, SelectedFilesAndPaths) {
  Strings files;
  Strings folders;
  // d, sub and c.txt all lead to the same file, which must still appear once. Entries are not
  // files on disk and add nothing; only their archives do.
  session_->CollectSelectedPaths(files, true, folders);
  // Every node in tree order, and yet each path once.
  EXPECT_EQ(files,
            (Strings{src / "d/sub/c.txt", src / "d/A.txt", out / "p.twf", out / "z.zip", src / "f.txt"}));
  EXPECT_EQ(folders, (Strings{src / "d", src / "d/sub"}));
  Strings only_files;
  session_->CollectSelectedFiles(only_files, true);
  EXPECT_EQ(only_files, files);

  Select({Node("f.txt"), ZipEntry(0), Node("sub")});
  // The lists still hold the earlier results, so this also shows that they are emptied first. A
  // selection is reported in the order of the clicks, the folder sub brings its contents, and the
  // Zip entry is passed over.
  session_->CollectSelectedPaths(files, false, folders);
  EXPECT_EQ(files, (Strings{src / "f.txt", src / "d/sub/c.txt"}));
  EXPECT_EQ(folders, Strings{src / "d/sub"});
}

TEST_F(ViewerCollectTest, ExtractJobs) {
  struct Case {
    const char* what;
    std::vector<TMSTreeNode*> selection;  // empty: all
    // Per job: kind, archive, source, entries.
    std::vector<std::tuple<TViewerItemKind, std::string, std::string, Strings>> jobs;
  };
  const Strings both{"x/a.txt", "y/a.txt"};
  // Entries keep the order of the clicks, y before x, until their archive is selected itself; then
  // the job holds all entries in the archive's own order, and a further entry changes nothing. For
  // an encrypted archive the job names the .twf file but reads from the decrypted copy.
  const Case cases[] = {
      {"entries join their archive's job",
       {ZipEntry(1), ZipEntry(0)},
       {{vkZip, out / "z.zip", out / "z.zip", {"y/a.txt", "x/a.txt"}}}},
      {"an archive replaces the job of its entries",
       {ZipEntry(1), Node("z.zip"), ZipEntry(0)},
       {{vkZip, out / "z.zip", out / "z.zip", both}}},
      {"each entry of an encrypted archive is a job",
       {TwfEntry(0), TwfEntry(1)},
       {{vkEncryptedArchive, out / "p.twf", Copy(), {"x/a.txt"}},
        {vkEncryptedArchive, out / "p.twf", Copy(), {"y/a.txt"}}}},
      {"all: the archives whole, entries only through them",
       {},
       {{vkEncryptedArchive, out / "p.twf", Copy(), both}, {vkZip, out / "z.zip", out / "z.zip", both}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the last case the selection of the one before stays in place, which must not matter when
    // everything is asked for.
    if (!c.selection.empty()) Select(c.selection);
    std::vector<TExtractJob> jobs;
    session_->CollectExtractJobs(jobs, c.selection.empty());
    ASSERT_EQ(jobs.size(), c.jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const auto& [kind, archive, source, entries] = c.jobs[i];
      EXPECT_EQ(jobs[i].Kind, kind);
      EXPECT_EQ(jobs[i].ArchivePath, archive);
      EXPECT_EQ(jobs[i].SourcePath, source);
      EXPECT_EQ(jobs[i].Entries, entries);
    }
  }
}

TEST_F(ViewerCollectTest, EncryptJobs) {
  std::vector<TEncryptJob> jobs;
  Strings folders;
  // "All files": the top-level nodes only, so nothing nested comes twice.
  session_->CollectEncryptJobs(jobs, folders, true, false);
  ASSERT_EQ(jobs.size(), 4u);
  const std::string base = src.Path().string();
  // The base is the parent of the folder d, so names relative to it begin with d/.
  EXPECT_EQ(jobs[0].BaseFolder, base);
  EXPECT_EQ(jobs[0].Files, (Strings{src / "d/sub/c.txt", src / "d/A.txt"}));
  EXPECT_EQ(jobs[1].BaseFolder, out.Path().string());
  EXPECT_EQ(jobs[1].Files, Strings{out / "p.twf"});
  EXPECT_EQ(jobs[2].Files, Strings{out / "z.zip"});
  EXPECT_EQ(jobs[3].Files, Strings{src / "f.txt"});

  // Extract first: a selected entry, and an encrypted archive whole, each into a new sub-folder of the
  // working folder that is its job's base; the file comes first.
  Select({ZipEntry(1), Node("f.txt"), Node("p.twf")});
  session_->CollectEncryptJobs(jobs, folders, false, true);
  // Three and not seven: the jobs of the first call are dropped.
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].Files, Strings{src / "f.txt"});
  const std::string zip_base = jobs[1].BaseFolder;
  const std::string twf_base = jobs[2].BaseFolder;
  EXPECT_NE(zip_base, twf_base);
  for (const std::string& folder : {zip_base, twf_base})
    EXPECT_EQ(fs::path(folder).parent_path(), work.Path()) << folder;
  EXPECT_EQ(jobs[1].Files, Strings{zip_base + "/y/a.txt"});
  EXPECT_EQ(testing::Slurp(zip_base + "/y/a.txt"), "in y/a.txt");
  // The entries keep their folders below the base, so two files named a.txt can lie side by side.
  EXPECT_EQ(jobs[2].Files, (Strings{twf_base + "/x/a.txt", twf_base + "/y/a.txt"}));
  EXPECT_EQ(testing::Slurp(twf_base + "/y/a.txt"), "second");
  EXPECT_EQ(testing::Slurp(twf_base + "/x/a.txt"), std::string(3000, 'x') + " first");
}

TEST_F(ViewerCollectTest, DragFilesExtractEntriesWithoutProgress) {
  for (const bool show_progress : {true, false}) {
    SCOPED_TRACE(show_progress);
    // Tried with both values, because the call has to leave the engine's setting as it found it,
    // not simply switched on or off.
    engine_->ShowProgress = show_progress;
    Select({TwfEntry(0), ZipEntry(1), Node("f.txt")});
    Strings paths;
    session_->CollectDragFiles(paths);
    ASSERT_EQ(paths.size(), 3u);
    // Entries of one name from two archives each come out, in folders of their own.
    EXPECT_EQ(fs::path(paths[0]).filename(), "a.txt");
    EXPECT_EQ(fs::path(paths[1]).filename(), "a.txt");
    EXPECT_NE(fs::path(paths[0]).parent_path(), fs::path(paths[1]).parent_path());
    // The file lies exactly one folder below the working folder, unlike in the encrypt jobs, where
    // y/a.txt keeps its y/ below the base.
    EXPECT_EQ(fs::path(paths[0]).parent_path().parent_path(), work.Path());
    EXPECT_EQ(testing::Slurp(paths[0]), std::string(3000, 'x') + " first");
    EXPECT_EQ(testing::Slurp(paths[1]), "in y/a.txt");
    EXPECT_EQ(paths[2], src / "f.txt");
    // The extracted files are held, since they have to outlast the call until the drop has used
    // them. f.txt is handed over where it lies and needs no copy.
    EXPECT_TRUE(holds_.IsHeld(paths[0]) && holds_.IsHeld(paths[1]));
    EXPECT_EQ(engine_->ShowProgress, show_progress);
  }
}

TEST_F(ViewerSessionTest, DoubleClickOpensFilesAndEntriesWithTheirSignedFiles) {
  session_->AddToViewer({Zip("s.zip", "signed", {"a.doc", "a.doc.twx"}), Zip("t.zip", "lone", {"b.doc.twx"}),
                         File("plain.txt")});
  Select({Node("plain.txt")});
  session_->DoubleClick();
  ASSERT_EQ(runner_.calls.size(), 1u);
  EXPECT_EQ(runner_.calls[0], (Strings{"xdg-open", src / "plain.txt"}));

  Select({Node("a.doc.twx")});
  session_->DoubleClick();
  ASSERT_EQ(runner_.calls.size(), 2u);
  // The first string of a recorded call is the program, the second the path it is given.
  const std::string opened = runner_.calls[1][1];
  const fs::path folder = fs::path(opened).parent_path();
  EXPECT_EQ(opened, (folder / "a.doc.twx").string());
  EXPECT_EQ(folder.parent_path(), work.Path());
  // Only a.doc.twx was selected, yet a.doc has to come out into the same folder, where the
  // signature's program can find it.
  EXPECT_EQ(testing::Slurp((folder / "a.doc").string()), "in a.doc");
  // An opened file may stay open in its program for hours: the sweep spares it until the close's.
  const auto hours_later = TWorkFolderHolds::Clock::now() + std::chrono::hours(5);
  holds_.Expire(hours_later);
  EXPECT_TRUE(holds_.IsHeld(opened, hours_later));
  ShredWorkFolder(work.Path().string() + "/", false, 1, holds_, hours_later);
  EXPECT_EQ(testing::Slurp(opened), "in a.doc.twx");

  Select({Node("b.doc.twx")});
  session_->DoubleClick();
  // The lone b.doc.twx has no a matching b.doc in its archive, so no command is run and the person
  // gets one message instead.
  EXPECT_EQ(runner_.calls.size(), 2u);
  EXPECT_EQ(host_.messages.Texts(), Strings{kSignedFileMissing});
  // One restart for the adding and one for each of the three double-clicks, the refused one
  // included.
  EXPECT_EQ(host_.timer_restarts, 1 + 3);

  // With true, as at closing, the sweep removes held files as well; the same call with false
  // spared this one above.
  ShredWorkFolder(work.Path().string() + "/", true, 1, holds_, hours_later);
  EXPECT_FALSE(fs::exists(opened));
}

}  // namespace
}  // namespace tesser
