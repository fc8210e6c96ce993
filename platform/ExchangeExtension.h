#pragma once
// The interfaces of a mail-client extension (the Exchange client-extension model): the client loads the
// extension's library, calls its exported ExchEntryPoint for an IExchExt, offers it Install, and then asks
// it for the further interfaces of the events it reports. The extension reaches the client through the
// IExchExtCallback handed to each call. Slots keep the published order.
#include <cstdint>

#include "platform/ComResult.h"
#include "platform/ExtendedMapi.h"
#include "platform/HostWindow.h"
#include "platform/MenuModel.h"
#include "platform/Unknown.h"

namespace tesser {

// GetVersion requests.
inline constexpr ULONG EECBGV_GETBUILDVERSION = 0x00000001;
// Install contexts (the first of them; the extension here does not look at the context).
inline constexpr ULONG EECONTEXT_SESSION = 0x00000001;

class IExchExtCallback : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020D10-0000-0000-C000-000000000046}");

  // EECBGV_GETBUILDVERSION: the client's build, its major version in the high 16 bits.
  virtual HRESULT GetVersion(ULONG* version, ULONG flags) noexcept = 0;
  // The client's window that owns what the extension shows (not counted: it lives as long as the client).
  virtual HRESULT GetWindow(IHostWindow** window) noexcept = 0;
  // The store and the message the current event is about, each a counted reference.
  virtual HRESULT GetObject(IMsgStore** store, IMessage** message) noexcept = 0;

 protected:
  ~IExchExtCallback() = default;
};

class IExchExt : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020D11-0000-0000-C000-000000000046}");

  // S_OK keeps the extension in the context; S_FALSE drops it.
  virtual HRESULT Install(IExchExtCallback* callback, ULONG context, ULONG flags) noexcept = 0;

 protected:
  ~IExchExt() = default;
};

class IExchExtCommands : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020D12-0000-0000-C000-000000000046}");

  // first_command: the first free command id, moved past the ones the extension adds.
  virtual HRESULT InstallCommands(IExchExtCallback* callback, IHostWindow* window, HMENU menu,
                                  std::uint32_t* first_command, void* toolbars, std::uint32_t toolbar_count,
                                  ULONG flags) noexcept = 0;
  virtual void InitMenu(IExchExtCallback* callback) noexcept = 0;
  // S_OK: the extension handled the command; S_FALSE: the client runs its own.
  virtual HRESULT DoCommand(IExchExtCallback* callback, std::uint32_t command) noexcept = 0;
  virtual HRESULT Help(IExchExtCallback* callback, std::uint32_t command) noexcept = 0;
  virtual HRESULT QueryHelpText(std::uint32_t command, ULONG flags, char* text,
                                std::uint32_t size) noexcept = 0;
  virtual HRESULT QueryButtonInfo(ULONG toolbar, std::uint32_t button, void* button_info, char* description,
                                  std::uint32_t size, ULONG flags) noexcept = 0;
  virtual HRESULT ResetToolbar(ULONG toolbar, ULONG flags) noexcept = 0;

 protected:
  ~IExchExtCommands() = default;
};

class IExchExtSessionEvents : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020D14-0000-0000-C000-000000000046}");

  // A message was delivered into the store.
  virtual HRESULT OnDelivery(IExchExtCallback* callback) noexcept = 0;

 protected:
  ~IExchExtSessionEvents() = default;
};

class IExchExtMessageEvents : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020D15-0000-0000-C000-000000000046}");

  virtual HRESULT OnRead(IExchExtCallback* callback) noexcept = 0;
  virtual HRESULT OnReadComplete(IExchExtCallback* callback, ULONG flags) noexcept = 0;
  virtual HRESULT OnWrite(IExchExtCallback* callback) noexcept = 0;
  virtual HRESULT OnWriteComplete(IExchExtCallback* callback, ULONG flags) noexcept = 0;
  virtual HRESULT OnCheckNames(IExchExtCallback* callback) noexcept = 0;
  virtual HRESULT OnCheckNamesComplete(IExchExtCallback* callback, ULONG flags) noexcept = 0;
  // S_OK: the extension took the message and the client does not send it; S_FALSE: the client sends it.
  virtual HRESULT OnSubmit(IExchExtCallback* callback) noexcept = 0;
  virtual void OnSubmitComplete(IExchExtCallback* callback, ULONG flags) noexcept = 0;

 protected:
  ~IExchExtMessageEvents() = default;
};

// The attachment-file events; attachments are property objects.
class IExchExtAttachedFileEvents : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020D16-0000-0000-C000-000000000046}");

  virtual HRESULT OnReadPattFromSzFile(IMAPIProp* attachment, const char* file, ULONG flags) noexcept = 0;
  virtual HRESULT OnWritePattToSzFile(IMAPIProp* attachment, const char* file, ULONG flags) noexcept = 0;
  virtual HRESULT QueryDisallowOpenPatt(IMAPIProp* attachment) noexcept = 0;
  virtual HRESULT OnOpenPatt(IMAPIProp* attachment) noexcept = 0;
  virtual HRESULT OnOpenSzFile(const char* file, ULONG flags) noexcept = 0;

 protected:
  ~IExchExtAttachedFileEvents() = default;
};

// The one export of an extension library.
using ExchEntryPointFunction = IExchExt* (*)() noexcept;
inline constexpr char kExchEntryPoint[] = "ExchEntryPoint";

}  // namespace tesser
