// The wizard's pages: folders, drives, detection, random data, addresses, name and password, summary and
// migration.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "manager/MailClientRecord.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "setup/tests/SetupBed.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::SetupBed;
using P = TPage;

// The folder comes from the build's definition. Its subfolders are scenarios that SetupBed passes
// to its fixture root.
const fs::path kMailClients = TM_MAILCLIENTS_DATA_DIR;

// Separators are tidied at the end only: "/opt/tm//" loses one, "/opt/tm" gains one, and a closing
// backslash is replaced. Doubled separators at the start or in the middle stay, so "//srv/share"
// remains a network path.
TEST(SetupFolderPagesTest, LeavingAFolderPageLeavesExactlyOneSeparator) {
  const struct {
    const char* typed;
    const char* left;
  } cases[] = {
      {"/opt/tm", "/opt/tm/"},           {"/opt/tm/", "/opt/tm/"},         {"/opt/tm//", "/opt/tm/"},
      {"/opt/tm\\", "/opt/tm/"},         {"//srv/share", "//srv/share/"},  {"//srv/share//", "//srv/share/"},
      {"/opt//tm", "/opt//tm/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SetupBed bed;
    bed.WriteScript("RunType=2\nType=1\n");
    TSetupController& controller = bed.Start();
    for (const TPage page : {P::Page5, P::Page6, P::Page6a}) {
      controller.SetActivePage(page);
      // A reference into the model, so the check after NextClick sees what the page wrote back.
      // One loop body can then serve all three pages.
      std::string& field = page == P::Page5   ? controller.Model().SoftwareLocation
                           : page == P::Page6 ? controller.Model().DataLocation
                                              : controller.Model().SharedDataLocation;
      // Typed anew for each page. This matters for the shared folder, which leaving Page6 has just
      // filled with a copy of the personal one.
      field = c.typed;
      controller.NextClick();
      EXPECT_EQ(field, c.left) << PageName(page);
    }
  }
}

TEST(SetupFolderPagesTest, LeavingThePersonalDataPageCopiesItIntoTheSharedFolder) {
  SetupBed bed;
  bed.WriteScript("RunType=2\nType=1\n");
  TSetupController& controller = bed.Start();
  controller.SetActivePage(P::Page6);
  controller.Model().DataLocation = "/data/mine";
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page6a);
  // The copy is made from the tidied value: "/data/mine" was typed, and both folders end in one
  // separator.
  EXPECT_EQ(controller.Model().SharedDataLocation, "/data/mine/");
}

TEST(SetupFolderPagesTest, BrowseTakesTheFolderOfTheChosenName) {
  SetupBed bed;
  TSetupController& controller = bed.Start();
  // Two answers for three clicks. Once the list is empty the scripted prompt returns no file name,
  // which counts as a cancelled dialog.
  bed.prompts.answers = {"/srv/apps/TesserMail.exe", "/srv/data/TesserMail.Dat"};
  controller.Button1Click();
  controller.Button2Click();
  controller.Button6Click();  // cancelled: unchanged
  // Only the folder part of the chosen file is kept, with its closing separator.
  EXPECT_EQ(controller.Model().SoftwareLocation, "/srv/apps/");
  EXPECT_EQ(controller.Model().DataLocation, "/srv/data/");
  EXPECT_EQ(bed.prompts.questions.front(), "Select location for the TesserMail Program Files. TesserMail.exe in " +
                                               bed.root.Home().string() + "/Program Files/TesserMail 3");
}

