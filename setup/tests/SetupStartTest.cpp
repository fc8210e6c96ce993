// The wizard's start, its page lists and the Next/Previous walk.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Registry.h"
#include "setup/tests/SetupBed.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::SetupBed;
using P = TPage;

// The home folder of the bed's machine, its drive C:.
std::string Home(const SetupBed& bed) { return bed.root.Home().string(); }

// Calls each list maker on a freshly started controller and compares the page list, folders,
// program group and active page it leaves. The End entries bound a walk; the network and gateway
// lists hold a second short stretch, OverWrite and Page27, behind their first closing End.
TEST(SetupListsTest, EachKindHasItsListFoldersGroupAndFirstPage) {
  const struct {
    const char* name;
    void (TSetupController::*maker)();
    TPageList pages;
    const char* folder;  // below the drive's "/Program Files/"
    const char* data;
    const char* group;
    // Not always the first page of the list: the gateway list opens with Page25 and the two update
    // lists lack Page1, yet all three leave Page1 active.
    TPage first;  // the active page afterwards
  } cases[] = {
      {"standard", &TSetupController::Standardpages,
       {P::End, P::Page1, P::Page2, P::Page3, P::Page4, P::Page5, P::Page6, P::Page28, P::Page7, P::Page8, P::Page9,
        P::Page10, P::Page11, P::Page12, P::Page13, P::Page14, P::Page15, P::Page16, P::Page19, P::End},
       "TesserMail 3", "TesserMail 3/Data", "TesserMail 3", P::Page1},
      {"business desktop", &TSetupController::BEDesktopPages,
       {P::End, P::Page25, P::Page2, P::Page3, P::Page4, P::Page5, P::Page6, P::Page6a, P::Page28, P::Page7,
        P::Page8, P::Page9, P::Page10, P::Page11, P::Page12, P::Page13, P::Page14, P::Page15, P::Page16, P::Page19,
        P::End},
       "TesserMail Enterprise/", "TesserMail Enterprise/Data/", "TesserMail Enterprise Edition", P::Page25},
      {"network", &TSetupController::Networkpages,
       {P::End, P::Page25, P::Page21, P::Page2, P::Page27, P::Page31, P::Page4, P::Page5, P::Page6, P::Page6a,
        P::Page22, P::Page23, P::Page24, P::Page9, P::Page10, P::Page12, P::Page14, P::Page26, P::Page19, P::End,
        P::OverWrite, P::Page27, P::End},
       "TesserMail Network/", "TesserMail Network/Data/", "TesserMail Network", P::Page25},
      {"gateway", &TSetupController::Gatewaypages,
       {P::End, P::Page25, P::Page21, P::Page2, P::Page27, P::Page31, P::Page24, P::Page4, P::Page5, P::Page6,
        P::Page6a, P::Page20, P::Page32, P::Page33, P::Page34, P::Page35, P::Page36, P::Page9, P::Page10, P::Page12,
        P::Page14, P::Page26, P::Page19, P::End, P::OverWrite, P::Page27, P::End},
       "TesserMail Gateway/", "TesserMail Gateway/Data/", "TesserMail Gateway", P::Page1},
      {"update of this generation", &TSetupController::Overwritepages,
       {P::End, P::Page14, P::Page15, P::Page16, P::Page19, P::End}, "TesserMail 3", "TesserMail 3/Data",
       "TesserMail 3", P::Page1},
      {"update of the previous generation", &TSetupController::OldVersionpages,
       {P::End, P::Page3, P::Page4, P::Page5, P::Page6, P::Page28, P::Page7, P::Page8, P::Page11, P::Page12,
        P::Page13, P::Page14, P::Page15, P::Page16, P::Page19, P::End},
       "TesserMail 3", "TesserMail 3/Data", "TesserMail 3", P::Page1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bed for each row keeps the folders and lists set by one maker out of the next row's
    // checks.
    SetupBed bed;
    const std::string drive = Home(bed);
    TSetupController& controller = bed.Start();
    (controller.*c.maker)();
    EXPECT_EQ(controller.PageList(), c.pages);
    // The row's text is appended as it stands, so a trailing slash counts: the standard row
    // expects ".../TesserMail 3", the network row ".../TesserMail Network/".
    EXPECT_EQ(controller.Model().SoftwareLocation, drive + "/Program Files/" + c.folder);
    EXPECT_EQ(controller.Model().DataLocation, drive + "/Program Files/" + c.data);
    EXPECT_EQ(controller.Model().ProgGroupName, c.group);
    EXPECT_EQ(controller.ActivePage(), c.first);
  }
}

// RunType=2 alone moves the start to Page25, but the business desktop also needs Type=1. With
// RunType=1 the same Type=1 leaves the start on Page1 and the flag false, as an empty script does.
TEST(SetupListsTest, TheScriptChoosesTheKindOfWalk) {
  const struct {
    const char* script;
    TPage first;
    bool business;
  } cases[] = {
      {"", P::Page1, false},
      {"RunType=1\nType=1\n", P::Page1, false},
      {"RunType=2\nType=1\n", P::Page25, true},
      {"RunType=2\n", P::Page25, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    SetupBed bed;
    bed.WriteScript(c.script);
    TSetupController& controller = bed.Start();
    EXPECT_EQ(controller.ActivePage(), c.first);
    EXPECT_EQ(controller.BusinessDesktop(), c.business);
  }
}

TEST(SetupWalkTest, NextAndPreviousStopAtTheEndEntries) {
  SetupBed bed;
  TSetupController& controller = bed.Start();
  // The walk starts on Page1, directly behind the opening End entry, so Previous has nowhere to go
  // and the page stays.
  controller.PrevClick();
  EXPECT_EQ(controller.ActivePage(), P::Page1);
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page2);
  EXPECT_TRUE(controller.Model().PrevEnabled);  // leaving the welcome page

  // The short update list, Page14, Page15, Page16 and Page19 between two End entries, brings both
  // borders within one click: Next stays on Page19 and Previous stays on Page14.
  controller.Overwritepages();
  controller.SetActivePage(P::Page19);
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page19);
  controller.SetActivePage(P::Page14);
  controller.PrevClick();
  EXPECT_EQ(controller.ActivePage(), P::Page14);
  // The number is the index in the page list. End holds index 0, so the first real page is 1, and
  // -1 means that the active page is not in the list.
  EXPECT_EQ(controller.GetPageNo(), 1);
  // A page outside the list goes nowhere.
  controller.SetActivePage(P::Page3);
  EXPECT_EQ(controller.GetPageNo(), -1);
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page3);
}

