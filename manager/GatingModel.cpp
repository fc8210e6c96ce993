/*
 * Works out the command states in layers on one TGating value: the starting state, then the view,
 * then what the access byte opens. Each layer overwrites flags the one before may have set, so
 * their order is part of the result. Enabled and shown are separate flags, and Acts joins them
 * with the state of the menu that holds the item.
 */
#include "manager/GatingModel.h"

#include <initializer_list>
#include <optional>

namespace tesser {
namespace {

using C = TMgrCommand;

// The menu an item sits in; none for menus, tool buttons and page controls.
std::optional<TMgrCommand> MenuOf(TMgrCommand command) {
  // An item without a case here would be judged by its own flags alone and would act even under a
  // disabled menu.
  switch (command) {
    case C::UserSettingsItem:
    case C::LogOffItem:
    case C::ExitItem:
      return C::FileMenu;
    case C::NewPrivateKeyItem:
    case C::NewSharedKeyItem:
      return C::PrivateKeysMenu;
    case C::AddRoutingControlItem:
      return C::RecipientsMenu;
    case C::ContentScannerItem:
      return C::ToolsMenu;
    case C::CommunicationItem:
    case C::SoftwareItem:
      return C::LocalMenu;
    case C::PoliciesItem:
    case C::TrustDataItem:
      return C::AdministrationMenu;
    case C::UsersItem:
    case C::SystemItem:
    case C::SynchronizeItem:
      return C::ManagerMenu;
    case C::StandardItem:
    case C::FullItem:
      return C::ViewMenu;
    case C::ContentsItem:
      return C::HelpMenu;
    default:
      return std::nullopt;
  }
}

void Enable(TGating& gating, std::initializer_list<TMgrCommand> commands, bool enabled) {
  for (const TMgrCommand command : commands) gating.Mutable(command).enabled = enabled;
}

void Show(TGating& gating, std::initializer_list<TMgrCommand> commands, bool shown) {
  for (const TMgrCommand command : commands) gating.Mutable(command).shown = shown;
}

}  // namespace

// Goes up one step at most, since MenuOf gives no menu for a menu. At level 0x20 SoftwareItem is
// itself enabled and shown, yet it does not act because LocalMenu is disabled.
bool TGating::Acts(TMgrCommand command) const {
  const TCommandState& own = State(command);
  if (!own.enabled || !own.shown) return false;
  const std::optional<TMgrCommand> menu = MenuOf(command);
  return !menu || Acts(*menu);
}

TGating DesignedGating() {
  TGating gating;
  Enable(gating,
         {C::PrivateKeysMenu, C::RecipientsMenu, C::ToolsMenu, C::LocalMenu, C::AdministrationMenu,
          C::ManagerMenu, C::PoliciesItem, C::TrustDataItem, C::NewPrivateKeyItem, C::NewSharedKeyItem,
          C::AddRoutingControlItem, C::ContentScannerItem},
         false);
  Show(gating, {C::UserSettingsItem}, false);
  return gating;
}

// Items such as UsersItem are not listed and keep their enabled flag; their disabled menu stops
// them through Acts. FileMenu, ViewMenu and HelpMenu are left alone.
void DisableAll(TGating& gating) {
  Enable(gating, {C::PrivateKeysMenu,    C::RecipientsMenu,       C::ManagerMenu,       C::LocalMenu,
                  C::ToolsMenu,          C::AdministrationMenu,   C::PoliciesItem,      C::TrustDataItem,
                  C::UserKeysButton,     C::PeopleButton,         C::UserButton,        C::TrustButton,
                  C::ViewPoliciesButton, C::SystFilesButton,      C::ProxyButton,       C::EmailsoftButton,
                  C::ToolsButton,        C::NewPersonalKeyButton, C::NewPrivateKeyItem, C::NewSharedKeyButton,
                  C::NewSharedKeyItem,   C::OutgoingTrustEdit,    C::IncomingTrustEdit, C::AddPolicyButton,
                  C::AddUserButton,      C::DeleteUserButton},
         false);
  gating.SetUserButtonHint("Users");
  Show(gating, {C::UserSettingsItem}, false);
}

// Starting from DisableAll keeps rights of an earlier level from lingering when the same gating is
// used again. The bits add up: 0x0C opens both the personal and the shared key commands.
void EnforceSecurity(TGating& gating, std::uint8_t level, bool standard_view) {
  DisableAll(gating);
  Enable(gating, {C::PrivateKeysMenu, C::UserKeysButton, C::RecipientsMenu, C::PeopleButton}, true);
  if ((level & 0x04) != 0) Enable(gating, {C::NewPersonalKeyButton, C::NewPrivateKeyItem}, true);
  if ((level & 0x08) != 0) Enable(gating, {C::NewSharedKeyButton, C::NewSharedKeyItem}, true);
  if ((level & kLevelEditSettings) != 0) {
    Enable(gating, {C::UserButton}, true);
    gating.SetUserButtonHint("Settings");
    Show(gating, {C::UserSettingsItem}, true);
  }
  if ((level & kLevelTrustData) != 0) {
    Enable(gating,
           {C::AdministrationMenu, C::TrustButton, C::TrustDataItem, C::OutgoingTrustEdit,
            C::IncomingTrustEdit, C::PoliciesItem, C::ViewPoliciesButton, C::AddPolicyButton},
           true);
  }
  // The whole byte compared: 0x3F has six bits set and still stays below.
  if (level >= 64)
    Enable(gating, {C::ToolsMenu, C::ToolsButton, C::LocalMenu, C::ProxyButton, C::EmailsoftButton}, true);
  // 0xFF has also passed the kLevelEditSettings branch, so the "Settings" hint and the shown item
  // are taken back here. 0xFE does not get this far and keeps both.
  if (level == kLevelAll) {
    Enable(gating, {C::ManagerMenu, C::SystFilesButton, C::UserButton, C::AddUserButton, C::DeleteUserButton},
           true);
    gating.SetUserButtonHint("Users");
    Show(gating, {C::UserSettingsItem}, false);
  }
  // Has to come last: in the standard view the item is shown at every level, over the hiding done
  // above.
  if (standard_view) Show(gating, {C::UserSettingsItem}, true);
}

// Changes only the shown flags, so a command the access byte enables still does not act while the
// view hides it.
void ApplyView(TGating& gating, bool standard_view) {
  Show(gating, {C::UserSettingsItem}, standard_view);
  Show(gating,
       {C::AdministrationMenu, C::UsersItem, C::SystemItem, C::CommunicationItem, C::UserButton,
        C::TrustButton, C::ViewPoliciesButton, C::SystFilesButton, C::ProxyButton, C::SharedDbPanel,
        C::DeleteUserButton, C::AddUserButton, C::NewSharedKeyButton},
       !standard_view);
}

// The view goes first because both later branches also set UserSettingsItem. At level 0x10 in the
// full view ApplyView hides it and EnforceSecurity shows it again; logged off, DisableAll hides it
// in either view.
TGating GatingModel(bool logged_on, std::uint8_t level, bool standard_view) {
  TGating gating = DesignedGating();
  ApplyView(gating, standard_view);
  if (logged_on) {
    EnforceSecurity(gating, level, standard_view);
  } else {
    DisableAll(gating);
  }
  return gating;
}

}  // namespace tesser
