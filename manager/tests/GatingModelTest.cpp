/*
 * Checks which manager commands GatingModel opens for a log-on state, a level byte and a view. The
 * level is read in two ways, as a number against a threshold and as single bits, and the chosen
 * levels tell the two apart. A TGating keeps "shown" and "enabled" apart for a command, and Acts
 * is false for a command that is enabled but hidden. Tests therefore ask State where it matters
 * which of the two closes a command. ApplyView later switches the view of an existing TGating.
 */
#include <gtest/gtest.h>

#include <vector>

#include "manager/GatingModel.h"

namespace tesser {
namespace {

using C = TMgrCommand;

// The commands that follow "L >= 64" and the ones that need bit 0x20.
const std::vector<TMgrCommand> kLocalTools = {C::ToolsMenu,   C::ToolsButton,     C::LocalMenu,
                                              C::ProxyButton, C::EmailsoftButton, C::SoftwareItem};
const std::vector<TMgrCommand> kTrustAndPolicies = {
    C::AdministrationMenu, C::ViewPoliciesButton, C::TrustButton,      C::TrustDataItem,
    C::PoliciesItem,       C::OutgoingTrustEdit,  C::IncomingTrustEdit};

// One row of the level table. The name also becomes part of the gtest name, so it must be unique
// and hold only letters, digits or underscores.
struct LevelCase {
  const char* name;
  std::uint8_t level;
  bool local_tools;
  bool trust_and_policies;
};

class GatingLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GatingLevels, LocalToolsFollowTheWholeByteTrustFollowsItsBit) {
  const LevelCase& c = GetParam();
  const TGating gating = GatingModel(true, c.level, /*standard_view=*/false);
  for (const TMgrCommand command : kLocalTools)
    EXPECT_EQ(gating.Acts(command), c.local_tools) << c.name << " command " << static_cast<int>(command);
  for (const TMgrCommand command : kTrustAndPolicies)
    EXPECT_EQ(gating.Acts(command), c.trust_and_policies)
        << c.name << " command " << static_cast<int>(command);
  // Keys and recipients are open to every user who logs on.
  for (const TMgrCommand command :
       {C::PrivateKeysMenu, C::UserKeysButton, C::RecipientsMenu, C::PeopleButton})
    EXPECT_TRUE(gating.Acts(command)) << c.name;
  // Of the levels in the table only 0xFF opens this menu; 0x80 has the top bit and still does not.
  EXPECT_EQ(gating.Acts(C::ManagerMenu), c.level == 255) << c.name;
}

// The rows separate a comparison from a bit test. 0x3F is 63: below 64, so the local tools stay
// closed, while its bit 0x20 opens trust and policies. 0x80 is 128: it lacks bit 0x40 but passes
// 64, so a test of that bit would fail this row. 0x60 is 0x40 plus 0x20 and opens both groups.
INSTANTIATE_TEST_SUITE_P(
    Table, GatingLevels,
    ::testing::Values(LevelCase{"bit40", 0x40, true, false}, LevelCase{"x4F", 0x4F, true, false},
                      LevelCase{"x3F", 0x3F, false, true}, LevelCase{"x20", 0x20, false, true},
                      LevelCase{"x60", 0x60, true, true}, LevelCase{"x80", 0x80, true, false},
                      LevelCase{"admin", 0xFF, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GatingModel, KeyCreationFollowsItsBits) {
  struct Case {
    std::uint8_t level;
    bool personal;
    bool shared;
  };
  // Bit 0x04 opens personal keys and 0x08 shared ones; 0x0C is their sum and opens both, 0x01
  // opens neither. Button and menu item are checked separately, as they must follow the same bit.
  for (const Case c :
       {Case{0x01, false, false}, Case{0x04, true, false}, Case{0x08, false, true}, Case{0x0C, true, true}}) {
    const TGating gating = GatingModel(true, c.level, false);
    EXPECT_EQ(gating.Acts(C::NewPersonalKeyButton), c.personal) << int(c.level);
    EXPECT_EQ(gating.Acts(C::NewPrivateKeyItem), c.personal) << int(c.level);
    EXPECT_EQ(gating.Acts(C::NewSharedKeyButton), c.shared) << int(c.level);
    EXPECT_EQ(gating.Acts(C::NewSharedKeyItem), c.shared) << int(c.level);
  }
}

TEST(GatingModel, UsersButtonHintAndUserSettings) {
  // Bit 0x10 alone: his own settings through the button, and the "&User Settings" item.
  const TGating settings = GatingModel(true, 0x10, false);
  EXPECT_TRUE(settings.Acts(C::UserButton));
  // One button serves two purposes, and the hint is what tells the user which one applies at his
  // level.
  EXPECT_EQ(settings.UserButtonHint(), "Settings");
  EXPECT_TRUE(settings.Acts(C::UserSettingsItem));
  EXPECT_FALSE(settings.Acts(C::AddUserButton));

  // The administrator in the full view: the users button, adding and deleting users, no settings item.
  const TGating admin = GatingModel(true, 255, false);
  EXPECT_TRUE(admin.Acts(C::UserButton));
  EXPECT_EQ(admin.UserButtonHint(), "Users");
  // 255 contains bit 0x10 as well, which by itself would bring this item up; the administrator's
  // full view hides it.
  EXPECT_FALSE(admin.State(C::UserSettingsItem).shown);
  EXPECT_TRUE(admin.Acts(C::AddUserButton));
  EXPECT_TRUE(admin.Acts(C::DeleteUserButton));
  EXPECT_TRUE(admin.Acts(C::UsersItem));
  EXPECT_TRUE(admin.Acts(C::SystFilesButton));

  // Without 0x10 the button stays closed.
  EXPECT_FALSE(GatingModel(true, 0x4F, false).Acts(C::UserButton));
}

TEST(GatingModel, StandardViewHidesTheAdministratorsCommands) {
  const TGating gating = GatingModel(true, 255, /*standard_view=*/true);
  // This item moves against the others: shown in the standard view, hidden once the full view is
  // applied below.
  EXPECT_TRUE(gating.Acts(C::UserSettingsItem));
  for (const TMgrCommand command :
       {C::AdministrationMenu, C::UsersItem, C::SystemItem, C::CommunicationItem, C::UserButton,
        C::TrustButton, C::ViewPoliciesButton, C::SystFilesButton, C::ProxyButton, C::SharedDbPanel,
        C::DeleteUserButton, C::AddUserButton, C::NewSharedKeyButton}) {
    // Acts alone would not tell a hidden command from a disabled one, so "shown" is checked by
    // itself.
    EXPECT_FALSE(gating.State(command).shown) << static_cast<int>(command);
    EXPECT_FALSE(gating.Acts(command)) << static_cast<int>(command);
  }
  // Hidden is not disabled: the full view brings them back enabled.
  EXPECT_TRUE(gating.State(C::AddUserButton).enabled);
  TGating full = gating;
  // Works in place on the copy and is given no level, so the enabled flags computed for 255 must
  // have survived the hiding.
  ApplyView(full, false);
  EXPECT_TRUE(full.Acts(C::AddUserButton));
  EXPECT_TRUE(full.Acts(C::SystemItem));
  EXPECT_FALSE(full.State(C::UserSettingsItem).shown);
  // The standard view leaves the user list to the administrator's own name.
  EXPECT_FALSE(ListsAllUsers(255, true));
  // In the full view the limit lies between 127 and 128.
  EXPECT_TRUE(ListsAllUsers(255, false));
  EXPECT_TRUE(ListsAllUsers(128, false));
  EXPECT_FALSE(ListsAllUsers(127, false));
}

TEST(GatingModel, LoggedOffOnlyFileViewAndHelpAct) {
  for (const bool standard : {true, false}) {
    // The level is the highest possible, so a command that is closed here is closed by the missing
    // log-on.
    const TGating gating = GatingModel(false, 255, standard);
    // Walking the enum by number brings a newly added command into the test without a change here.
    // The order of the enum matters: values from NewPersonalKeyButton on are treated as page
    // controls and checked for "enabled" only, so a menu command added behind that point would
    // escape the check against "frame".
    for (std::size_t i = 0; i < kMgrCommandCount; ++i) {
      const auto command = static_cast<TMgrCommand>(i);
      const bool frame = command == C::FileMenu || command == C::ViewMenu || command == C::HelpMenu ||
                         command == C::LogOffItem || command == C::ExitItem || command == C::StandardItem ||
                         command == C::FullItem || command == C::ContentsItem;
      // Page controls are unreachable with their pages; only the frame's commands are asked.
      if (command >= C::NewPersonalKeyButton) {
        if (command != C::SharedDbPanel) {
          EXPECT_FALSE(gating.State(command).enabled) << i;
        }
        continue;
      }
      EXPECT_EQ(gating.Acts(command), frame) << "command " << i << " standard " << standard;
    }
  }
}

TEST(GatingModel, DesignedStateKeepsTheScannerClosed) {
  // 64 already opens the local tools and 255 has all bits set, yet the two items stay closed at
  // both.
  for (const std::uint8_t level : {std::uint8_t{64}, std::uint8_t{255}}) {
    const TGating gating = GatingModel(true, level, false);
    EXPECT_FALSE(gating.Acts(C::ContentScannerItem));
    EXPECT_FALSE(gating.Acts(C::AddRoutingControlItem));
  }
  // 0x3F opens the policies commands through bit 0x20 but does not allow editing them; 0x40 does.
  // Levels can be edited at 255 and no longer at 254.
  EXPECT_TRUE(EditsPolicies(0x40));
  EXPECT_FALSE(EditsPolicies(0x3F));
  EXPECT_TRUE(EditsLevels(255));
  EXPECT_FALSE(EditsLevels(254));
}

}  // namespace
}  // namespace tesser
