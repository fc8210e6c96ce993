#pragma once
// The program's binding to a Simple MAPI provider, loaded at run time: whether MAPI is available, the
// library handle and the ten entries. Load it once at program start; it is released at exit.
#include <cstddef>

#include "platform/MapiDialogHooks.h"
#include "platform/SimpleMapi.h"

namespace tesser {

// The registry key and value that say a provider is installed ("1").
inline constexpr char kMapiSubsystemKey[] = "\\SOFTWARE\\Microsoft\\Windows Messaging Subsystem";
inline constexpr char kMapiValue[] = "MAPI";
// The provider in the program folder; failing that, the same name through the loader's search path.
inline constexpr char kMapiLibraryName[] = "libmapi32.so";

// Record arrays of 24-byte entries indexed by a signed 32-bit count hold at most this many.
inline constexpr std::size_t kMaxMapiRecords = 89478485;

struct TMapiEntries {
  LPMAPIFINDNEXT MAPIFindNext = nullptr;
  LPMAPILOGOFF MAPILogoff = nullptr;
  LPMAPILOGON MAPILogon = nullptr;
  LPMAPISENDMAIL MAPISendMail = nullptr;
  LPMAPIREADMAIL MAPIReadMail = nullptr;
  LPMAPIDELETEMAIL MAPIDeleteMail = nullptr;
  LPMAPIRESOLVENAME MAPIResolveName = nullptr;
  LPMAPIFREEBUFFER MAPIFreeBuffer = nullptr;
  LPMAPIADDRESS MAPIAddress = nullptr;
  LPMAPISAVEMAIL MAPISaveMail = nullptr;
};

// HKEY_LOCAL_MACHINE kMapiSubsystemKey kMapiValue must read exactly "1"; then the provider is loaded
// (a provider that cannot be loaded leaves MAPI unavailable, without error) and the ten entries are
// looked up. A provider that lacks any of them is released again, MAPI stays unavailable, and
// EMAPIdllerror is raised. A binding loaded before is released first.
void LoadMapiLibrary();
// Releases the provider and clears the entries; MAPI becomes unavailable.
void ReleaseMapiLibrary();

bool MapiAvailable();
// Valid while MapiAvailable().
const TMapiEntries& MapiEntries();

// Registers dialog hooks for the calling thread with a provider that offers them (ours does); false
// when none is loaded or it has no hook registration. nullptr removes the thread's hooks.
bool SetMapiDialogHooks(const TesserMapiDialogHooks* hooks);

}  // namespace tesser
