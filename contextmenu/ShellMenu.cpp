/*
 * Merges the items of several context-menu handlers into one popup menu and sends a picked label
 * back to the handler behind it. Construction sorts the paths into files and folders, looks up the
 * handler classes in the registry, and gives the handlers consecutive blocks of command
 * identifiers as they add their items. Picking walks the labels to an item, finds the block that
 * holds its identifier, and passes on the distance from the block's start as the command's offset.
 */
#include "contextmenu/ShellMenu.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include "platform/ComClient.h"
#include "platform/DropFilesDataObject.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

// The shell's range of command identifiers.
constexpr std::uint32_t kFirstCommandId = 1;
constexpr std::uint32_t kLastCommandId = 0x7FFF;

// Searching the shared list before appending keeps registry order and drops a class that an
// earlier key or an earlier call already gave.
void AddHandlersOf(const std::string& class_name, std::vector<Guid>& handlers) {
  Registry classes(RootKey::HKEY_CLASSES_ROOT);
  const std::string key = "\\" + class_name + "\\shellex\\ContextMenuHandlers";
  if (!classes.OpenKeyReadOnly(key)) return;
  for (const std::string& name : classes.GetKeyNames()) {
    Registry handler(RootKey::HKEY_CLASSES_ROOT);
    std::optional<Guid> class_id;
    // The default value is read only when it is a string. If it is missing or does not parse, the
    // key's own name is tried, and a key with neither is passed over.
    if (handler.OpenKeyReadOnly(key + "\\" + name) && handler.GetDataType("") == RegDataType::rdString)
      class_id = Guid::Parse(handler.ReadString(""));
    if (!class_id) class_id = Guid::Parse(name);
    if (class_id && std::find(handlers.begin(), handlers.end(), *class_id) == handlers.end())
      handlers.push_back(*class_id);
  }
}

// The item at the label path, or null.
const Menu::Item* FindItem(const Menu& menu, std::string_view label_path) {
  const std::size_t slash = label_path.find('/');
  const std::string_view label = label_path.substr(0, slash);
  for (const Menu::Item& item : menu.Items) {
    if (item.Kind == MenuItemKind::Separator || item.Text != label) continue;
    if (slash == std::string_view::npos) return &item;
    // Descends into the first popup with this label and returns what it finds there, so a later
    // popup of the same name is not searched.
    if (item.Popup) return FindItem(*item.Popup, label_path.substr(slash + 1));
  }
  return nullptr;
}

}  // namespace

std::vector<Guid> ContextMenuHandlers(bool files, bool folders) {
  std::vector<Guid> handlers;
  if (files) AddHandlersOf("*", handlers);
  if (folders) AddHandlersOf("Folder", handlers);
  return handlers;
}

TShellMenu::TShellMenu(const std::vector<std::string>& paths) : menu_(CreatePopupMenu()) {
  bool files = false;
  bool folders = false;
  for (const std::string& path : paths) {
    // stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
    // counts as a file.
    struct stat st {};
    (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? folders : files) = true;
  }
  ComPtr<IDataObject> data = MakeDropFilesDataObject(paths);
  std::uint32_t next_id = kFirstCommandId;
  for (const Guid& class_id : ContextMenuHandlers(files, folders)) {
    std::string why;
    ComPtr<IShellExtInit> init;
    if (const HRESULT made = CreateInstance(class_id, init, &why); Failed(made)) {
      problems_.push_back("handler " + class_id.Text() + ": " + why);
      continue;
    }
    Handler handler{class_id, {}, next_id, 0};
    if (const HRESULT ready = init->Initialize(nullptr, data.Get(), nullptr); Failed(ready)) {
      problems_.push_back("handler " + class_id.Text() + ": Initialize failed (" + ResultHex(ready) + ")");
      continue;
    }
    if (Failed(init.As(handler.Menu))) {
      problems_.push_back("handler " + class_id.Text() + " has no context menu");
      continue;
    }
    const HRESULT added =
        handler.Menu->QueryContextMenu(menu_.get(), static_cast<std::uint32_t>(GetMenuItemCount(menu_.get())),
                                       next_id, kLastCommandId, CMF_NORMAL);
    if (Failed(added)) {
      problems_.push_back("handler " + class_id.Text() + ": QueryContextMenu failed (" + ResultHex(added) +
                          ")");
      continue;
    }
    // The success code is the number of identifiers used: a first handler that returns 4 owns 1 to
    // 4, and the next one starts at 5.
    handler.Count = ResultCode(added);
    next_id += handler.Count;
    // The object is kept because Pick must invoke the same one that was given the selection.
    handlers_.push_back(std::move(handler));
  }
}

TShellMenu::~TShellMenu() = default;

HRESULT TShellMenu::Pick(std::string_view label_path, IHostWindow& owner, std::string& why) {
  const Menu::Item* item = FindItem(*menu_, label_path);
  if (item == nullptr || item->Kind != MenuItemKind::String) {
    why = "The menu has no command \"" + std::string(label_path) + "\"";
    return E_INVALIDARG;
  }
  for (Handler& handler : handlers_) {
    // With FirstId 5 and Count 4 the block is 5 to 8, so identifier 8 becomes offset 3.
    if (item->Id < handler.FirstId || item->Id >= handler.FirstId + handler.Count) continue;
    InvokeCommandInfo info;
    info.Verb = VerbFromOffset(static_cast<std::uint16_t>(item->Id - handler.FirstId));
    info.Owner = &owner;
    info.Show = SW_SHOWNORMAL;
    const HRESULT result = handler.Menu->InvokeCommand(&info);
    if (Failed(result))
      why = "The command \"" + std::string(label_path) + "\" failed (" + ResultHex(result) + ")";
    return result;
  }
  why = "No handler owns the command \"" + std::string(label_path) + "\"";
  return E_INVALIDARG;
}

}  // namespace tesser
