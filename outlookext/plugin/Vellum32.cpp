// Vellum32: the extension library the mail client loads. Its one export, ExchEntryPoint, gives the client a
// new extension object. The settings are read once per process, at the first call: reading them while the
// library is being loaded could show a dialog from inside the loader.
#include <memory>
#include <mutex>

#include "outlookext/VellumExt.h"

namespace {

std::shared_ptr<tesser::TVellumLibrary> Library() {
  static std::once_flag loaded;
  static std::shared_ptr<tesser::TVellumLibrary> library;
  std::call_once(loaded, [] {
    try {
      auto made = std::make_shared<tesser::TVellumLibrary>();
      made->LoadSettings();
      library = std::move(made);
    } catch (...) {
      // Out of memory: no object is made.
    }
  });
  return library;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) tesser::IExchExt* ExchEntryPoint() noexcept {
  std::shared_ptr<tesser::TVellumLibrary> library = Library();
  if (!library) return nullptr;
  return tesser::VellumExt::Create(std::move(library));
}
