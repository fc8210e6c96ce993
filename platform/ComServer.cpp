/*
 * Turns one table of ComClass entries into class factories and registry keys. GetClassObject finds
 * the entry and wraps it in a TClassFactory, whose CreateInstance runs the entry's Create under
 * ShieldedCall. Register and Unregister walk the same table, then the distinct type libraries from
 * Libraries(). The registry helpers share one Registry object, and the key it has open carries
 * over from call to call, so the order of the writes matters.
 */
#include "platform/ComServer.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/ComObject.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

class TClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit TClassFactory(const ComClass& made_class) : class_(made_class) {}

  HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) noexcept override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return ShieldedCall([&] { return class_.Create(iid, object); });
  }
  // Locks share the counter with live objects, so CanUnloadNow answers S_FALSE until every lock
  // has been matched by an unlock.
  HRESULT LockServer(bool lock) noexcept override {
    if (lock)
      ModuleLock();
    else
      ModuleUnlock();
    return S_OK;
  }

 private:
  // Refers into the server's classes_, so the ComServer must outlive its factories; the
  // entry-point macro keeps its server in a static.
  const ComClass& class_;
};

std::string ClassKey(const ComClass& served) { return "\\CLSID\\" + served.ClassId.Text(); }

// Leaves key open on return: callers rely on this to add named values to the same key.
void WriteDefault(Registry& registry, const std::string& key, const std::string& value) {
  if (!registry.OpenKey(key, true)) throw ERegistryException("Cannot create the key " + key);
  registry.WriteString("", value);
}

// The key below parent, when there is one.
void DeleteSubKey(Registry& registry, const std::string& parent, const std::string& name) {
  registry.CloseKey();
  // With an empty parent no key is open and name lies directly below the root, as a ProgId does;
  // otherwise name is relative to the opened parent. An absent parent means there is nothing to
  // delete.
  if (parent.empty() ? registry.KeyExists("\\" + name) : registry.OpenKey(parent, false)) registry.DeleteKey(name);
  registry.CloseKey();
}

// The key, when nothing is left in it.
void DeleteIfEmpty(Registry& registry, const std::string& key) {
  registry.CloseKey();
  if (registry.OpenKeyReadOnly(key) && registry.GetKeyNames().empty() && registry.GetValueNames().empty()) {
    registry.CloseKey();
    registry.DeleteKey(key);
  }
  registry.CloseKey();
}

void RegisterTypeLibrary(Registry& registry, const TypeLibraryDescription& library, const std::string& path) {
  const std::string key = "\\TypeLib\\" + library.LibraryId.Text() + "\\" + library.VersionText();
  WriteDefault(registry, key, library.HelpString);
  // FLAGS and HELPDIR belong to the version key, so they are written before the next WriteDefault
  // opens "0\win32".
  registry.WriteString("FLAGS", "0");
  registry.WriteString("HELPDIR", std::filesystem::path(path).parent_path().string());
  WriteDefault(registry, key + "\\0\\win32", path);
  for (const InterfaceDescription& each : library.Interfaces) {
    const std::string interface_key = "\\Interface\\" + each.Iid.Text();
    WriteDefault(registry, interface_key, each.Name);
    WriteDefault(registry, interface_key + "\\TypeLib", library.LibraryId.Text());
    registry.WriteString("Version", library.VersionText());
  }
}

}  // namespace

HRESULT ComServer::GetClassObject(const Guid& class_id, const Guid& iid, void** object) const noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const ComClass& served : classes_)
    if (served.ClassId == class_id) return CreateComObject<TClassFactory>(iid, object, served);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// A factory that a host still holds counts as well, since TClassFactory is itself a ComObject.
HRESULT ComServer::CanUnloadNow() noexcept { return ModuleUsage() == 0 ? S_OK : S_FALSE; }

