#pragma once
// VellumExt: the mail client's extension object. New messages open in the secure form (the client started
// again for a new item of the secure class), delivered messages get the secure class, and a submitted
// message with the marker recipient as blind copy goes to Sent Items instead of being sent. One object with
// five interfaces and one reference count; the library-wide state is shared by every object.
#include <memory>

#include "outlookext/VellumLibrary.h"
#include "platform/ComObject.h"
#include "platform/ExchangeExtension.h"

namespace tesser {

// The client's new-message commands.
inline constexpr std::uint32_t kNewMessageCommand = 19;
inline constexpr std::uint32_t kNewMessageToolbarCommand = 151;
// The major version of the client build the extension is made for.
inline constexpr ULONG kSupportedClientMajor = 13;

class VellumExt final : public ComObject<IExchExt, IExchExtCommands, IExchExtMessageEvents,
                                         IExchExtSessionEvents, IExchExtAttachedFileEvents> {
 public:
  explicit VellumExt(std::shared_ptr<TVellumLibrary> library) : library_(std::move(library)) {}

  // A new object as its IExchExt with one reference; nullptr when it cannot be made.
  static IExchExt* Create(std::shared_ptr<TVellumLibrary> library) noexcept;

  // S_OK for a client build of major version 13, else S_FALSE.
  HRESULT Install(IExchExtCallback* callback, ULONG context, ULONG flags) noexcept override;

  HRESULT InstallCommands(IExchExtCallback*, IHostWindow*, HMENU, std::uint32_t*, void*, std::uint32_t,
                          ULONG) noexcept override {
    return S_FALSE;
  }
  void InitMenu(IExchExtCallback*) noexcept override {}
  // New messages (19, 151): S_OK when the secure form was started, else S_FALSE and the client's own form.
  HRESULT DoCommand(IExchExtCallback* callback, std::uint32_t command) noexcept override;
  HRESULT Help(IExchExtCallback*, std::uint32_t) noexcept override { return S_FALSE; }
  HRESULT QueryHelpText(std::uint32_t, ULONG, char*, std::uint32_t) noexcept override { return S_FALSE; }
  HRESULT QueryButtonInfo(ULONG, std::uint32_t, void*, char*, std::uint32_t, ULONG) noexcept override {
    return S_FALSE;
  }
  HRESULT ResetToolbar(ULONG, ULONG) noexcept override { return S_OK; }

  HRESULT OnRead(IExchExtCallback*) noexcept override { return S_FALSE; }
  HRESULT OnReadComplete(IExchExtCallback*, ULONG) noexcept override { return S_FALSE; }
  HRESULT OnWrite(IExchExtCallback*) noexcept override { return S_FALSE; }
  HRESULT OnWriteComplete(IExchExtCallback*, ULONG) noexcept override { return S_FALSE; }
  HRESULT OnCheckNames(IExchExtCallback*) noexcept override { return S_FALSE; }
  HRESULT OnCheckNamesComplete(IExchExtCallback*, ULONG) noexcept override { return S_FALSE; }
  // S_OK when the message carries the marker (moved to Sent Items, or the user told why not) or could not be
  // looked at; S_FALSE when the client is to send it.
  HRESULT OnSubmit(IExchExtCallback* callback) noexcept override;
  void OnSubmitComplete(IExchExtCallback*, ULONG) noexcept override {}

  // Gives the delivered message the secure class; always S_FALSE.
  HRESULT OnDelivery(IExchExtCallback* callback) noexcept override;

  HRESULT OnReadPattFromSzFile(IMAPIProp*, const char*, ULONG) noexcept override { return S_FALSE; }
  HRESULT OnWritePattToSzFile(IMAPIProp*, const char*, ULONG) noexcept override { return S_FALSE; }
  HRESULT QueryDisallowOpenPatt(IMAPIProp*) noexcept override { return S_FALSE; }
  HRESULT OnOpenPatt(IMAPIProp*) noexcept override { return S_FALSE; }
  HRESULT OnOpenSzFile(const char*, ULONG) noexcept override { return S_FALSE; }

 private:
  std::shared_ptr<TVellumLibrary> library_;
};

// What the compose command's start became, in the numbers the client's program starter answered with:
// 32 started, 2 not found, 0 out of memory, 11 anything else.
int LaunchOutcome(int start_error);

}  // namespace tesser