// With a single drive there is nothing to choose, so its page is skipped. With three drives the
// page stays, and only the ticked ones are searched.
TEST(SetupDrivePageTest, OneDrivePassesOnAndSeveralAreChosenFrom) {
  SetupBed one;
  TSetupController& single = one.Start();
  ASSERT_TRUE(one.WalkTo(P::Page6));
  single.NextClick();
  // Page 28 passed itself on, and so did detection.
  EXPECT_EQ(single.ActivePage(), P::Page8);
  EXPECT_EQ(single.SearchDrives(), (std::vector<std::string>{"C:\\"}));

  SetupBed two;
  // The bed loaded its drive table when it was built, before this file existed. The table is
  // therefore loaded again below, ahead of Start().
  two.WriteFile(two.root.RegistryFolder() / "drives.ini",
                "[C]\nPath=../drives/C\n[E]\nPath=../drives/E\nType=remote\nRemote=\\\\srv\\share\n"
                "[F]\nPath=../drives/F\n");
  for (char letter : {'C', 'E', 'F'}) fs::create_directories(two.root.Drive(letter));
  two.env.Drives = DriveTable::Load();
  TSetupController& several = two.Start();
  ASSERT_TRUE(two.WalkTo(P::Page28));
  // ASSERT, because the lines below index the second and third items.
  ASSERT_EQ(several.Model().DriveCheck.size(), 3u);
  EXPECT_FALSE(several.Model().DriveCheck[1].ticked);  // the remote drive
  // The remote drive E started without a tick and F loses its own here, which leaves C alone to be
  // searched.
  several.Model().DriveCheck[2].ticked = false;
  several.NextClick();
  EXPECT_EQ(several.ActivePage(), P::Page8);
  EXPECT_EQ(several.SearchDrives(), (std::vector<std::string>{"C:\\"}));
}

TEST(SetupDetectionPageTest, FoundAccountsAreListedTickedAndTheWalkMovesOn) {
  SetupBed bed(kMailClients / "outlookexpress");
  TSetupController& controller = bed.Start();
  ASSERT_TRUE(bed.WalkTo(P::Page6));
  // One click goes from Page6 through the drive page and detection to Page8, as both move on by
  // themselves.
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page8);
  std::vector<std::string> texts;
  for (const TSoftwareItem& item : controller.Model().SoftwareList) {
    EXPECT_TRUE(item.ticked) << item.text;
    texts.push_back(item.text);
  }
  // Software and Name; Software alone without a name.
  EXPECT_EQ(texts, (std::vector<std::string>{"Microsoft Exchange Client",
                                             "MS Outlook Express/Outlook 98 Client (Carol at work) (Carol at work)",
                                             "Microsoft Outlook Client (00000002) (Dave Hill)",
                                             "MSN POP3 Outlook Client (MSN) (Erin Cole)"}));
  // Detection has to leave the wizard usable: no message shown, all three buttons enabled, and the
  // addresses it found ready for the address page.
  EXPECT_EQ(controller.Model().DetectCaption, "Finished");
  EXPECT_TRUE(bed.prompts.messages.empty());
  EXPECT_TRUE(controller.Model().NextEnabled);
  EXPECT_TRUE(controller.Model().PrevEnabled);
  EXPECT_TRUE(controller.Model().ExitEnabled);
  EXPECT_FALSE(controller.ReplyAddresses().empty());
}

// Finding no mail program is an ordinary result, so the walk still reaches Page8 without telling
// the person anything.
TEST(SetupDetectionPageTest, NothingFoundGivesAnEmptyListAndNoMessage) {
  SetupBed bed;
  TSetupController& controller = bed.Start();
  ASSERT_TRUE(bed.WalkTo(P::Page8));
  EXPECT_TRUE(controller.Model().SoftwareList.empty());
  EXPECT_TRUE(bed.prompts.messages.empty());
}

TEST(SetupDetectionPageTest, TheRecordsGoToTheStagingFolderNeverBesideTheSetupProgram) {
  SetupBed bed(kMailClients / "outlookexpress");
  // An earlier run's file beside the program carries nothing over.
  bed.WriteFile(bed.medium / "WS.INI", "[UNINSTALL1]\nSoftware=Old Mailer\nName=stale\n");
  ::chmod(bed.medium.c_str(), 0555);
  TSetupController& controller = bed.Start();
  ASSERT_TRUE(bed.WalkTo(P::Page8));
  ::chmod(bed.medium.c_str(), 0755);
  ASSERT_FALSE(controller.Model().SoftwareList.empty());
  // Reading the old file would put its "stale" account at the head of the list.
  EXPECT_NE(controller.Model().SoftwareList.front().text, "Old Mailer (stale)");
  const IniFile staged(bed.staging.string() + "/WS.INI");
  EXPECT_EQ(staged.ReadString("UNINSTALL1", "Software", ""), "Microsoft Exchange Client");
  // The old file had only an UNINSTALL1 section. An UNINSTALL2 section here would mean that this
  // run had written beside the program, which also shows up where the folder's permissions do not
  // hold the user back.
  EXPECT_EQ(IniFile((bed.medium / "WS.INI").string()).ReadString("UNINSTALL2", "Software", ""), "");
}

