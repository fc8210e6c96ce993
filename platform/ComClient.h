#pragma once
// The client side of the object layer: objects made by class identifier or programmatic identifier
// through the registry (HKEY_CLASSES_ROOT "CLSID\{class}\InprocServer32" names the library,
// "<ProgID>\CLSID" the class of a programmatic identifier). A bare library name is looked for in
// SystemFolder(). A library, once loaded, stays loaded until FreeUnusedLibraries finds that its
// DllCanUnloadNow allows the unload.
#include <string>
#include <string_view>

#include "platform/ComPtr.h"
#include "platform/ComResult.h"
#include "platform/Guid.h"

namespace tesser {

// A new object of the class asked for iid. Failures, each with its own message in *why when given:
//   REGDB_E_CLASSNOTREG   the class has no "InprocServer32" library
//   E_MODULE_NOT_FOUND    the library is missing or cannot be loaded
//   CO_E_ERRORINDLL       the library has no DllGetClassObject
//   the library's or the factory's own result (E_NOINTERFACE for an interface the object lacks)
HRESULT CreateInstance(const Guid& class_id, const Guid& iid, void** object,
                       std::string* why = nullptr) noexcept;
// By "{class}" text or programmatic identifier; CO_E_CLASSSTRING for a name that is neither.
HRESULT CreateInstance(std::string_view class_name, const Guid& iid, void** object,
                       std::string* why = nullptr) noexcept;

template <class T, class Class>
HRESULT CreateInstance(const Class& class_id_or_name, ComPtr<T>& out, std::string* why = nullptr) noexcept {
  return CreateInstance(class_id_or_name, T::Iid, out.PutVoid(), why);
}

// The class of a "{class}" text or of a programmatic identifier in the registry; false when neither.
bool ClassIdOf(std::string_view class_name, Guid& class_id);

// The library file registered for the class ("" when none): a bare name resolved in SystemFolder().
std::string InprocServerPath(const Guid& class_id);

// Unloads every loaded library whose DllCanUnloadNow answers S_OK; the number still loaded.
std::size_t FreeUnusedLibraries() noexcept;

}  // namespace tesser
