#pragma once
// A shell's context menu over a selection, as tesser-shellmenu builds it: every handler registered below
// HKEY_CLASSES_ROOT "*\shellex\ContextMenuHandlers" (when a file is selected) or
// "Folder\shellex\ContextMenuHandlers" (when a folder is), each class once, made through the object layer,
// given the selection as a data object, and asked to add its items at the end of one menu. A handler key
// names its class by its default value, or by its own name when that is a class identifier.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Guid.h"
#include "platform/HostWindow.h"
#include "platform/MenuModel.h"
#include "platform/ShellExtensions.h"

namespace tesser {

// The handler classes for a selection with files, folders or both, in registry order, each once.
std::vector<Guid> ContextMenuHandlers(bool files, bool folders);

class TShellMenu {
 public:
  // The menu for the paths (absolute). A handler that cannot be made or initialised is left out; why is
  // kept in Problems().
  explicit TShellMenu(const std::vector<std::string>& paths);
  ~TShellMenu();
  TShellMenu(const TShellMenu&) = delete;
  TShellMenu& operator=(const TShellMenu&) = delete;

  HMENU Menu() const { return menu_.get(); }
  const std::vector<std::string>& Problems() const { return problems_; }

  // Invokes the command item at the label path ("TesserMail Desktop/Encrypt to"): its handler's result,
  // or E_INVALIDARG with why set when no command item has that path.
  HRESULT Pick(std::string_view label_path, IHostWindow& owner, std::string& why);

 private:
  struct Handler {
    Guid ClassId;
    ComPtr<IContextMenu> Menu;
    std::uint32_t FirstId = 0;
    std::uint32_t Count = 0;
  };

  MenuHandle menu_;
  std::vector<Handler> handlers_;
  std::vector<std::string> problems_;
};

}  // namespace tesser
