#pragma once
// The interface and class of the object layer's test server (TestServer.cpp): a counter.
#include <cstdint>

#include "platform/Unknown.h"

namespace tesser::testing {

class ITestCounter : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{5B0E8C31-6A2D-4F7E-9D14-2C3B4A5D6E70}");
  virtual std::int32_t Add(std::int32_t amount) noexcept = 0;

 protected:
  ~ITestCounter() = default;
};

inline constexpr Guid kTestCounterClass = MakeGuid("{5B0E8C32-6A2D-4F7E-9D14-2C3B4A5D6E70}");
inline constexpr char kTestCounterProgId[] = "TesserMail.TestCounter";
inline constexpr char kTestCounterDescription[] = "TesserMail test counter";

}  // namespace tesser::testing
