#pragma once
// Connection points: how a host hands an object the sink on which it wants the object's events. The
// object gives its IConnectionPointContainer; the container finds the point of an events interface; the
// host connects (Advise) and disconnects (Unadvise) its sink there.
#include <cstdint>
#include <functional>

#include "platform/ComPtr.h"
#include "platform/Unknown.h"

namespace tesser {

inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeFailure(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeFailure(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeFailure(0x80040202);

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");

  virtual HRESULT GetConnectionInterface(Guid* iid) noexcept = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) noexcept = 0;
  // Connects the sink, which must have the events interface (CONNECT_E_CANNOTCONNECT); a cookie for
  // Unadvise. CONNECT_E_ADVISELIMIT while another sink is connected.
  virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) noexcept = 0;
  virtual HRESULT Unadvise(std::uint32_t cookie) noexcept = 0;

 protected:
  ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");

  // CONNECT_E_NOCONNECTION for an interface that has no point here.
  virtual HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** point) noexcept = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// The one connection point of an object for one events interface, with room for one sink. It lives in
// its container and shares its reference count: holding the point keeps the container alive. Each change
// of the sink (connected: the events interface of it; disconnected: nullptr) is told to changed.
class TConnectionPoint final : public IConnectionPoint {
 public:
  TConnectionPoint(IConnectionPointContainer& container, const Guid& events,
                   std::function<void(IUnknown* sink)> changed)
      : container_(container), events_(events), changed_(std::move(changed)) {}
  TConnectionPoint(const TConnectionPoint&) = delete;
  TConnectionPoint& operator=(const TConnectionPoint&) = delete;
  ~TConnectionPoint() = default;

  HRESULT QueryInterface(const Guid& iid, void** object) noexcept override;
  std::uint32_t AddRef() noexcept override { return container_.AddRef(); }
  std::uint32_t Release() noexcept override { return container_.Release(); }

  HRESULT GetConnectionInterface(Guid* iid) noexcept override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
  HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) noexcept override;
  HRESULT Unadvise(std::uint32_t cookie) noexcept override;

  const Guid& Events() const { return events_; }

 private:
  IConnectionPointContainer& container_;
  Guid events_;
  std::function<void(IUnknown* sink)> changed_;
  ComPtr<IUnknown> sink_;  // the events interface of the connected sink
  std::uint32_t cookie_ = 0;
};

}  // namespace tesser