// The two passwords differ, so the exit handler of Page12 refuses and NextClick stays. The enter
// handler then runs once more, which the changed user name proves.
TEST(SetupWalkTest, ARefusingExitHandlerKeepsThePageAndItsEnterHandlerRunsAgain) {
  SetupBed bed;
  TSetupController& controller = bed.Start();
  controller.SetActivePage(P::Page12);
  // Set after Page12 was activated, so a replaced placeholder can come from the click alone and
  // not from the first entry.
  controller.Model().UserName = "UserName";
  controller.Model().NewPass = "one";
  controller.Model().ConfirmPass = "two";
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page12);
  // The enter handler put the login name in place of the placeholder.
  EXPECT_EQ(controller.Model().UserName, "ann");
}

// With the address empty, the exit handler of Page11 activates Page10 itself. That page stands
// before Page11 in the standard list, so here a click on Next leads backwards, and the normal step
// to Page12 must not follow.
TEST(SetupWalkTest, AnExitHandlerThatActivatesAnotherPageSendsTheUserThere) {
  SetupBed bed;
  TSetupController& controller = bed.Start();
  controller.SetActivePage(P::Page11);
  controller.Model().PrimeEmail.clear();
  controller.NextClick();
  EXPECT_EQ(controller.ActivePage(), P::Page10);
}

