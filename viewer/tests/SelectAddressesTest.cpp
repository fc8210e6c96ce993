/*
 * Tests the window in which the user picks recipients from an address book file. The window talks
 * to the user through two interfaces, one for messages and one for the view, and the tests put
 * scripted versions behind both. Populate loads the book and has to come before the book's entries
 * are selected; changes and closing write it back. A search for addresses runs on a temporary
 * folder set up as drive C, so the files there decide what is found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "viewer/SelectAddresses.h"
#include "viewer/testing/ScriptedViewerMessages.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
namespace text = select_addresses_text;
using Strings = std::vector<std::string>;
using List = TAddressListId;

class RecordingView : public ISelectAddressesView {
 public:
  // Keeps a caption only when it differs from the last one, because the state can change many
  // times under the same caption. The null check covers calls made before the fixture has set
  // owner.
  void StateChanged() override {
    if (owner && (captions.empty() || captions.back() != owner->Caption())) captions.push_back(owner->Caption());
    if (owner && owner->Visible()) shown_while_visible = true;
  }
  std::optional<std::string> ChooseFile(const std::string& title, const std::string& filter) override {
    asked.push_back(title + " / " + filter);
    return chosen;
  }

  const TSelectAddresses* owner = nullptr;
  Strings captions;
  bool shown_while_visible = false;
  Strings asked;
  std::optional<std::string> chosen;
};

class SelectAddressesTest : public ::testing::Test {
 protected:
  // Set only here because the window is built with a reference to the view, so the view has to
  // exist first.
  SelectAddressesTest() { view.owner = &window; }

  void SetUp() override {
    window.FileFind1().SetDrives(
        DriveTable({DriveInfo{'C', drive.Path().string(), DriveType::dtFixed, "", ""}}));
  }

  void WriteBook(const std::string& content) { std::ofstream(book, std::ios::binary) << content; }
  std::string ReadBook() const {
    std::ifstream in(book, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void Select(List id, std::vector<bool> flags) { window.SetSelected(id, flags); }
  const Strings& Items(List id) const { return window.List(id).items; }

  testing::TempDir program;
  testing::TempDir drive;
  std::string book = program / kAddressBookFileName;
  testing::ScriptedViewerMessages messages;
  RecordingView view;
  // Must stay below messages, view and book, since members are built in the order they are
  // declared and the window is given all three.
  TSelectAddresses window{messages, view, book};
};

TEST_F(SelectAddressesTest, AMissingBookOffersASearch) {
  // With the answer No the book stays empty and no search is made.
  messages.answers = {TViewerAnswer::No};
  window.Populate();
  EXPECT_EQ(messages.Texts(), (Strings{text::kEmptyBookQuestion}));
  EXPECT_EQ(messages.shown[0].Buttons, TViewerButtons::YesNo);
  EXPECT_EQ(messages.shown[0].Text,
            "There are no Email Addresses in the TesserMail Mail Viewer Address book!\r\n"
            "Do you want to search the computer for Email Addresses");
  EXPECT_TRUE(Items(List::Book).empty());
  EXPECT_EQ(window.Caption(), "TesserMail Addresses");

  std::ofstream(drive / "Ann.WAB") << "zed@x.example ann@x.example";
  // Now the search runs and finds the file although its extension is in capitals. The window shows
  // itself while it loads and is hidden again afterwards.
  messages.answers = {TViewerAnswer::Yes};
  window.Populate();
  EXPECT_EQ(view.captions, (Strings{"TesserMail Addresses", "Loading Email Addresses",
                                    "Select who you wish to send your Message to:"}));
  EXPECT_TRUE(view.shown_while_visible);
  EXPECT_FALSE(window.Visible());
  EXPECT_EQ(Items(List::Book), (Strings{"ann@x.example", "zed@x.example"}));
  EXPECT_EQ(window.Progress(), "");
}

TEST_F(SelectAddressesTest, TheBookLoadsSortedOnceAndTypingSelectsTheLastMatch) {
  // The empty line is dropped, and ANN@X counts as the ann@x already read, whose spelling stays.
  // Sorting ignores case, so Joan@y comes before joe@x.
  WriteBook("joe@x\r\nann@x\r\nJoan@y\r\n\r\njohn@z\r\nANN@X\r\nbob@w\r\n");
  window.Populate();
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(Items(List::Book), (Strings{"ann@x", "bob@w", "Joan@y", "joe@x", "john@z"}));

  // Three entries start with "jo", at positions 2 to 4, and the last one is selected. Typing also
  // switches the book to single selection, and a mouse press switches it back.
  window.SetSelectAddr("jo");
  EXPECT_FALSE(window.BookMultiSelect());
  EXPECT_EQ(window.List(List::Book).selected, (std::vector<bool>{false, false, false, false, true}));
  window.SetSelectAddr("JOA");
  EXPECT_EQ(window.List(List::Book).selected, (std::vector<bool>{false, false, true, false, false}));
  // Typing something that matches no entry clears the selection.
  window.SetSelectAddr("q");
  EXPECT_EQ(window.List(List::Book).selected, (std::vector<bool>(5, false)));
  window.BookMousePress();
  EXPECT_TRUE(window.BookMultiSelect());
}

TEST_F(SelectAddressesTest, AddingAndDeletingRecipients) {
  WriteBook("a@x\r\nb@x\r\nc@x\r\n");
  window.Populate();
  window.SetRecipients({"old@to"}, {}, {"old@bcc"});
  Select(List::Book, {true, false, true});
  window.SetSelectAddr("typed@name");
  // Selected again because typing has just changed the selection in the book. AddAddrs then takes
  // the selected entries first and the typed text last, and empties the input.
  Select(List::Book, {true, false, true});
  window.AddAddrs(List::To);
  EXPECT_EQ(Items(List::To), (Strings{"old@to", "a@x", "c@x", "typed@name"}));
  EXPECT_EQ(window.SelectAddr(), "");
  // The selection in the book outlasts AddAddrs, so the same two entries go to CC and BCC without
  // being selected again. The typed name is gone by then.
  window.AddAddrs(List::CC);
  EXPECT_EQ(Items(List::CC), (Strings{"a@x", "c@x"}));
  window.AddAddrs(List::BCC);
  EXPECT_EQ(Items(List::BCC), (Strings{"old@bcc", "a@x", "c@x"}));

  Select(List::To, {true, false, true, true});
  window.DeleteSelected(List::To);
  EXPECT_EQ(Items(List::To), (Strings{"a@x"}));
  EXPECT_EQ(Items(List::CC), (Strings{"a@x", "c@x"}));  // only the focused list
  Select(List::Book, {false, true, false});
  window.DeleteSelected(List::Book);
  EXPECT_EQ(Items(List::Book), (Strings{"a@x", "c@x"}));
}

TEST_F(SelectAddressesTest, RemovingAndClosingSaveTheBook) {
  WriteBook("c@x\r\nB@x\r\na@x\r\nb@X\r\n");
  window.Populate();
  // The book loads as a@x, B@x and c@x, because b@X repeats B@x. The third flag therefore means
  // c@x, and removing it writes the file at once.
  Select(List::Book, {false, false, true});
  window.RemoveFromList();
  EXPECT_EQ(ReadBook(), "a@x\r\nB@x\r\n");

  window.AddAddrs(List::To);
  window.Cancel();
  EXPECT_EQ(window.ModalResult(), TSelectAddresses::TModalResult::Cancel);
  EXPECT_EQ(ReadBook(), "a@x\r\nB@x\r\n");
  // With the file gone, the content read below can only come from the save that Ok makes.
  fs::remove(book);
  window.Ok();
  EXPECT_EQ(window.ModalResult(), TSelectAddresses::TModalResult::Ok);
  EXPECT_EQ(ReadBook(), "a@x\r\nB@x\r\n");
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SelectAddressesTest, GetAddressesSearchesOrScansAChosenFile) {
  WriteBook("keep@x\r\n");
  window.Populate();
  std::ofstream(drive / "book.pab") << "SMTP:ex@change.example";
  messages.answers = {TViewerAnswer::Yes};
  // The answer Yes searches the drive, No asks for a single file. In both cases new addresses join
  // those in the book and the book is saved without closing the window.
  window.GetAddresses();
  EXPECT_EQ(messages.Texts(), (Strings{"Do you want to search the computer for Email Addresses"}));
  EXPECT_TRUE(window.Enabled());
  EXPECT_EQ(ReadBook(), "ex@change.example\r\nkeep@x\r\n");

  const std::string picked = program / "letter.eml";
  std::ofstream(picked) << "From: Some One <Some.One@Mail.example>";
  view.chosen = picked;
  messages.answers = {TViewerAnswer::No};
  window.GetAddresses();
  EXPECT_EQ(view.asked, (Strings{"Open File to extract Email Addresses / Any File|*.*"}));
  EXPECT_EQ(Items(List::Book), (Strings{"ex@change.example", "keep@x", "some.one@mail.example"}));
  EXPECT_EQ(ReadBook(), "ex@change.example\r\nkeep@x\r\nsome.one@mail.example\r\n");

  // A file that cannot be read leads to a message with its path, and the book keeps its three
  // entries.
  view.chosen = program / "missing.eml";
  messages.answers = {TViewerAnswer::No};
  window.GetAddresses();
  EXPECT_EQ(messages.Texts().back(), "Cannot read the file " + program / "missing.eml");
  EXPECT_EQ(Items(List::Book).size(), 3u);
}

TEST_F(SelectAddressesTest, ABookThatCannotBeWrittenOrReadIsReportedAndKept) {
  WriteBook("a@x\r\n");
  window.Populate();
  fs::remove(book);
  fs::create_directory(book);  // the name is taken by a folder: the save fails
  window.Ok();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].Kind, TViewerMessageKind::Error);
  EXPECT_NE(messages.shown[0].Text.find(book), std::string::npos);

  // A book file that cannot be read is never replaced.
  TSelectAddresses again{messages, view, book};
  // Adds the second message, about the folder that cannot be read as a book. Cancel then adds no
  // third one: after a failed load the window does not try to save, so it cannot write an empty
  // list over the book.
  again.Populate();
  EXPECT_EQ(messages.shown.size(), 2u);
  again.Cancel();
  EXPECT_TRUE(fs::is_directory(book));
  EXPECT_EQ(messages.shown.size(), 2u);
}

}  // namespace
}  // namespace tesser
