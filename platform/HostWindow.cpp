/*
 * Supplies the fallback window, one object for the process, built at the first call.
 */
#include "platform/HostWindow.h"

#include <cstdio>

namespace tesser {
namespace {

class TDesktopWindow final : public IHostWindow {
 public:
  // The icon is dropped; null texts print as empty.
  void ShowMessage(const char* text, const char* caption, MessageIcon) noexcept override {
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  }
};

}  // namespace

IHostWindow& DesktopWindow() {
  static TDesktopWindow window;
  return window;
}

}  // namespace tesser