TEST(SetupDetectionPageTest, AStagingFileThatCannotBeWrittenStopsWithAMessageNamingIt) {
  SetupBed bed(kMailClients / "outlookexpress");
  // A folder where WS.INI should be: no write can replace it.
  fs::create_directories(bed.staging / "WS.INI");
  TSetupController& controller = bed.Start();
  ASSERT_TRUE(bed.WalkTo(P::Page6));
  controller.NextClick();
  // The failed write keeps the wizard on the detection page. The message must name the full path,
  // Next is off, and going back remains possible.
  EXPECT_EQ(controller.ActivePage(), P::Page7);
  ASSERT_EQ(bed.prompts.messages.size(), 1u);
  EXPECT_NE(bed.prompts.messages[0].find(bed.staging.string() + "/WS.INI"), std::string::npos)
      << bed.prompts.messages[0];
  EXPECT_FALSE(controller.Model().NextEnabled);
  EXPECT_TRUE(controller.Model().PrevEnabled);
}

// A sample joins the low four bits of x and of y as x * 16 + y. For 17, 35 these are 1 and 3,
// giving 19. Negative positions work the same way: -1 and -17 both end in 15, giving 255.
TEST(SetupRandomDataPageTest, EachMoveStoresOneSampleUntilThereAreEnough) {
  SetupBed bed;
  TSetupController& controller = bed.Start();
  TSetupModel& model = controller.Model();
  controller.SetActivePage(P::Page9);
  // The page is entered through Next rather than set directly, so that the entry step runs and
  // sets the buttons and the progress display.
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page10);
  EXPECT_FALSE(model.NextEnabled);
  EXPECT_FALSE(model.PrevEnabled);
  EXPECT_TRUE(model.ProgressVisible);
  EXPECT_EQ(model.PercentLabel, "0% complete");

  const struct {
    int x, y;
    std::uint8_t sample;
  } moves[] = {{17, 35, 1 * 16 + 3}, {0, 0, 0}, {255, 15, 15 * 16 + 15}, {-1, -17, 15 * 16 + 15}};
  for (const auto& move : moves) controller.MouseScribbleMouseMove(move.x, move.y);
  // Storing begins at index 1, so the first move lands there and slot 0 keeps its zero. The
  // comparison below is shifted by one for that reason.
  EXPECT_EQ(model.Samples[0], 0);
  for (std::size_t i = 0; i < std::size(moves); ++i) EXPECT_EQ(model.Samples[i + 1], moves[i].sample) << i;
  EXPECT_EQ(model.PercentLabel, "3% complete");
  // One dot is drawn for each move taken, whatever the sample's value.
  EXPECT_EQ(model.Dots.size(), 4u);

  while (model.SampleCount < kSampleCount) controller.MouseScribbleMouseMove(5, 6);
  EXPECT_FALSE(model.NextEnabled);  // until the next move
  // This extra move stores nothing and only finishes the page, so the count stays at kSampleCount.
  // SetupBed::WalkTo makes kSampleCount + 1 moves for the same reason.
  controller.MouseScribbleMouseMove(5, 6);
  EXPECT_EQ(model.SampleCount, kSampleCount);
  // The last sample went into slot kSampleCount and did not wrap round to the first slot.
  EXPECT_EQ(model.Samples[0], 0);
  EXPECT_TRUE(model.NextEnabled);
  EXPECT_TRUE(model.PrevEnabled);
  EXPECT_FALSE(model.ProgressVisible);
  EXPECT_FALSE(model.ScribbleVisible);
  EXPECT_EQ(model.ScribbleHint, "Now click the NEXT button to continue.");
  EXPECT_EQ(model.ScribblePanel, "You have entered enough random data, click Next to Continue");
  EXPECT_EQ(model.PercentLabel, "Click Next to Continue.");
  controller.NextClick();
  // The percentage is still shown, with its closing hint, until the page is left.
  EXPECT_FALSE(model.PercentVisible);
  EXPECT_EQ(controller.ActivePage(), P::Page11);
}

