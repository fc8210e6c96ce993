/*
 * Carries out the extension's work when the client creates a message, submits one or receives one.
 * Each of these methods logs a header, does its step through the shared library object and, on
 * most failures, logs the cause and shows a dialog. The return value steers the client: S_OK means
 * the extension has dealt with the event, S_FALSE leaves it to the client.
 */
#include "outlookext/VellumExt.h"

#include <cerrno>
#include <exception>

#include "outlookext/VellumMapi.h"
#include "platform/ComPtr.h"

namespace tesser {
namespace {

// Nothing leaves an interface method: a failure that escapes answers as the client would be answered on
// that failure's path.
template <class Body>
HRESULT Shielded(HRESULT on_failure, const Body& body) noexcept {
  try {
    return body();
  } catch (const std::exception&) {
    return on_failure;
  }
}

}  // namespace

// DoCommand takes 32 and above as started, so each error maps to a number below it. ENOENT becomes
// 2 and is logged as file not found; an error without a case of its own, such as EACCES, becomes
// 11.
int LaunchOutcome(int start_error) {
  switch (start_error) {
    case 0:
      return 32;
    case ENOENT:
      return 2;
    case ENOMEM:
      return 0;
    default:
      return 11;
  }
}

IExchExt* VellumExt::Create(std::shared_ptr<TVellumLibrary> library) noexcept {
  void* made = nullptr;
  if (Failed(CreateComObject<VellumExt>(IExchExt::Iid, &made, std::move(library)))) return nullptr;
  // The cast back from void* must name the interface whose Iid was asked for, since an object with
  // several interfaces has a different address for each.
  return static_cast<IExchExt*>(made);
}

HRESULT VellumExt::Install(IExchExtCallback* callback, ULONG, ULONG) noexcept {
  if (callback == nullptr) return S_FALSE;
  ULONG version = 0;
  if (Failed(callback->GetVersion(&version, EECBGV_GETBUILDVERSION))) return S_FALSE;
  // The major version is the upper 16 bits: 0x000D0000 to 0x000DFFFF give 13 and are accepted.
  return version >> 16 == kSupportedClientMajor ? S_OK : S_FALSE;
}

HRESULT VellumExt::DoCommand(IExchExtCallback* callback, std::uint32_t command) noexcept {
  // Other commands go back to the client before anything is logged.
  if (command != kNewMessageCommand && command != kNewMessageToolbarCommand) return S_FALSE;
  return Shielded(S_FALSE, [&] {
    const TVellumLibrary& library = *library_;
    library.LogHeader("New message requested");
    if (!library.CanLaunch()) return S_FALSE;
    const int outcome = LaunchOutcome(library.Runner().Start(library.ComposeCommand()));
    if (outcome >= 32) {
      library.LogInfo("Secure message initiated");
      return S_OK;
    }
    switch (outcome) {
      case 0:
        library.LogError("Not secure message - System out of memory");
        break;
      case 11:
        library.LogError("Not secure message - WinExec EXE file is invalid");
        break;
      case 2:
        library.LogError("Not secure message - WinExec file not found");
        break;
    }
    library.ShowErrorDialog("Could not initiate TesserMail secure form", callback);
    // S_FALSE lets the client open its own form, so after the error dialog the user can still
    // write an ordinary message.
    return S_FALSE;
  });
}

HRESULT VellumExt::OnSubmit(IExchExtCallback* callback) noexcept {
  // An exception answers S_OK here, unlike in the other two methods: S_FALSE would have the client
  // send a message whose recipients may not have been checked.
  return Shielded(S_OK, [&] {
    TVellumLibrary& library = *library_;
    library.LogHeader("Message submitted");
    ComPtr<IMsgStore> store;
    ComPtr<IMessage> message;
    // The null test comes first, as the call needs a callback. A call that succeeds but leaves
    // either pointer empty counts as failed too.
    if (callback == nullptr || Failed(callback->GetObject(store.Put(), message.Put())) || !store ||
        !message) {
      library.LogError("OnSubmit GetObject failed");
      library.ShowErrorDialog("Cannot submit message", callback);
      return S_OK;
    }
    const HRESULT found = ContainsTesserRecipient(library, message.Get());
    if (Failed(found)) {
      library.LogError("OnSubmit ContainsTesserRecipient failed");
      library.ShowErrorDialog("Cannot submit message", callback);
      return S_OK;
    }
    // Failures are already handled, so what is left is S_OK for a marker found and anything else
    // for none; in the latter case the client sends the message.
    if (found != S_OK) {
      library.LogInfo("No TesserMail recipient found in message");
      return S_FALSE;
    }
    library.LogInfo("TesserMail recipient found");
    if (Succeeded(MoveToSentMail(library, store.Get(), message.Get()))) {
      library.LogInfo("Message handled correctly");
    } else {
      library.LogError("OnSubmit DraftToSentMail failed");
      library.ShowErrorDialog("Cannot store submitted message to Sent Mail", callback);
    }
    // The same answer whether the move worked or not: a message with the marker must not be sent
    // just because it could not be stored.
    return S_OK;
  });
}

HRESULT VellumExt::OnDelivery(IExchExtCallback* callback) noexcept {
  return Shielded(S_FALSE, [&] {
    const TVellumLibrary& library = *library_;
    library.LogHeader("Incoming message");
    if (callback == nullptr || Failed(ChangeMessageClass(library, callback, library.SecureClass()))) {
      library.LogError("OnDelivery ChangeMessageClass failed");
      library.ShowErrorDialog("Cannot initiate TesserMail forms for incoming message", callback);
    } else {
      library.LogInfo("New message retrieved - manipulation successful");
    }
    // The client carries on with the delivery even when the class could not be changed.
    return S_FALSE;
  });
}

}  // namespace tesser
