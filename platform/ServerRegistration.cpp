/*
 * Loads a library by absolute path, looks up one of two entry points by name, calls it and unloads
 * the library, giving each stage that fails its own status and message.
 */
#include "platform/ServerRegistration.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/ComEntryPoints.h"

namespace tesser {

ServerRegistrationOutcome RegisterServerFile(const std::string& file, bool unregister) {
  std::error_code error;
  // dlopen must not search its library path for a name without "/": the file meant is here.
  const std::string path = std::filesystem::absolute(file, error).lexically_normal().string();
  // RTLD_NOW resolves every function symbol here, so a missing dependency ends as status 3 instead
  // of stopping the process inside the entry point.
  void* handle = error ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // When the path could not be made absolute, dlopen never ran and dlerror may return null; the
    // text then comes from error.
    const char* reason = ::dlerror();
    return {3, "LoadLibrary(\"" + file + "\") failed: " + (reason != nullptr ? reason : error.message())};
  }
  const char* entry_name = unregister ? kDllUnregisterServer : kDllRegisterServer;
  const auto entry = reinterpret_cast<DllRegisterServerEntry>(::dlsym(handle, entry_name));
  ServerRegistrationOutcome outcome;
  if (entry == nullptr) {
    outcome = {4, file + " was loaded, but the entry point " + entry_name + " was not found."};
  } else if (const HRESULT result = entry(); Failed(result)) {
    outcome = {5, std::string(entry_name) + " in " + file + " failed. Return code was: " + ResultHex(result)};
  } else {
    outcome = {0, std::string(entry_name) + " in " + file + " succeeded."};
  }
  ::dlclose(handle);
  return outcome;
}

}  // namespace tesser
