#pragma once
// The implementation base of an object with the interfaces given (in the order QueryInterface tries
// them): reference counting and QueryInterface. The object frees itself on its last Release. Every live
// object and every server lock counts in its library's usage, which DllCanUnloadNow reads; each
// in-process server links its own copy of the platform, so each has its own count.
//
//   class TThing final : public ComObject<IFirst, ISecond> { ... };
//   HRESULT result = CreateComObject<TThing>(iid, object);
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/Unknown.h"

namespace tesser {

// The number of live objects and server locks of this library.
void ModuleLock() noexcept;
void ModuleUnlock() noexcept;
long ModuleUsage() noexcept;

template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() { ModuleLock(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(const Guid& iid, void** object) noexcept override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IUnknown::Iid)
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    else
      static_cast<void>((Offer<First>(iid, object) || ... || Offer<Rest>(iid, object)));
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() noexcept override { return ++references_; }
  std::uint32_t Release() noexcept override {
    const std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() { ModuleUnlock(); }

 private:
  template <class Interface>
  bool Offer(const Guid& iid, void** object) {
    if (!(iid == Interface::Iid)) return false;
    *object = static_cast<Interface*>(this);
    return true;
  }

  std::atomic<std::uint32_t> references_{0};
};

// A new T made from args, asked for iid: S_OK with the only reference in *object, or the failure with
// nothing left behind (E_OUTOFMEMORY when it cannot be made).
template <class T, class... Args>
HRESULT CreateComObject(const Guid& iid, void** object, Args&&... args) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  T* made = nullptr;
  try {
    made = new T(std::forward<Args>(args)...);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  made->AddRef();
  const HRESULT result = made->QueryInterface(iid, object);
  made->Release();
  return result;
}

}  // namespace tesser
