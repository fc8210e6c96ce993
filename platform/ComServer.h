#pragma once
// The server side of the object layer: a library declares its classes once, and one macro gives it the
// four entry points a host and regsvr look for:
//
//   std::vector<tesser::ComClass> MyClasses();          // the classes and what they register
//   TM_COM_SERVER_ENTRY_POINTS(MyClasses)               // in one source file of the shared library
//
// and links with platform/ComServer.map as its version script (tm_add_com_server does both), so these four
// are all that the library exports. Every class is multi-instance: each CreateInstance makes a new object.
// The threading model is written when given and otherwise not used: calls come on the host's thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ComResult.h"
#include "platform/Guid.h"
#include "platform/TypeDescription.h"

namespace tesser {

// What registration adds for a class that a host embeds as a control.
struct ComControl {
  std::string MiscStatus = "0";
  int ToolboxBitmap = 1;  // the resource number written after the library's path
};

struct ComClass {
  Guid ClassId;
  std::string ProgId;          // "" : none
  std::string Description;     // the class key's default value
  std::string ThreadingModel;  // "" : not written
  // A new object of the class asked for iid, as CreateComObject answers.
  std::function<HRESULT(const Guid& iid, void** object)> Create;
  // The type library that describes the class; nullptr: none. It lives as long as the library.
  const TypeLibraryDescription* TypeLibrary = nullptr;
  std::optional<ComControl> Control;
};

// What one library serves. Registration writes, below HKEY_CLASSES_ROOT:
//   CLSID\{class}                      default: Description
//   CLSID\{class}\InprocServer32       default: the library's path; "ThreadingModel" when given
//   CLSID\{class}\ProgID               default: ProgId          (with a ProgId only)
//   CLSID\{class}\Version, \TypeLib    default: "1.0", {library} (with a type library only)
//   CLSID\{class}\Control, \MiscStatus, \ToolboxBitmap32, \Verb
//                                      (a control only) default: -, MiscStatus, "<path>,<bitmap>", -
//   <ProgId>, <ProgId>\CLSID           default: Description, {class}
// and for a type library:
//   TypeLib\{library}\1.0             default: the help string; "FLAGS" "0", "HELPDIR" the folder,
//                                      "0\win32" default: the library's path
//   Interface\{interface}              default: its name; "TypeLib" default: {library}, "Version" "1.0"
// Unregistration deletes these keys and then "CLSID", "TypeLib" and "Interface" when nothing else is left
// in them, so that registering and unregistering leaves the hive as it was.
class ComServer {
 public:
  explicit ComServer(std::vector<ComClass> classes) : classes_(std::move(classes)) {}

  // The factory of the class (CLASS_E_CLASSNOTAVAILABLE for a class the library does not serve).
  HRESULT GetClassObject(const Guid& class_id, const Guid& iid, void** object) const noexcept;
  // S_OK when no object of the library lives and no server lock is held, else S_FALSE.
  static HRESULT CanUnloadNow() noexcept;
  // S_OK, or SELFREG_E_CLASS when the registry cannot be written.
  HRESULT Register(const std::string& library_path) const noexcept;
  HRESULT Unregister() const noexcept;

  const std::vector<ComClass>& Classes() const { return classes_; }

 private:
  // The type libraries of the classes, each once.
  std::vector<const TypeLibraryDescription*> Libraries() const;

  std::vector<ComClass> classes_;
};

// The absolute path of the shared library (or program) that holds the code at address, from dladdr; ""
// when it cannot be told.
std::string ModulePathOf(const void* address);

// Runs an entry point's body: no exception leaves it (a failure that escapes gives E_UNEXPECTED).
HRESULT ShieldedCall(const std::function<HRESULT()>& body) noexcept;

}  // namespace tesser

// The four entry points of an in-process server over the classes that make_classes() gives.
#define TM_COM_SERVER_ENTRY_POINTS(make_classes)                                                        \
  namespace {                                                                                           \
  const ::tesser::ComServer& TmComServer() {                                                            \
    static const ::tesser::ComServer server(make_classes());                                            \
    return server;                                                                                      \
  }                                                                                                     \
  }                                                                                                     \
  extern "C" __attribute__((visibility("default"))) ::tesser::HRESULT DllGetClassObject(                \
      const ::tesser::Guid& class_id, const ::tesser::Guid& iid, void** object) noexcept {              \
    return ::tesser::ShieldedCall([&] { return TmComServer().GetClassObject(class_id, iid, object); }); \
  }                                                                                                     \
  extern "C" __attribute__((visibility("default"))) ::tesser::HRESULT DllCanUnloadNow() noexcept {      \
    return ::tesser::ComServer::CanUnloadNow();                                                         \
  }                                                                                                     \
  extern "C" __attribute__((visibility("default"))) ::tesser::HRESULT DllRegisterServer() noexcept {    \
    return ::tesser::ShieldedCall([] {                                                                  \
      return TmComServer().Register(                                                                    \
          ::tesser::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));                   \
    });                                                                                                 \
  }                                                                                                     \
  extern "C" __attribute__((visibility("default"))) ::tesser::HRESULT DllUnregisterServer() noexcept {  \
    return ::tesser::ShieldedCall([] { return TmComServer().Unregister(); });                           \
  }
