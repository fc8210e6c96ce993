/*
 * Holds the one sink an object sends its events to. Advise asks the sink for the events interface
 * and keeps that pointer, Unadvise lets it go, and both then tell the changed callback.
 */
#include "platform/ConnectionPoint.h"

namespace tesser {

HRESULT TConnectionPoint::QueryInterface(const Guid& iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(iid == IUnknown::Iid) && !(iid == IConnectionPoint::Iid)) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionInterface(Guid* iid) noexcept {
  if (iid == nullptr) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) noexcept {
  if (container == nullptr) return E_POINTER;
  container_.AddRef();
  *container = &container_;
  return S_OK;
}

HRESULT TConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) noexcept {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  if (sink_) return CONNECT_E_ADVISELIMIT;
  ComPtr<IUnknown> events;
  if (Failed(sink->QueryInterface(events_, events.PutVoid()))) return CONNECT_E_CANNOTCONNECT;
  sink_ = std::move(events);
  *cookie = ++cookie_;
  // The method is noexcept, so an exception leaving the callback would end the program. The
  // connection stands even when the callback throws.
  try {
    if (changed_) changed_(sink_.Get());
  } catch (...) {
  }
  return S_OK;
}

HRESULT TConnectionPoint::Unadvise(std::uint32_t cookie) noexcept {
  // Cookies count up from 1 with each connection, so an old one stops matching: after a reconnect
  // gives 2, Unadvise(1) is refused.
  if (!sink_ || cookie != cookie_) return CONNECT_E_NOCONNECTION;
  sink_.Reset();
  try {
    if (changed_) changed_(nullptr);
  } catch (...) {
  }
  return S_OK;
}

}  // namespace tesser
