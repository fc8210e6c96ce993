#include "platform/ComServer.h"

#include <dlfcn.h>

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
  HRESULT LockServer(bool lock) noexcept override {
    if (lock)
      ModuleLock();
    else
      ModuleUnlock();
    return S_OK;
  }

 private:
  const ComClass& class_;
};

std::string ClassKey(const ComClass& served) { return "\\CLSID\\" + served.ClassId.Text(); }

void WriteDefault(Registry& registry, const std::string& key, const std::string& value) {
  if (!registry.OpenKey(key, true)) throw ERegistryException("Cannot create the key " + key);
  registry.WriteString("", value);
}

}  // namespace

HRESULT ComServer::GetClassObject(const Guid& class_id, const Guid& iid, void** object) const noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const ComClass& served : classes_)
    if (served.ClassId == class_id) return CreateComObject<TClassFactory>(iid, object, served);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComServer::CanUnloadNow() noexcept { return ModuleUsage() == 0 ? S_OK : S_FALSE; }

HRESULT ComServer::Register(const std::string& library_path) const noexcept {
  if (library_path.empty()) return SELFREG_E_CLASS;
  try {
    Registry registry(RootKey::HKEY_CLASSES_ROOT);
    for (const ComClass& served : classes_) {
      const std::string key = ClassKey(served);
      WriteDefault(registry, key, served.Description);
      WriteDefault(registry, key + "\\InprocServer32", library_path);
      if (!served.ThreadingModel.empty()) registry.WriteString("ThreadingModel", served.ThreadingModel);
      if (served.ProgId.empty()) continue;
      WriteDefault(registry, key + "\\ProgID", served.ProgId);
      WriteDefault(registry, "\\" + served.ProgId, served.Description);
      WriteDefault(registry, "\\" + served.ProgId + "\\CLSID", served.ClassId.Text());
    }
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

HRESULT ComServer::Unregister() const noexcept {
  try {
    Registry registry(RootKey::HKEY_CLASSES_ROOT);
    for (const ComClass& served : classes_) {
      if (registry.OpenKey("\\CLSID", false)) registry.DeleteKey(served.ClassId.Text());
      registry.CloseKey();
      if (!served.ProgId.empty() && registry.KeyExists("\\" + served.ProgId))
        registry.DeleteKey(served.ProgId);
    }
    // An emptied "CLSID" goes too, so that registering and unregistering leaves the hive as it was.
    if (registry.OpenKeyReadOnly("\\CLSID") && registry.GetKeyNames().empty() &&
        registry.GetValueNames().empty()) {
      registry.CloseKey();
      registry.DeleteKey("CLSID");
    }
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::string() : path.lexically_normal().string();
}

HRESULT ShieldedCall(const std::function<HRESULT()>& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace tesser
