/*
 * Turns a class identifier or registered class name into an object made by a shared library. A
 * name is first resolved to an identifier, the registry then gives that class's library path, and
 * the library's class factory makes the object. Loaded libraries stay in one process-wide table,
 * which creation fills and FreeUnusedLibraries empties, both under the same lock. Failures come
 * back as result codes, in most cases with a text for callers that pass a string.
 */
#include "platform/ComClient.h"

#include <dlfcn.h>

#include <exception>
#include <map>
#include <mutex>
#include <new>

#include "platform/ComEntryPoints.h"
#include "platform/PathNames.h"
#include "platform/Registry.h"
#include "platform/SystemFolder.h"

namespace tesser {
namespace {

struct LoadedLibrary {
  void* handle = nullptr;
  DllGetClassObjectEntry get_class_object = nullptr;
  DllCanUnloadNowEntry can_unload_now = nullptr;
};

struct LoadedLibraries {
  std::mutex lock;
  std::map<std::string, LoadedLibrary> by_path;
};

// Built on the first call; the language makes that initialisation safe when several threads arrive
// together.
LoadedLibraries& Libraries() {
  static LoadedLibraries libraries;
  return libraries;
}

// A missing key, a value that is not a string and a registry error all give the empty text, which
// callers take as not registered.
std::string DefaultValue(const std::string& key) {
  try {
    Registry registry(RootKey::HKEY_CLASSES_ROOT);
    if (!registry.OpenKeyReadOnly(key) || registry.GetDataType("") != RegDataType::rdString) return {};
    return registry.ReadString("");
  } catch (const std::exception&) {
    return {};
  }
}

void Tell(std::string* why, const std::string& message) {
  if (why != nullptr) *why = message;
}

// The library's entry for making objects, loaded when it is not yet.
HRESULT Load(const std::string& path, DllGetClassObjectEntry& entry, std::string* why) {
  LoadedLibraries& libraries = Libraries();
  // Held across the load as well as the lookup, so two threads asking for the same path cannot
  // both load it and each entry owns exactly one handle.
  const std::lock_guard<std::mutex> hold(libraries.lock);
  if (const auto found = libraries.by_path.find(path); found != libraries.by_path.end()) {
    entry = found->second.get_class_object;
    return S_OK;
  }
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps one
  // library's exports from resolving another's symbols.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    Tell(why, "Cannot load " + path + ": " + (error != nullptr ? error : "unknown error"));
    return E_MODULE_NOT_FOUND;
  }
  LoadedLibrary library;
  library.handle = handle;
  library.get_class_object = reinterpret_cast<DllGetClassObjectEntry>(::dlsym(handle, kDllGetClassObject));
  // Optional: without this entry the library is still used, but FreeUnusedLibraries never closes
  // it.
  library.can_unload_now = reinterpret_cast<DllCanUnloadNowEntry>(::dlsym(handle, kDllCanUnloadNow));
  if (library.get_class_object == nullptr) {
    ::dlclose(handle);
    Tell(why, path + " has no entry point " + kDllGetClassObject);
    return CO_E_ERRORINDLL;
  }
  libraries.by_path.emplace(path, library);
  entry = library.get_class_object;
  return S_OK;
}

}  // namespace

std::string InprocServerPath(const Guid& class_id) {
  const std::string stored = DefaultValue("\\CLSID\\" + class_id.Text() + "\\InprocServer32");
  if (stored.empty()) return {};
  const std::string path = FromStoredPath(stored);
  // A bare file name is put straight after the system folder's text with no separator added; a
  // path containing a slash is used as it stands.
  return path.find('/') == std::string::npos ? SystemFolder() + path : path;
}

bool ClassIdOf(std::string_view class_name, Guid& class_id) {
  if (const auto parsed = Guid::Parse(class_name)) {
    class_id = *parsed;
    return true;
  }
  // A backslash would let the name reach into a deeper key: "A\B" would read "\A\B\CLSID".
  if (class_name.empty() || class_name.find('\\') != std::string_view::npos) return false;
  const auto registered = Guid::Parse(DefaultValue("\\" + std::string(class_name) + "\\CLSID"));
  if (!registered) return false;
  class_id = *registered;
  return true;
}

// On failure the text is set where there is one to give; on success it is left untouched.
HRESULT CreateInstance(const Guid& class_id, const Guid& iid, void** object, std::string* why) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  try {
    const std::string path = InprocServerPath(class_id);
    if (path.empty()) {
      Tell(why, "Class " + class_id.Text() + " is not registered");
      return REGDB_E_CLASSNOTREG;
    }
    DllGetClassObjectEntry get_class_object = nullptr;
    if (const HRESULT loaded = Load(path, get_class_object, why); Failed(loaded)) return loaded;
    ComPtr<IClassFactory> factory;
    if (const HRESULT got = get_class_object(class_id, IClassFactory::Iid, factory.PutVoid()); Failed(got)) {
      Tell(why, path + " gives no class factory for " + class_id.Text() + " (" + ResultHex(got) + ")");
      return got;
    }
    const HRESULT made = factory->CreateInstance(nullptr, iid, object);
    if (Failed(made))
      Tell(why, "The object of class " + class_id.Text() + " was not made (" + ResultHex(made) + ")");
    return made;
  } catch (const std::bad_alloc&) {
    // No text here, since building one would need memory again.
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    Tell(why, e.what());
    return E_UNEXPECTED;
  }
}

HRESULT CreateInstance(std::string_view class_name, const Guid& iid, void** object,
                       std::string* why) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  try {
    Guid class_id;
    if (!ClassIdOf(class_name, class_id)) {
      Tell(why, "\"" + std::string(class_name) + "\" names no registered class");
      return CO_E_CLASSSTRING;
    }
    return CreateInstance(class_id, iid, object, why);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    Tell(why, e.what());
    return E_UNEXPECTED;
  }
}

std::size_t FreeUnusedLibraries() noexcept {
  LoadedLibraries& libraries = Libraries();
  const std::lock_guard<std::mutex> hold(libraries.lock);
  for (auto it = libraries.by_path.begin(); it != libraries.by_path.end();) {
    const LoadedLibrary& library = it->second;
    // Only S_OK allows unloading; any other answer keeps the library.
    if (library.can_unload_now != nullptr && library.can_unload_now() == S_OK) {
      ::dlclose(library.handle);
      // Erased after the close, because the handle is read through a reference into this entry;
      // erase returns the next position.
      it = libraries.by_path.erase(it);
    } else {
      ++it;
    }
  }
  return libraries.by_path.size();
}

}  // namespace tesser