TEST(SetupAddressPageTest, AddDeleteAndChooseTheDefaultAddress) {
  SetupBed bed;
  TSetupController& controller = bed.Start();
  TSetupModel& model = controller.Model();
  const std::string no_list =
      "There are no emails listed. Please use the Add Address button to add email address to the list,\r\n "
      "then select a Primary Email Address";
  const std::string no_choice = "Please Select an Email Address from the list on the left";

  // Pressed while the list is empty, which gives the first of the three messages compared below.
  controller.SetPrimeClick();
  // The second answer repeats the first in capitals and is dropped without a message. The third
  // has no @ and is refused with one. The first and the last are kept.
  bed.prompts.answers = {"ann@example.org", "ANN@example.org", "bob.example.org", "cat@example.org"};
  for (int i = 0; i < 4; ++i) controller.AddEmailClick();
  EXPECT_EQ(model.EmailAddrs, (std::vector<std::string>{"ann@example.org", "cat@example.org"}));
  EXPECT_EQ(bed.prompts.questions.front(), "Add Email Address: Enter an Email Address");
  // The address just added becomes the selected one, so it can be made the default at once.
  EXPECT_EQ(model.EmailIndex, 1);
  EXPECT_TRUE(model.SetPrimeEnabled);
  controller.SetPrimeClick();
  EXPECT_EQ(model.PrimeEmail, "cat@example.org");

  // An index of -1 means that nothing is selected. The list still has entries, so the next press
  // brings the other message.
  controller.EmailAddrsClick(-1);
  EXPECT_FALSE(model.SetPrimeEnabled);
  controller.SetPrimeClick();
  // The full list in order. It also proves that the duplicate and the cancelled selection said
  // nothing of their own.
  EXPECT_EQ(bed.prompts.messages,
            (std::vector<std::string>{no_list, "The address must be in internet email format (joe@example.com)",
                                      no_choice}));

  // Deleting the default clears it; the selection stays at its place or moves to the new last item.
  controller.EmailAddrsClick(1);
  controller.Button4Click();
  EXPECT_EQ(model.PrimeEmail, "");
  EXPECT_EQ(model.EmailIndex, 0);
  controller.Button4Click();
  // Deleting the last address leaves nothing to select, and the button for the default goes off
  // with it.
  EXPECT_EQ(model.EmailIndex, -1);
  EXPECT_FALSE(model.SetPrimeEnabled);

  controller.SetActivePage(P::Page11);
  // With no default chosen the wizard shows the message and turns back to Page10.
  controller.NextClick();
  EXPECT_EQ(bed.prompts.messages.back(), "You must select a Primary Email Address from the list of Email Addresses");
  EXPECT_EQ(controller.ActivePage(), P::Page10);
}

// The list equals the detected addresses in their order, so the first one becomes the default
// without a click.
TEST(SetupAddressPageTest, EnteringListsTheDetectedAddressesAndTakesTheFirstAsDefault) {
  SetupBed bed(kMailClients / "outlookexpress");
  TSetupController& controller = bed.Start();
  ASSERT_TRUE(bed.WalkTo(P::Page11));
  EXPECT_EQ(controller.Model().EmailAddrs, controller.ReplyAddresses());
  EXPECT_EQ(controller.Model().PrimeEmail, controller.ReplyAddresses().front());
}

