// The object layer's test server: one class, a counter, with a programmatic identifier.
#include <vector>

#include "platform/ComObject.h"
#include "platform/ComServer.h"
#include "platform/tests/server/TestCounter.h"

namespace tesser::testing {
namespace {

class TTestCounter final : public ComObject<ITestCounter> {
 public:
  std::int32_t Add(std::int32_t amount) noexcept override { return total_ += amount; }

 private:
  std::int32_t total_ = 0;
};

std::vector<ComClass> TestServerClasses() {
  return {{kTestCounterClass, kTestCounterProgId, kTestCounterDescription, "Apartment",
           [](const Guid& iid, void** object) { return CreateComObject<TTestCounter>(iid, object); }, nullptr,
           std::nullopt}};
}

}  // namespace
}  // namespace tesser::testing

using tesser::testing::TestServerClasses;
TM_COM_SERVER_ENTRY_POINTS(TestServerClasses)