HRESULT ComServer::Register(const std::string& library_path) const noexcept {
  // ModulePathOf gives "" when it cannot tell the path; refusing here keeps an empty
  // InprocServer32 out of the registry.
  if (library_path.empty()) return SELFREG_E_CLASS;
  try {
    Registry registry(RootKey::HKEY_CLASSES_ROOT);
    for (const ComClass& served : classes_) {
      const std::string key = ClassKey(served);
      WriteDefault(registry, key, served.Description);
      WriteDefault(registry, key + "\\InprocServer32", library_path);
      // Must directly follow the InprocServer32 write, whose key is still open, or the value would
      // land in another key.
      if (!served.ThreadingModel.empty()) registry.WriteString("ThreadingModel", served.ThreadingModel);
      if (!served.ProgId.empty()) WriteDefault(registry, key + "\\ProgID", served.ProgId);
      if (const TypeLibraryDescription* library = served.TypeLibrary) {
        WriteDefault(registry, key + "\\Version", library->VersionText());
        WriteDefault(registry, key + "\\TypeLib", library->LibraryId.Text());
      }
      if (served.Control) {
        // Control and Verb get no value: the key alone is created.
        if (!registry.OpenKey(key + "\\Control", true)) throw ERegistryException("Cannot create the key Control");
        WriteDefault(registry, key + "\\MiscStatus", served.Control->MiscStatus);
        WriteDefault(registry, key + "\\ToolboxBitmap32",
                     library_path + "," + std::to_string(served.Control->ToolboxBitmap));
        if (!registry.OpenKey(key + "\\Verb", true)) throw ERegistryException("Cannot create the key Verb");
      }
      if (served.ProgId.empty()) continue;
      WriteDefault(registry, "\\" + served.ProgId, served.Description);
      WriteDefault(registry, "\\" + served.ProgId + "\\CLSID", served.ClassId.Text());
    }
    for (const TypeLibraryDescription* library : Libraries()) RegisterTypeLibrary(registry, *library, library_path);
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

HRESULT ComServer::Unregister() const noexcept {
  try {
    Registry registry(RootKey::HKEY_CLASSES_ROOT);
    for (const ComClass& served : classes_) {
      DeleteSubKey(registry, "\\CLSID", served.ClassId.Text());
      if (!served.ProgId.empty()) DeleteSubKey(registry, "", served.ProgId);
    }
    for (const TypeLibraryDescription* library : Libraries()) {
      const std::string key = "\\TypeLib\\" + library->LibraryId.Text();
      DeleteSubKey(registry, key, library->VersionText());
      // Runs after the version key is gone, so the library's key stays while another version is
      // registered below it.
      DeleteIfEmpty(registry, key);
      for (const InterfaceDescription& each : library->Interfaces)
        DeleteSubKey(registry, "\\Interface", each.Iid.Text());
    }
    // Comes last, once the classes and libraries are removed; a parent that still holds other
    // servers' keys is kept.
    for (const char* parent : {"\\CLSID", "\\TypeLib", "\\Interface"}) DeleteIfEmpty(registry, parent);
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

std::vector<const TypeLibraryDescription*> ComServer::Libraries() const {
  std::vector<const TypeLibraryDescription*> libraries;
  // Compares addresses, not LibraryId: classes that point to the same description yield one entry,
  // in the order of first use.
  for (const ComClass& served : classes_)
    if (served.TypeLibrary && std::find(libraries.begin(), libraries.end(), served.TypeLibrary) == libraries.end())
      libraries.push_back(served.TypeLibrary);
  return libraries;
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
  std::error_code error;
  // The loader may report a relative name, which is resolved against the current directory;
  // normalizing is textual, so "/opt/a/../b.so" becomes "/opt/b.so" and symbolic links stay.
  const std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::string() : path.lexically_normal().string();
}

HRESULT ShieldedCall(const std::function<HRESULT()>& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // Memory exhaustion keeps its own code; whatever else is thrown, even outside std::exception,
    // becomes E_UNEXPECTED.
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace tesser