TEST(SetupPasswordPageTest, LeavingChecksTheNameAndBothPasswords) {
  const std::string no_password =
      "You have choosen not to password protect your TesserMail files.\r\nThis will not effect the security of "
      "the information you send,\r\nbut means that anyone with access to your computer will be able\r\nto use "
      "you TesserMail to read and send messages.";
  const std::string no_name =
      "You have not entered a user name. A user name is required\r\nby TesserMail to operate properly. Please "
      "enter a user name.";
  const std::string differ =
      "The New Password and Confirm Password that you entered are not the same.\r\nPlease re-type the password "
      "and confirm password making sure\r\nthat they are the same";
  // Choosing no password brings a notice but does not stop the walk. A missing name or two
  // different passwords do. When the password and the name are both missing, the notice comes
  // first and the name message after it.
  const struct {
    const char* name;
    const char* user;
    const char* pass;
    const char* confirm;
    std::vector<std::string> messages;
    bool moves_on;
  } cases[] = {
      {"no password", "ann", "", "", {no_password}, true},
      {"same passwords", "ann", "pw", "pw", {}, true},
      {"no name, same passwords", "", "pw", "pw", {no_name}, false},
      {"no name, no password", "", "", "", {no_password, no_name}, false},
      {"different passwords", "ann", "pw", "wp", {differ}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupBed bed;
    TSetupController& controller = bed.Start();
    controller.SetActivePage(P::Page12);
    controller.Model().UserName = c.user;
    controller.Model().NewPass = c.pass;
    controller.Model().ConfirmPass = c.confirm;
    controller.NextClick();
    // The list is compared as a whole, so a message too many or in the wrong order fails as well.
    EXPECT_EQ(bed.prompts.messages, c.messages);
    EXPECT_EQ(controller.ActivePage(), c.moves_on ? P::Page13 : P::Page12);
    // The summary and the "&Continue" caption belong to the page that follows, so they may appear
    // only when the page was really left.
    EXPECT_EQ(controller.Model().InstallSetVisible, c.moves_on);
    EXPECT_EQ(controller.Model().NextCaption, c.moves_on ? "&Continue" : "&Next");
    // The cursor is sent to the name field only when the name is what is missing, not when the
    // passwords differ.
    EXPECT_EQ(controller.Model().UserNameFocus, std::string(c.user).empty());
  }
}

// The rows try both labels, with and without a blank before the bracket, an account without a
// tick, and another mail program. Only a ticked account carrying one of the labels brings the
// advice.
TEST(SetupPasswordPageTest, ACalypsoFamilyAccountBringsTheTimeoutAdviceOncePerPass) {
  const struct {
    std::string text;
    bool ticked;
    int advice;
  } cases[] = {
      {std::string(CalypsoFamilyLabel(1)) + "(ann)", true, 1},
      {std::string(CalypsoFamilyLabel(2)) + " (ann)", true, 1},
      {std::string(CalypsoFamilyLabel(2)) + " (ann)", false, 0},
      {"Eudora Pro and Light (ann)", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetupBed bed;
    TSetupController& controller = bed.Start();
    // Filled in directly, without detection. The account under test comes second, so looking at
    // the first item alone would miss it.
    controller.Model().SoftwareList = {{"Netscape Navigator (ann)", true}, {c.text, c.ticked}};
    controller.SetActivePage(P::Page12);
    controller.Model().UserName = "";
    controller.NextClick();  // kept on the page: no advice
    controller.Model().UserName = "ann";
    controller.NextClick();
    // Covers both clicks so far: the refused one must have added nothing and the accepted one a
    // single advice.
    EXPECT_EQ(bed.prompts.caly_timeouts, c.advice);
    // Going back and leaving the page again counts as a new pass, so the total doubles.
    controller.PrevClick();
    controller.NextClick();
    EXPECT_EQ(bed.prompts.caly_timeouts, 2 * c.advice);
  }
}

TEST(SetupSummaryPageTest, TheDesktopAndBusinessDesktopSummaries) {
  // A placeholder, because the home folder is known only once a bed exists. The loop below puts
  // the real path in.
  const std::string home = "$HOME";
  const struct {
    const char* script;
    // The part of the summary that depends on the script. The second row has a shared folder line
    // that the first one lacks.
    std::vector<std::string> folders;
  } cases[] = {
      {"",
       {"Type = TesserMail 3", "Version = 3.1", " ", "Install Software Directory = " + home + "/Program Files/TesserMail 3/",
        "Personal Data Directory = " + home + "/Program Files/TesserMail 3/Data/", "Program Group = Secure Mail"}},
      {"Installer=TesserMail Enterprise\nRelease=3.2\nRunType=2\nType=1\n",
       {"Type = TesserMail Enterprise", "Version = 3.2", " ",
        "Install Software Directory = " + home + "/Program Files/TesserMail Enterprise/",
        "Personal Data Directory = " + home + "/Program Files/TesserMail Enterprise/Data/",
        "Shared Data Directory = " + home + "/Program Files/TesserMail Enterprise/Data/",
        "Program Group = Secure Mail"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    SetupBed bed;
    bed.WriteScript(c.script);
    TSetupController& controller = bed.Start();
    controller.Model().ProgGroupName = "Secure Mail";
    ASSERT_TRUE(bed.WalkTo(P::Page11));
    // Without an address and a default the walk would be turned back at Page11, so both are
    // supplied before it goes on.
    bed.prompts.answers = {"ann@example.org", "ann@work.example"};
    controller.AddEmailClick();
    controller.AddEmailClick();
    controller.Model().PrimeEmail = "ann@example.org";
    // The account without a tick must not appear in the summary, which lists "Eudora Pro and Light
    // (ann)" alone.
    controller.Model().SoftwareList = {{"Eudora Pro and Light (ann)", true}, {"Pegasus Mail Client (old)", false}};
    // On the way the walk leaves the password page with no password, which is allowed. The name
    // "ann" in the summary is the bed's logon name, as the test enters none.
    ASSERT_TRUE(bed.WalkTo(P::Page14));
    std::vector<std::string> expected{"TesserMail Installation", "---------------------------"};
    for (std::string line : c.folders) {
      // Only lines holding the placeholder are changed, so "Type = ..." and the blank lines pass
      // through untouched.
      if (const std::size_t at = line.find(home); at != std::string::npos) line.replace(at, home.size(), bed.root.Home().string());
      expected.push_back(line);
    }
    for (const char* line : {" ", "User Name  = ann", " ", "Email Software", "--------------", " ",
                             "Eudora Pro and Light (ann)", " ", "Users Email Address", "-------------------", " ",
                             "ann@example.org", "ann@work.example"})
      expected.emplace_back(line);
    EXPECT_EQ(controller.Model().InstallSet, expected);
    EXPECT_TRUE(controller.Model().InstallSetVisible);
  }
}

TEST(SetupMigrationPageTest, TheButtonsChooseNewKeysOrThePreviousInformation) {
  SetupBed bed;
  // Queued before the start, because the earlier version recorded below makes the wizard ask a
  // question. An empty list would count as an unexpected question.
  bed.prompts.answers = {"Ignore"};
  {
    // Records an earlier version before the controller exists, which is what leads the walk to the
    // OverWrite page.
    Registry registry;
    registry.OpenKey(kOldVersionKey, true);
    registry.WriteString("Version", "2.0");
  }
  TSetupController& controller = bed.Start();
  ASSERT_TRUE(bed.WalkTo(P::Page2));
  // New keys are already the setting when the page opens. Previous is off here, and either button
  // turns it on again.
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::OverWrite);
  EXPECT_TRUE(controller.NewKeys());
  EXPECT_EQ(controller.Model().NextCaption, "&Next");
  EXPECT_FALSE(controller.Model().PrevEnabled);

  controller.NewInstallClick();
  EXPECT_EQ(controller.ActivePage(), P::Page3);
  // A new installation follows the standard list of pages, while taking over the earlier
  // information switches to the old version's list. Both continue at Page3.
  EXPECT_EQ(controller.PageList(), StandardPageList());
  EXPECT_TRUE(controller.NewKeys());
  EXPECT_TRUE(controller.Model().PrevEnabled && controller.Model().NextEnabled && controller.Model().ExitEnabled);

  // Sets the page by hand to try the other button from the same place. NewKeys() is still true
  // from the first choice, so the change to false below is the second button's doing.
  controller.SetActivePage(P::OverWrite);
  controller.OkMigrateClick();
  EXPECT_FALSE(controller.NewKeys());
  EXPECT_EQ(controller.PageList(), OldVersionPageList());
  EXPECT_EQ(controller.ActivePage(), P::Page3);
  EXPECT_TRUE(controller.Model().PrevEnabled && controller.Model().NextEnabled && controller.Model().ExitEnabled);
  // Shows that the exchanged page list is really followed and that the walk goes on from Page3 to
  // Page4.
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page4);
}

}  // namespace
}  // namespace tesser
