#pragma once
// The interfaces of a shell's context-menu handler. The shell makes the handler by its class (listed under
// a file class's "shellex\ContextMenuHandlers"), calls Initialize with the selection, QueryContextMenu
// to let it add its items, and InvokeCommand when one of them is picked.
#include <cstdint>

#include "platform/DataObject.h"
#include "platform/HostWindow.h"
#include "platform/MenuModel.h"
#include "platform/Unknown.h"

namespace tesser {

// The shell's identifier of a folder; handlers here do not read it.
struct ItemIdList;

class IShellExtInit : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{000214E8-0000-0000-C000-000000000046}");

  // The selection: the folder shown (for a menu of the folder's background), the selected items as a data
  // object, and the registry key of the items' class.
  virtual HRESULT Initialize(const ItemIdList* folder, IDataObject* data, const char* class_key) noexcept = 0;

 protected:
  ~IShellExtInit() = default;
};

// Flags of QueryContextMenu.
inline constexpr std::uint32_t CMF_NORMAL = 0x0000;
inline constexpr std::uint32_t CMF_DEFAULTONLY = 0x0001;

// Kinds of GetCommandString.
inline constexpr std::uint32_t GCS_VERBA = 0x0000;
inline constexpr std::uint32_t GCS_HELPTEXTA = 0x0001;
inline constexpr std::uint32_t GCS_VALIDATEA = 0x0002;

// Show values of the invoke record.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// What InvokeCommand is to do: the verb is either a command offset (a value below 65536 in the pointer, as
// VerbFromOffset makes it) or a verb text.
struct InvokeCommandInfo {
  const char* Verb = nullptr;
  IHostWindow* Owner = nullptr;  // null: the desktop window
  int Show = SW_SHOWNORMAL;
};

inline const char* VerbFromOffset(std::uint16_t offset) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(offset));
}
// True when the verb field holds an offset (its high word is zero), false for a verb text.
inline bool IsVerbOffset(const char* verb) { return (reinterpret_cast<std::uintptr_t>(verb) >> 16) == 0; }
inline std::uint16_t VerbOffset(const char* verb) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(verb) & 0xFFFF);
}

class IContextMenu : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{000214E4-0000-0000-C000-000000000046}");

  // Adds the handler's items at position index, with identifiers from first_id on (up to last_id): a
  // success code whose code part (ResultCode) is the number of identifiers used.
  virtual HRESULT QueryContextMenu(HMENU menu, std::uint32_t index, std::uint32_t first_id,
                                   std::uint32_t last_id, std::uint32_t flags) noexcept = 0;
  virtual HRESULT InvokeCommand(const InvokeCommandInfo* info) noexcept = 0;
  // A command's help text or verb name, as the kind asks, in a buffer of size bytes.
  virtual HRESULT GetCommandString(std::uintptr_t offset, std::uint32_t kind, std::uint32_t* reserved,
                                   char* buffer, std::uint32_t size) noexcept = 0;

 protected:
  ~IContextMenu() = default;
};

}  // namespace tesser
