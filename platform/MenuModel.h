#pragma once
// Menus as a shell builds them and its handlers fill them: items inserted by position, each a command
// string, a separator or a popup holding a submenu. A handle is a plain tree of data with no code of its
// own, so a handler's library may add to a host's menu and be unloaded before the host destroys it. A
// popup inserted into a menu belongs to it from then on and goes with it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tesser {

enum class MenuItemKind { String, Separator, Popup };

struct Menu {
  struct Item {
    MenuItemKind Kind = MenuItemKind::String;
    std::uint32_t Id = 0;         // a command string's identifier
    std::string Text;             // a string's or a popup's label
    std::unique_ptr<Menu> Popup;  // a popup's submenu
  };
  std::vector<Item> Items;
};
using HMENU = Menu*;

inline constexpr std::uint32_t MF_STRING = 0x0000;
inline constexpr std::uint32_t MF_POPUP = 0x0010;
inline constexpr std::uint32_t MF_BYPOSITION = 0x0400;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;

// An empty menu; nullptr when memory is short.
HMENU CreatePopupMenu() noexcept;
// Destroys the menu with its submenus.
void DestroyMenu(HMENU menu) noexcept;

// Inserts before the item at position (MF_BYPOSITION is required; a position at or past the end appends):
// with MF_STRING a command with identifier id_or_popup and the text, with MF_SEPARATOR a separator, with
// MF_POPUP the menu id_or_popup (which the menu then owns) under the text. False, and nothing changes, for
// a null menu or text where one is needed, a popup that is null or the menu itself, or short memory.
bool InsertMenu(HMENU menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t id_or_popup,
                const char* text) noexcept;

int GetMenuItemCount(HMENU menu) noexcept;

// The menu as an indented tree, one line an item: a string or popup by its text, a separator as "-",
// the items of a popup two blanks further in.
std::string MenuTreeText(HMENU menu);

// A host's own menu, destroyed with its scope.
struct MenuDestroyer {
  void operator()(HMENU menu) const noexcept { DestroyMenu(menu); }
};
using MenuHandle = std::unique_ptr<Menu, MenuDestroyer>;

}  // namespace tesser
