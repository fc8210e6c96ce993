/*
 * Loads a Simple MAPI provider as a shared library and keeps it in one process-wide binding that
 * the functions here share. Loading drops any earlier binding, checks the registry, opens the
 * library and fills the entry table; the binding is marked available last, once all ten entries
 * are found. Callers must check availability before they call through the table. No lock guards
 * the binding, so it must not be loaded or released while another thread uses it.
 */
#include "mail/MapiLibrary.h"

#include <dlfcn.h>

#include <string>

#include "mail/MailErrors.h"
#include "mail/MailStrings.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

struct Binding {
  bool available = false;
  void* handle = nullptr;
  TMapiEntries entries;

  // At program end the provider goes with the binding.
  ~Binding() { Release(); }

  // Can be called repeatedly, since a null handle skips dlclose. The entries are cleared because
  // they point into the library just closed.
  void Release() {
    if (handle) dlclose(handle);
    handle = nullptr;
    available = false;
    entries = {};
  }
};

Binding g_binding;

bool MapiInstalled() {
  try {
    // The type is tested before the value is read, so a numeric 1 counts as not installed.
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly(kMapiSubsystemKey) && reg.GetDataType(kMapiValue) == RegDataType::rdString &&
           reg.ReadString(kMapiValue) == "1";
  } catch (const Exception&) {
    return false;  // a hive we cannot read says nothing is installed
  }
}

template <class Entry>
bool Bind(void* handle, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(dlsym(handle, name));
  return entry != nullptr;
}

}  // namespace

void LoadMapiLibrary() {
  ReleaseMapiLibrary();
  if (!MapiInstalled()) return;
  const std::string local = JoinPath(ProgramFolder(), kMapiLibraryName);
  // RTLD_NOW resolves the provider's own symbols here, so a broken one fails to load instead of
  // failing in the middle of a call.
  void* handle = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) handle = dlopen(kMapiLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return;

  // Stored before the lookups, so that Release can close the library when an entry is missing.
  g_binding.handle = handle;
  TMapiEntries& e = g_binding.entries;
  // Every entry is looked up, so that none is left unset by an early stop.
  bool complete = Bind(handle, "MAPIFindNext", e.MAPIFindNext);
  complete &= Bind(handle, "MAPILogoff", e.MAPILogoff);
  complete &= Bind(handle, "MAPILogon", e.MAPILogon);
  complete &= Bind(handle, "MAPISendMail", e.MAPISendMail);
  complete &= Bind(handle, "MAPIReadMail", e.MAPIReadMail);
  complete &= Bind(handle, "MAPIDeleteMail", e.MAPIDeleteMail);
  complete &= Bind(handle, "MAPIResolveName", e.MAPIResolveName);
  complete &= Bind(handle, "MAPIFreeBuffer", e.MAPIFreeBuffer);
  complete &= Bind(handle, "MAPIAddress", e.MAPIAddress);
  complete &= Bind(handle, "MAPISaveMail", e.MAPISaveMail);
  if (!complete) {
    // Calling through a missing entry would crash: the provider is not used at all.
    g_binding.Release();
    throw EMAPIdllerror(MailString(SMapiDllError));
  }
  g_binding.available = true;
}

void ReleaseMapiLibrary() { g_binding.Release(); }

bool MapiAvailable() { return g_binding.available; }

const TMapiEntries& MapiEntries() { return g_binding.entries; }

bool SetMapiDialogHooks(const TesserMapiDialogHooks* hooks) {
  if (!g_binding.available) return false;
  // Looked up apart from the ten entries, because a provider without it is still complete.
  const auto set =
      reinterpret_cast<LPTESSERMAPISETDIALOGHOOKS>(dlsym(g_binding.handle, TESSER_MAPI_SET_DIALOG_HOOKS));
  return set && set(hooks) == SUCCESS_SUCCESS;
}

}  // namespace tesser
