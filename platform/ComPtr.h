#pragma once
// An owning pointer to an interface: holds one reference, released when it goes, added to when copied.
#include <cstddef>
#include <utility>

#include "platform/Unknown.h"

namespace tesser {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Shares: adds a reference of its own.
  explicit ComPtr(T* pointer) : pointer_(pointer) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference that the caller owned.
  static ComPtr Adopt(T* pointer) {
    ComPtr held;
    held.pointer_ = pointer;
    return held;
  }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  void Reset() {
    if (T* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  // For an out parameter: the old reference released, the new one kept.
  T** Put() {
    Reset();
    return &pointer_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(pointer_, nullptr); }

  // Another interface of the same object; out is emptied first.
  template <class U>
  HRESULT As(ComPtr<U>& out) const {
    if (!pointer_) {
      out.Reset();
      return E_POINTER;
    }
    return pointer_->QueryInterface(U::Iid, out.PutVoid());
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace tesser
