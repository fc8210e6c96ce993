#pragma once
// The base of every interface of the object layer, and the factory through which a server makes its
// objects. Interfaces are plain abstract classes with the platform's method order; an object counts its
// references and frees itself on its last Release. Objects cross library boundaries, so no method lets
// an exception out (every one is noexcept) and no caller relies on the object's C++ type: another
// interface of it is asked for by identifier with QueryInterface.
#include <cstdint>

#include "platform/ComResult.h"
#include "platform/Guid.h"

namespace tesser {

class IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");

  // S_OK and a counted pointer in *object when the object has the interface; else E_NOINTERFACE and
  // *object null (E_POINTER when object itself is null).
  virtual HRESULT QueryInterface(const Guid& iid, void** object) noexcept = 0;
  // The new count (for tests and traces only).
  virtual std::uint32_t AddRef() noexcept = 0;
  virtual std::uint32_t Release() noexcept = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");

  // A new object asked for by iid. outer must be null: no class here can be aggregated
  // (CLASS_E_NOAGGREGATION).
  virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) noexcept = 0;
  // Keeps the server's library loaded while locked, whether objects live or not.
  virtual HRESULT LockServer(bool lock) noexcept = 0;

 protected:
  ~IClassFactory() = default;
};

}  // namespace tesser
