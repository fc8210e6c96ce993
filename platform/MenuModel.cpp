/*
 * Builds menus as plain trees on the heap and prints them, each popup item owning its submenu. A
 * submenu is created and filled like any other menu, then inserted into its parent, which frees it
 * from then on.
 */
#include "platform/MenuModel.h"

#include <new>

namespace tesser {
namespace {

void AppendTree(const Menu& menu, const std::string& indent, std::string& out) {
  for (const Menu::Item& item : menu.Items) {
    out += indent + (item.Kind == MenuItemKind::Separator ? std::string("-") : item.Text) + "\n";
    if (item.Popup) AppendTree(*item.Popup, indent + "  ", out);
  }
}

}  // namespace

HMENU CreatePopupMenu() noexcept { return new (std::nothrow) Menu; }

void DestroyMenu(HMENU menu) noexcept { delete menu; }

bool InsertMenu(HMENU menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t id_or_popup,
                const char* text) noexcept {
  if (menu == nullptr || (flags & MF_BYPOSITION) == 0) return false;
  Menu::Item item;
  // The separator flag is tested first, so together with MF_POPUP it wins and id_or_popup is
  // neither used nor taken over.
  if ((flags & MF_SEPARATOR) != 0) {
    item.Kind = MenuItemKind::Separator;
  } else {
    if (text == nullptr) return false;
    if ((flags & MF_POPUP) != 0) {
      HMENU popup = reinterpret_cast<HMENU>(id_or_popup);
      if (popup == nullptr || popup == menu) return false;
      item.Kind = MenuItemKind::Popup;
    } else {
      item.Id = static_cast<std::uint32_t>(id_or_popup);
    }
  }
  try {
    if (text != nullptr && item.Kind != MenuItemKind::Separator) item.Text = text;
    // A position past the end is cut to the size: with 3 items, 7 becomes 3 and appends.
    const std::size_t at = position < menu->Items.size() ? position : menu->Items.size();
    auto placed = menu->Items.insert(menu->Items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    // Ownership passes only once the insert, which may throw, has succeeded; after a failure the
    // popup still belongs to the caller.
    if (placed->Kind == MenuItemKind::Popup) placed->Popup.reset(reinterpret_cast<HMENU>(id_or_popup));
    return true;
  } catch (...) {
    return false;
  }
}

// -1 tells a null menu from an empty one, which gives 0.
int GetMenuItemCount(HMENU menu) noexcept {
  return menu != nullptr ? static_cast<int>(menu->Items.size()) : -1;
}

std::string MenuTreeText(HMENU menu) {
  std::string out;
  if (menu != nullptr) AppendTree(*menu, "", out);
  return out;
}

}  // namespace tesser
