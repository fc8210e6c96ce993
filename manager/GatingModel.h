#pragma once
// Which commands of the manager window act for the logged-on user: from the access byte, the logon state
// and the view (standard or full), the enabled and shown state of every gated menu, menu item, tool
// button and page control, and the hint of the users button. No Qt: the window applies the result to its
// widgets. Pure functions; never raise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tesser {

enum class TMgrCommand : std::uint8_t {
  // Menus of the main menu.
  FileMenu,
  PrivateKeysMenu,
  RecipientsMenu,
  ToolsMenu,
  LocalMenu,
  AdministrationMenu,
  ManagerMenu,
  ViewMenu,
  HelpMenu,
  // Their items.
  UserSettingsItem,
  LogOffItem,
  ExitItem,
  NewPrivateKeyItem,
  NewSharedKeyItem,
  AddRoutingControlItem,
  ContentScannerItem,
  CommunicationItem,
  SoftwareItem,
  PoliciesItem,
  TrustDataItem,
  UsersItem,
  SystemItem,
  SynchronizeItem,
  StandardItem,
  FullItem,
  ContentsItem,
  // Tool buttons.
  UserKeysButton,
  PeopleButton,
  EmailsoftButton,
  ToolsButton,
  TrustButton,
  ViewPoliciesButton,
  UserButton,
  SystFilesButton,
  ProxyButton,
  // Controls on the pages.
  NewPersonalKeyButton,
  NewSharedKeyButton,
  OutgoingTrustEdit,
  IncomingTrustEdit,
  AddPolicyButton,
  AddUserButton,
  DeleteUserButton,
  SharedDbPanel,
  Count
};

inline constexpr std::size_t kMgrCommandCount = static_cast<std::size_t>(TMgrCommand::Count);

struct TCommandState {
  bool enabled = true;
  bool shown = true;
};

// Access bits the pages test beside the frame's gating.
inline constexpr std::uint8_t kLevelEditSettings = 0x10;
inline constexpr std::uint8_t kLevelTrustData = 0x20;
inline constexpr std::uint8_t kLevelLocalTools = 0x40;
inline constexpr std::uint8_t kLevelAdministrator = 0x80;
inline constexpr std::uint8_t kLevelAll = 0xFF;

class TGating {
 public:
  const TCommandState& State(TMgrCommand command) const { return states_[Index(command)]; }
  // Enabled and shown, and so is the menu holding it: the person can choose it.
  bool Acts(TMgrCommand command) const;
  // "Users", or "Settings" for a user who may only edit his own settings.
  const std::string& UserButtonHint() const { return user_button_hint_; }

  TCommandState& Mutable(TMgrCommand command) { return states_[Index(command)]; }
  void SetUserButtonHint(std::string hint) { user_button_hint_ = std::move(hint); }

 private:
  static std::size_t Index(TMgrCommand command) { return static_cast<std::size_t>(command); }
  std::array<TCommandState, kMgrCommandCount> states_{};
  std::string user_button_hint_ = "Users";
};

// The frame as designed: every item enabled and shown except those the window starts with disabled or
// hidden.
TGating DesignedGating();
// Disables every gated command and hides "&User Settings".
void DisableAll(TGating& gating);
// DisableAll, then the commands the access byte opens. standard_view shows "&User Settings".
void EnforceSecurity(TGating& gating, std::uint8_t level, bool standard_view);
// The standard view hides the administrator's commands and shows "&User Settings"; the full view
// reverses both.
void ApplyView(TGating& gating, bool standard_view);

// The whole frame for a logon state: the view applied, then the gating (logged off: DisableAll).
TGating GatingModel(bool logged_on, std::uint8_t level, bool standard_view);

// The pages' own tests against the same byte.
// Every user in the user list, not only the logged-on one.
inline bool ListsAllUsers(std::uint8_t level, bool standard_view) {
  return level >= kLevelAdministrator && !standard_view;
}
// The policy page, the policy choosers and "Add Policy" act.
inline bool EditsPolicies(std::uint8_t level) { return (level & kLevelLocalTools) != 0; }
// Access levels are changed, and users added, only by a full administrator.
inline bool EditsLevels(std::uint8_t level) { return level == kLevelAll; }

}  // namespace tesser
