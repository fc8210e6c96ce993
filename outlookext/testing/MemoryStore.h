#pragma once
// A mail client's message store in memory, for playing the client to the extension: the folders "Inbox",
// "Outbox" and "Sent Items" with opaque entry identifiers, messages with properties and recipient rows,
// real moves between folders, and any call made to fail with a chosen result. Test code only.
//
// Calls that can be made to fail, by name: "GetVersion", "GetWindow", "GetObject" (the callback);
// "GetRecipientTable", "GetRowCount", "QueryRows", "GetProps", "SetProps", "SaveChanges" (the message);
// "Store.GetProps", "OpenEntry" (the store); "CopyMessages" (a folder). Two more change answers instead:
// "SetProps.problem" makes SetProps succeed but report the property as a problem with that result, and
// "SentMailId" makes the store answer PR_IPM_SENTMAIL_ENTRYID as missing with that reason.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/ExchangeExtension.h"
#include "platform/ExtendedMapi.h"
#include "platform/HostWindow.h"

namespace tesser::testing {

struct TStoreData;

class TMemoryStore {
 public:
  // Inbox, Outbox and Sent Items get the identifiers given, in that order, or made-up ones.
  explicit TMemoryStore(const std::vector<EntryId>& folder_ids = {});

  EntryId FolderId(const std::string& name) const;
  // A new message in the folder; its identifier (id when given and not taken yet).
  EntryId AddMessage(const std::string& folder, std::vector<SPropValue> props, SRowSet recipients,
                     EntryId id = {});
  // The folder's name the message is in ("" for none), and its saved class ("" for none).
  std::string FolderOf(const EntryId& message) const;
  std::string MessageClass(const EntryId& message) const;
  // The flags of each SaveChanges the message got.
  std::vector<ULONG> Saves(const EntryId& message) const;

  // The call fails with result from now on (S_OK: it works again).
  void Fail(const std::string& call, HRESULT result);
  void ClearFailures();
  // What the call is to answer now (S_OK: it works).
  HRESULT FailureOf(const std::string& call) const;

  ComPtr<IMsgStore> Store() const;
  ComPtr<IMessage> Message(const EntryId& message) const;

 private:
  std::shared_ptr<TStoreData> data_;
};

// A window that keeps each message box as "caption: text" and prints "dialog caption: text" when asked to.
class TRecordingWindow final : public IHostWindow {
 public:
  explicit TRecordingWindow(bool print = false) : print_(print) {}
  void ShowMessage(const char* text, const char* caption, MessageIcon icon) noexcept override;

  std::vector<std::string> shown;

 private:
  bool print_;
};

// The client's side of one event: its build, its window and the message the event is about.
class TTestCallback final : public ComObject<IExchExtCallback> {
 public:
  TTestCallback(const TMemoryStore& store, IHostWindow* window, ULONG version)
      : store_(store), window_(window), version_(version) {}

  // The message the next GetObject gives.
  void SetMessage(EntryId message) { message_ = std::move(message); }

  HRESULT GetVersion(ULONG* version, ULONG flags) noexcept override;
  HRESULT GetWindow(IHostWindow** window) noexcept override;
  HRESULT GetObject(IMsgStore** store, IMessage** message) noexcept override;

 private:
  TMemoryStore store_;
  IHostWindow* window_;
  ULONG version_;
  EntryId message_;
};

// A new callback with one reference held by the pointer.
ComPtr<TTestCallback> MakeCallback(const TMemoryStore& store, IHostWindow* window, ULONG version);

// A client build of the major version.
constexpr ULONG ClientBuild(ULONG major) { return major << 16 | 0x1F4E; }

}  // namespace tesser::testing
