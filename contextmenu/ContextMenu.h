#pragma once
// TContextMenu: the file manager's context-menu handler of the desktop program. For the selected files or
// folders it adds a "TesserMail Desktop" submenu, and a picked command starts TesserDesktop with the
// command's verb and the selected paths. The selection belongs to the object: Initialize replaces it
// (empty after any failure), and every InvokeCommand ends it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ComObject.h"
#include "platform/ComServer.h"
#include "platform/ShellExtensions.h"

namespace tesser {

inline constexpr Guid kContextMenuClass = MakeGuid("{8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381A}");
inline constexpr char kContextMenuDescription[] = "TesserMail Desktop context menu";

// What the first selected path is.
enum TSelectionKind {
  skPlain = 0,      // a file of any other kind, or a folder
  skArchive = 1,    // ".zip", ".arc", ".arj", ".cab", ".uue"
  skEncrypted = 2,  // ".twf"
  skSignature = 3,  // ".twx"
};

class TContextMenu final : public ComObject<IContextMenu, IShellExtInit> {
 public:
  // The paths of the data object's dropped-files block become the selection. E_FAIL without a data
  // object; a failed data request's result as it is.
  HRESULT Initialize(const ItemIdList* folder, IDataObject* data, const char* class_key) noexcept override;

  // Adds separator, "TesserMail Desktop" with its submenu, separator at index; the number of command
  // identifiers used (4, or 0 when the submenu is empty). Without a selection nothing is added.
  HRESULT QueryContextMenu(HMENU menu, std::uint32_t index, std::uint32_t first_id, std::uint32_t last_id,
                           std::uint32_t flags) noexcept override;

  // Starts the desktop program for the command at the verb's offset. E_FAIL for a verb text, E_INVALIDARG
  // for an offset past the commands; else S_OK, also when the program did not start (the owner window then
  // shows "Error starting TesserMail Desktop"). The selection ends in every case. The record's show value
  // is not passed on: the desktop program shows its own window.
  HRESULT InvokeCommand(const InvokeCommandInfo* info) noexcept override;

  // No command has a help text or verb name: an empty text for offsets 0, 1, 2, 3 and 5 (S_OK),
  // E_INVALIDARG for any other; never more than size bytes written.
  HRESULT GetCommandString(std::uintptr_t offset, std::uint32_t kind, std::uint32_t* reserved, char* buffer,
                           std::uint32_t size) noexcept override;

  // The kind of the first selected path by its extension in any case (a folder is always plain); plain
  // without a selection.
  TSelectionKind SelectionKind() const;

  // The desktop program's argv: TesserDesktop in the folder of HKEY_CURRENT_USER's "exePath" (by name
  // alone, found in PATH, without one), then the verb unless empty, then each selected path.
  std::vector<std::string> DesktopCommandLine(std::string_view verb) const;

  const std::vector<std::string>& Selection() const { return selection_; }

 private:
  std::vector<std::string> selection_;
};

// The handler's class for an in-process server: multi-instance, no programmatic identifier, registering
// its class identifier's keys only.
std::vector<ComClass> ContextMenuClasses();

}  // namespace tesser