// The name counts in any case, bare or with .exe, and then outweighs NT=0 or an empty NT. Any
// other name, "setupnt.bin" included, leaves the choice to NT: "Setup" is a service installation
// with 1 and not with 0.
TEST(SetupStartTest, TheProgramNameSetupntMeansAServiceInstallationWhateverNTSays) {
  const struct {
    const char* file_name;
    const char* nt;
    bool service;
  } cases[] = {
      {"setupnt", "0", true},   {"SETUPNT.EXE", "0", true}, {"setupnt.exe", "", true},
      {"Setup", "1", true},     {"Setup", "0", false},      {"setupnt.bin", "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    SetupBed bed;
    bed.env.FileName = c.file_name;
    bed.WriteScript(std::string("NT=") + c.nt + "\n");
    EXPECT_EQ(bed.Start().ServiceInstall(), c.service);
  }
}

TEST(SetupStartTest, TheDefaultFoldersAreOnTheDriveThatHoldsTheSetupFolder) {
  SetupBed bed;
  // Registers a second drive, so that a default on D: can be told from one that merely fell back
  // to C:.
  bed.WriteFile(bed.root.RegistryFolder() / "drives.ini",
                "[C]\nPath=../drives/C\n[D]\nPath=../drives/D\n");
  fs::create_directories(bed.root.Drive('C'));
  bed.medium = bed.root.Drive('D') / "medium";
  fs::create_directories(bed.medium);
  bed.env.SetupFolder = bed.medium.string() + "/";
  // Loaded again once drives.ini has its new content and the folders exist, and before Start,
  // which derives the default folders from the table.
  bed.env.Drives = DriveTable::Load();
  TSetupController& controller = bed.Start();
  // fs::canonical fails on a missing path, so this has to come after the folders on D: were
  // created.
  const std::string d = fs::canonical(bed.root.Drive('D')).string();
  EXPECT_EQ(controller.Model().SoftwareLocation, d + "/Program Files/TesserMail 3");
  ASSERT_TRUE(bed.WalkTo(P::Page5));
  // Leaving Page5 normalises the folder: "TesserMail 3" without a slash becomes "TesserMail 3/".
  controller.NextClick();
  EXPECT_EQ(controller.Model().SoftwareLocation, d + "/Program Files/TesserMail 3/");

  // A set-up folder on no drive: the first fixed one.
  SetupBed elsewhere;
  EXPECT_EQ(elsewhere.Start().Model().DataLocation, Home(elsewhere) + "/Program Files/TesserMail 3/Data");
}

// Servers are taken in file order. Of three entries the third is dropped, with one entry the
// secondary field stays empty, and an empty file leaves both fields empty.
TEST(SetupStartTest, TheResolversFirstTwoServersFillTheDnsFields) {
  const struct {
    const char* resolv;
    const char* primary;
    const char* secondary;
  } cases[] = {
      {"nameserver 10.0.0.1\nnameserver 10.0.0.2\nnameserver 10.0.0.3\n", "10.0.0.1", "10.0.0.2"},
      {"nameserver 10.0.0.1\n", "10.0.0.1", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolv);
    SetupBed bed;
    // Has to be written before Start, because the fields are expected to be filled as soon as it
    // returns.
    bed.WriteFile(bed.env.ResolvConf, c.resolv);
    TSetupController& controller = bed.Start();
    EXPECT_EQ(controller.Model().PrimaryDNS, c.primary);
    EXPECT_EQ(controller.Model().SecondaryDNS, c.secondary);
  }
}

// Gives each test a machine on which version 2.0 is registered in /old/TesserMail. The start then
// asks what to do, so a test must queue its prompt answers before it calls Start or FormCreate;
// they are used up in order.
class OldVersionTest : public ::testing::Test {
 protected:
  OldVersionTest() {
    Registry registry;
    registry.OpenKey(kOldVersionKey, true);
    registry.WriteString("Version", "2.0");
    registry.WriteString("InstallDir", "/old/TesserMail");
  }
  // Members are built before the constructor body runs, so the bed is already in place when the
  // body writes the keys.
  SetupBed bed;
};

TEST_F(OldVersionTest, CancelEndsTheProgramBeforeTheWizard) {
  bed.prompts.answers = {"Cancel"};
  // Built by hand instead of through Start, because the false result of FormCreate is what is
  // being checked.
  TSetupController controller(bed.env);
  EXPECT_FALSE(controller.FormCreate());
  EXPECT_TRUE(controller.Halted());
  EXPECT_TRUE(controller.PageList().empty());
  ASSERT_EQ(bed.prompts.questions.size(), 1u);
  // rfind with position 0 can match at the very beginning only, so this tests the prefix and
  // leaves the rest of the question open.
  EXPECT_EQ(bed.prompts.questions[0].rfind("An old Version of TesserMail has been detected on this Machine.\r\n", 0), 0u);
}

// Ignore keeps the old installation: the wizard goes on with an update caption, and the empty call
// list shows that no uninstaller was started.
TEST_F(OldVersionTest, IgnoreGoesOnAsAnUpdateOfThePreviousVersion) {
  bed.prompts.answers = {"Ignore"};
  TSetupController& controller = bed.Start();
  EXPECT_TRUE(controller.OldVersionFound());
  EXPECT_EQ(controller.Model().HeaderCaption, "Updating Version 2.0");
  EXPECT_TRUE(bed.runner.calls.empty());
}

// OK starts the uninstaller with "UNI" and pumps while its name is held. The registry still names
// the old version afterwards, so the question comes a second time, and Cancel ends the program.
TEST_F(OldVersionTest, OkStartsTheUninstallerWaitsWhileItRunsAndAsksAgain) {
  bed.prompts.answers = {"OK", "Cancel"};
  bed.held_for_pumps = 3;
  // The uninstaller holds its name from the first look on.
  bed.env.NameHeld = [this](const std::string& name) {
    // The look is recorded first, so the first one sees size 1 and answers false, which lets the
    // uninstaller start. Later looks answer true until three pumps have passed.
    bed.names_asked.push_back(name);
    return bed.names_asked.size() > 1 && bed.pumps < bed.held_for_pumps;
  };
  TSetupController controller(bed.env);
  EXPECT_FALSE(controller.FormCreate());
  EXPECT_EQ(bed.runner.calls, (std::vector<std::vector<std::string>>{{"/old/TesserMail/setup.exe", "UNI"}}));
  EXPECT_EQ(bed.pumps, 3);
  EXPECT_EQ(bed.names_asked.front(), kAutoSetupName);
  EXPECT_EQ(bed.prompts.questions.size(), 2u);
}

// Here the name is already held at the first look, so OK starts nothing but still waits the two
// pumps out. The second question is then answered with Ignore, and the wizard opens.
TEST_F(OldVersionTest, AnUninstallerAlreadyRunningIsNotStartedAgain) {
  bed.prompts.answers = {"OK", "Ignore"};
  bed.held_for_pumps = 2;
  bed.Start();
  EXPECT_TRUE(bed.runner.calls.empty());
  EXPECT_EQ(bed.pumps, 2);
}

TEST_F(OldVersionTest, AnUninstallerThatCannotStartEndsTheProgramWithAMessage) {
  bed.prompts.answers = {"OK"};
  // An error code from the runner stands for a start that failed; FormCreate then returns false
  // after one message.
  bed.runner.result = ENOENT;
  // The release set here is the version that the message must name.
  bed.WriteScript("Release=3.2\n");
  TSetupController controller(bed.env);
  EXPECT_FALSE(controller.FormCreate());
  EXPECT_EQ(bed.prompts.messages,
            (std::vector<std::string>{"The TesserMail Uninstaller in directory /old/TesserMailcan not be started.\n"
                                      "Please Un-install the Old TesserMail manually or choice Ignore to continue "
                                      "the Installing version 3.2"}));
}

TEST(SetupStartTest, AnInstallationOfThisGenerationMakesASameLineUpdate) {
  SetupBed bed;
  {
    // The inner scope ends the Registry object before the controller starts and looks for these
    // values.
    Registry registry;
    registry.OpenKey(kPrevSettingsKey, true);
    registry.WriteString("Version", "3.0");
    registry.WriteString("InstallDir", "/opt/tm/");
    registry.WriteString("DataDir", "/opt/tm/Data/");
    registry.WriteString("GroupName", "Mail Safety");
  }
  TSetupController& controller = bed.Start();
  EXPECT_TRUE(controller.SameLineUpdate());
  EXPECT_EQ(controller.Model().HeaderCaption, "Updating Version 3.0");
  EXPECT_EQ(controller.Model().SoftwareLocation, "/opt/tm/");
  EXPECT_EQ(controller.Model().DataLocation, "/opt/tm/Data/");
  // No shared folder was stored above, so it takes the data folder.
  EXPECT_EQ(controller.Model().SharedDataLocation, "/opt/tm/Data/");
  EXPECT_EQ(controller.Model().ProgGroupName, "Mail Safety");

  // Leaving the agreement leads to the migration page; keeping the information ends on the summary.
  ASSERT_TRUE(bed.WalkTo(P::OverWrite));
  // Next and Exit are both off on this page, so the user has to answer the migration question
  // first; OkMigrateClick switches them on again.
  EXPECT_FALSE(controller.Model().NextEnabled);
  EXPECT_FALSE(controller.Model().ExitEnabled);
  controller.OkMigrateClick();
  EXPECT_FALSE(controller.NewKeys());
  EXPECT_EQ(controller.ActivePage(), P::Page14);
  // The walk has changed to the short update list, whose first page is Page14, so the pages for
  // user data are skipped.
  EXPECT_EQ(controller.PageList(), OverwritePageList());
  // Version is the release being installed, while Updating From is the 3.0 read from the registry.
  // The folders and group are the stored ones, not the defaults.
  EXPECT_EQ(controller.Model().InstallSet,
            (std::vector<std::string>{"TesserMail Installation", "---------------------------",
                                      "Type = TesserMail 3", "Version = 3.1", "Updating From = 3.0", " ",
                                      "Install Software Directory = /opt/tm/", "Data Directory = /opt/tm/Data/",
                                      "Program Group = Mail Safety"}));
  EXPECT_EQ(controller.Model().NextCaption, "&Continue");
  EXPECT_TRUE(controller.Model().NextEnabled);
  EXPECT_TRUE(controller.Model().ExitEnabled);
}

TEST(SetupStartTest, ExitSetupEndsOnlyWhenConfirmed) {
  SetupBed bed;
  TSetupController& controller = bed.Start();
  // One answer for each click: Cancel leaves the controller running, and OK on the second click
  // halts it.
  bed.prompts.answers = {"Cancel", "OK"};
  EXPECT_FALSE(controller.ExitSetupClick());
  EXPECT_FALSE(controller.Halted());
  EXPECT_TRUE(controller.ExitSetupClick());
  EXPECT_TRUE(controller.Halted());
  EXPECT_EQ(bed.prompts.questions.back(), "Are you sure you want to Exit TesserMail Setup?");
}

}  // namespace
}  // namespace tesser
