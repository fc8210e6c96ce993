/*
 * Keeps a small mail store in memory behind the MAPI interfaces, so that the extension can run
 * without a mail client. TMemoryStore, the objects it hands out and the objects those open share
 * one TStoreData, so a message moved through a folder object is at once seen in its new place by
 * the others. Message and folder objects hold an identifier and look the data up by it. Many calls
 * first ask FailureOf whether a failure was set for their name and return it before doing any
 * work. TTestCallback hands the store, a message and a window to the extension, and
 * TRecordingWindow keeps the dialogs it was asked to show.
 */
#include "outlookext/testing/MemoryStore.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace tesser::testing {

// A message as saved. The folder is held by identifier and has to equal one in TStoreData's
// folders for FolderOf to find its name; saves holds the flags of the successful SaveChanges calls
// in order.
struct TStoredMessage {
  EntryId folder;
  std::vector<SPropValue> props;
  SRowSet recipients;
  std::vector<ULONG> saves;
};

// The state behind the store, owned jointly through shared_ptr, so an interface object stays
// usable after the TMemoryStore that gave it is gone.
struct TStoreData {
  std::map<std::string, EntryId> folders;
  std::map<EntryId, TStoredMessage> messages;
  // Keyed by call name, as in "OpenEntry". Two keys, "SetProps.problem" and "SentMailId", stand
  // for a fault in a value while the call itself succeeds.
  std::map<std::string, HRESULT> failures;
  std::uint32_t next_id = 1;

  HRESULT FailureOf(const std::string& call) const {
    const auto found = failures.find(call);
    return found == failures.end() ? S_OK : found->second;
  }

  // Opaque to the extension: a store prefix, a kind and a number.
  EntryId NewId(std::uint8_t kind) {
    EntryId id = {0x00, 0x00, 0x00, 0x00, 0x9A, 0x41, 0x7C, 0x2E, 0xD3, 0x18, 0x4B, 0x66, kind};
    // The number is added lowest byte first: 258 becomes 02 01 00 00. With the 12 prefix bytes and
    // the kind this makes 17 bytes. One counter serves folders and messages, so generated
    // identifiers differ even when the kind is the same.
    for (int shift = 0; shift < 32; shift += 8) id.push_back(static_cast<std::uint8_t>(next_id >> shift));
    ++next_id;
    return id;
  }

  // Compares the property's id without its type, so a value of another type replaces the old one
  // instead of standing beside it.
  void SetProp(std::vector<SPropValue>& props, const SPropValue& value) {
    const auto same = std::find_if(props.begin(), props.end(), [&](const SPropValue& p) {
      return PropId(p.ulPropTag) == PropId(value.ulPropTag);
    });
    if (same != props.end())
      *same = value;
    else
      props.push_back(value);
  }
};

namespace {

// The values asked, missing ones as PT_ERROR.
HRESULT Answer(std::span<const ULONG> tags, std::vector<SPropValue>& values,
               const std::function<bool(ULONG, SPropValue&)>& lookup) {
  // Gives one value per tag in the order asked. With two tags and the second unknown, the caller
  // gets two values, the second an error entry, and a warning that still passes Succeeded.
  values.clear();
  HRESULT result = S_OK;
  for (const ULONG tag : tags) {
    SPropValue value;
    if (lookup(tag, value)) {
      values.push_back(std::move(value));
    } else {
      values.push_back(SPropValue::Error(tag, MAPI_E_NOT_FOUND));
      result = MAPI_W_ERRORS_RETURNED;
    }
  }
  return result;
}

// Works on its own copy of the rows, taken when the table is made; the shared data serves just to
// look up set failures.
class TTable final : public ComObject<IMAPITable> {
 public:
  TTable(std::shared_ptr<TStoreData> data, SRowSet rows) : data_(std::move(data)), rows_(std::move(rows)) {}

  // Counts from the current position: with 5 rows of which 2 have been read past, it gives 3.
  HRESULT GetRowCount(ULONG, ULONG* count) noexcept override {
    if (const HRESULT failure = data_->FailureOf("GetRowCount"); failure != S_OK) return failure;
    *count = static_cast<ULONG>(rows_.size() - position_);
    return S_OK;
  }
  HRESULT QueryRows(std::int32_t row_count, ULONG flags, SRowSet& rows) noexcept override {
    if (const HRESULT failure = data_->FailureOf("QueryRows"); failure != S_OK) return failure;
    if (row_count < 0) return MAPI_E_INVALID_PARAMETER;
    // Capped at what is left: 10 asked at position 3 of 5 rows gives 2. At the end the answer is
    // an empty set with S_OK.
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(row_count), rows_.size() - position_);
    rows.assign(rows_.begin() + static_cast<std::ptrdiff_t>(position_),
                rows_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
    // With TBL_NOADVANCE the same rows can be read again by the next call.
    if ((flags & TBL_NOADVANCE) == 0) position_ += count;
    return S_OK;
  }

 private:
  std::shared_ptr<TStoreData> data_;
  SRowSet rows_;
  std::size_t position_ = 0;
};

// An open message. Changes gather in this object's pending_ and reach the shared data on
// SaveChanges, so a second object for the same message does not see them before that.
class TMessage final : public ComObject<IMessage> {
 public:
  TMessage(std::shared_ptr<TStoreData> data, EntryId id) : data_(std::move(data)), id_(std::move(id)) {}

  HRESULT GetProps(std::span<const ULONG> tags, ULONG, std::vector<SPropValue>& values) noexcept override {
    if (const HRESULT failure = data_->FailureOf("GetProps"); failure != S_OK) return failure;
    const auto found = data_->messages.find(id_);
    if (found == data_->messages.end()) return MAPI_E_NOT_FOUND;
    TStoredMessage& message = found->second;
    return Answer(tags, values, [&](ULONG tag, SPropValue& value) {
      // Both identifiers are worked out here and not looked up among the properties, so the parent
      // follows the message after a move. The comma operator assigns the value and then returns
      // true.
      if (tag == PR_ENTRYID) return value = SPropValue::Binary(tag, id_), true;
      if (tag == PR_PARENT_ENTRYID) return value = SPropValue::Binary(tag, message.folder), true;
      // Values set but not saved yet come first.
      for (const std::vector<SPropValue>* list : {&pending_, &message.props})
        for (const SPropValue& p : *list)
          if (p.ulPropTag == tag) return value = p, true;
      return false;
    });
  }
  HRESULT SetProps(std::span<const SPropValue> values,
                   std::vector<SPropProblem>* problems) noexcept override {
    if (const HRESULT failure = data_->FailureOf("SetProps"); failure != S_OK) return failure;
    if (problems != nullptr) problems->clear();
    // This failure leaves the call at S_OK but reports each value as a problem and stores none,
    // which lets a caller's check of the problem list be tried.
    const HRESULT problem = data_->FailureOf("SetProps.problem");
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (problem != S_OK) {
        if (problems != nullptr) problems->push_back({static_cast<ULONG>(i), values[i].ulPropTag, problem});
        continue;
      }
      data_->SetProp(pending_, values[i]);
    }
    return S_OK;
  }
  // Merges the pending values into the stored ones and then empties the list. On either early
  // return they stay pending, so a later call can still save them.
  HRESULT SaveChanges(ULONG flags) noexcept override {
    if (const HRESULT failure = data_->FailureOf("SaveChanges"); failure != S_OK) return failure;
    const auto found = data_->messages.find(id_);
    if (found == data_->messages.end()) return MAPI_E_NOT_FOUND;
    for (const SPropValue& value : pending_) data_->SetProp(found->second.props, value);
    pending_.clear();
    found->second.saves.push_back(flags);
    return S_OK;
  }
  HRESULT GetRecipientTable(ULONG, IMAPITable** table) noexcept override {
    *table = nullptr;
    if (const HRESULT failure = data_->FailureOf("GetRecipientTable"); failure != S_OK) return failure;
    const auto found = data_->messages.find(id_);
    if (found == data_->messages.end()) return MAPI_E_NOT_FOUND;
    // Starts null, so a creation that sets no pointer yields a null table. The cast back from void
    // pointer relies on having asked for the IMAPITable interface.
    void* made = nullptr;
    const HRESULT result = CreateComObject<TTable>(IMAPITable::Iid, &made, data_, found->second.recipients);
    *table = static_cast<IMAPITable*>(made);
    return result;
  }

 private:
  std::shared_ptr<TStoreData> data_;
  EntryId id_;
  std::vector<SPropValue> pending_;
};

// An open folder, known by its identifier alone; which messages it holds is decided by the folder
// field of each message.
class TFolder final : public ComObject<IMAPIFolder> {
 public:
  TFolder(std::shared_ptr<TStoreData> data, EntryId id) : data_(std::move(data)), id_(std::move(id)) {}

  HRESULT GetProps(std::span<const ULONG> tags, ULONG, std::vector<SPropValue>& values) noexcept override {
    return Answer(tags, values, [&](ULONG tag, SPropValue& value) {
      if (tag != PR_ENTRYID) return false;
      value = SPropValue::Binary(tag, id_);
      return true;
    });
  }
  HRESULT SetProps(std::span<const SPropValue>, std::vector<SPropProblem>*) noexcept override {
    return MAPI_E_NO_ACCESS;
  }
  HRESULT SaveChanges(ULONG) noexcept override { return S_OK; }

  HRESULT CopyMessages(std::span<const EntryId> messages, const Guid*, IMAPIFolder* destination,
                       std::uintptr_t, IUnknown*, ULONG flags) noexcept override {
    if (const HRESULT failure = data_->FailureOf("CopyMessages"); failure != S_OK) return failure;
    if (destination == nullptr) return MAPI_E_INVALID_PARAMETER;
    constexpr ULONG kEntryId[] = {PR_ENTRYID};
    std::vector<SPropValue> values;
    // The destination is asked for its identifier through its interface, which is why TFolder's
    // GetProps answers PR_ENTRYID.
    if (Failed(destination->GetProps(kEntryId, 0, values))) return MAPI_E_INVALID_PARAMETER;
    const std::vector<std::uint8_t>* target = FindBinary(values, PR_ENTRYID);
    if (target == nullptr) return MAPI_E_INVALID_PARAMETER;
    // All identifiers are checked before the first message is touched, so one that is unknown or
    // lies in another folder leaves the whole batch unchanged. The lookup with at below relies on
    // this pass too, as it would throw inside a noexcept method.
    for (const EntryId& id : messages) {
      const auto found = data_->messages.find(id);
      if (found == data_->messages.end() || found->second.folder != id_) return MAPI_E_NOT_FOUND;
    }
    for (const EntryId& id : messages) {
      TStoredMessage& message = data_->messages.at(id);
      // A move changes the folder and keeps the identifier, so a caller can still find the message
      // by it; a copy is stored under a new one.
      if ((flags & MESSAGE_MOVE) != 0) {
        message.folder = *target;
      } else {
        TStoredMessage copy = message;
        copy.folder = *target;
        data_->messages.emplace(data_->NewId(5), std::move(copy));
      }
    }
    return S_OK;
  }

 private:
  std::shared_ptr<TStoreData> data_;
  EntryId id_;
};

class TStore final : public ComObject<IMsgStore> {
 public:
  explicit TStore(std::shared_ptr<TStoreData> data) : data_(std::move(data)) {}

  HRESULT GetProps(std::span<const ULONG> tags, ULONG, std::vector<SPropValue>& values) noexcept override {
    if (const HRESULT failure = data_->FailureOf("Store.GetProps"); failure != S_OK) return failure;
    HRESULT result = Answer(tags, values, [&](ULONG tag, SPropValue& value) {
      if (tag != PR_IPM_SENTMAIL_ENTRYID) return false;
      // The constructor enters "Sent Items" in each store, so at finds it; a throw could not leave
      // this noexcept method.
      value = SPropValue::Binary(tag, data_->folders.at("Sent Items"));
      return true;
    });
    // Replaces the identifier with an error entry while the call still succeeds with a warning,
    // unlike "Store.GetProps", which fails the call outright.
    if (const HRESULT missing = data_->FailureOf("SentMailId"); missing != S_OK) {
      for (SPropValue& value : values)
        if (value.ulPropTag == PR_IPM_SENTMAIL_ENTRYID)
          value = SPropValue::Error(PR_IPM_SENTMAIL_ENTRYID, missing);
      result = MAPI_W_ERRORS_RETURNED;
    }
    return result;
  }
  HRESULT SetProps(std::span<const SPropValue>, std::vector<SPropProblem>*) noexcept override {
    return MAPI_E_NO_ACCESS;
  }
  HRESULT SaveChanges(ULONG) noexcept override { return S_OK; }

  // Opens a folder or a message by identifier. Without a requested interface it uses IMAPIFolder
  // or IMessage, whichever fits what was found.
  HRESULT OpenEntry(std::span<const std::uint8_t> entry_id, const Guid* interface, ULONG, ULONG* object_type,
                    IUnknown** object) noexcept override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (const HRESULT failure = data_->FailureOf("OpenEntry"); failure != S_OK) return failure;
    const EntryId id(entry_id.begin(), entry_id.end());
    void* made = nullptr;
    HRESULT result = MAPI_E_NOT_FOUND;
    ULONG type = 0;
    for (const auto& [name, folder] : data_->folders)
      if (folder == id) {
        result =
            CreateComObject<TFolder>(interface != nullptr ? *interface : IMAPIFolder::Iid, &made, data_, id);
        type = MAPI_FOLDER;
      }
    // The type is still 0 when no folder had the identifier, so a folder takes precedence over a
    // message with the same one.
    if (type == 0 && data_->messages.count(id) != 0) {
      result = CreateComObject<TMessage>(interface != nullptr ? *interface : IMessage::Iid, &made, data_, id);
      type = MAPI_MESSAGE;
    }
    if (Failed(result)) return result;
    if (object_type != nullptr) *object_type = type;
    // Both kinds were asked for one of their own interfaces, so the pointer is also their IUnknown's slot.
    *object = static_cast<IUnknown*>(made);
    return S_OK;
  }

 private:
  std::shared_ptr<TStoreData> data_;
};

}  // namespace

// Given identifiers are used in the order Inbox, Outbox, Sent Items, and missing ones are
// generated. With one given, Inbox gets it, while Outbox and Sent Items get new ones of kind 4 and
// 5. Identifiers beyond the third are ignored.
TMemoryStore::TMemoryStore(const std::vector<EntryId>& folder_ids) : data_(std::make_shared<TStoreData>()) {
  std::uint8_t kind = 3;
  std::size_t given = 0;
  for (const char* name : {"Inbox", "Outbox", "Sent Items"}) {
    data_->folders.emplace(name, given < folder_ids.size() ? folder_ids[given] : data_->NewId(kind));
    ++given;
    ++kind;
  }
}

// A name other than the three folders throws std::out_of_range, and so does AddMessage, which
// calls this.
EntryId TMemoryStore::FolderId(const std::string& name) const { return data_->folders.at(name); }

EntryId TMemoryStore::AddMessage(const std::string& folder, std::vector<SPropValue> props, SRowSet recipients,
                                 EntryId id) {
  // An empty identifier, or one that a message already has, is replaced by a new one, so the
  // caller has to go on with the returned value.
  if (id.empty() || data_->messages.count(id) != 0) id = data_->NewId(5);
  data_->messages.emplace(id, TStoredMessage{FolderId(folder), std::move(props), std::move(recipients), {}});
  return id;
}

// Finds the name by comparing identifiers; the result is empty when the message is unknown or no
// folder has its identifier.
std::string TMemoryStore::FolderOf(const EntryId& message) const {
  const auto found = data_->messages.find(message);
  if (found == data_->messages.end()) return {};
  for (const auto& [name, id] : data_->folders)
    if (id == found->second.folder) return name;
  return {};
}

// Reads the saved properties, so a class that was set but not yet saved does not show here.
std::string TMemoryStore::MessageClass(const EntryId& message) const {
  const auto found = data_->messages.find(message);
  if (found == data_->messages.end()) return {};
  const std::string* value = FindString(found->second.props, PR_MESSAGE_CLASS);
  return value != nullptr ? *value : std::string();
}

std::vector<ULONG> TMemoryStore::Saves(const EntryId& message) const {
  const auto found = data_->messages.find(message);
  return found == data_->messages.end() ? std::vector<ULONG>() : found->second.saves;
}

// The failure stays in force for each later call of that name until S_OK is set for it or
// ClearFailures is called.
void TMemoryStore::Fail(const std::string& call, HRESULT result) {
  if (result == S_OK)
    data_->failures.erase(call);
  else
    data_->failures[call] = result;
}

void TMemoryStore::ClearFailures() { data_->failures.clear(); }

HRESULT TMemoryStore::FailureOf(const std::string& call) const { return data_->FailureOf(call); }

// Each call makes a new interface object over the same data.
ComPtr<IMsgStore> TMemoryStore::Store() const {
  ComPtr<IMsgStore> store;
  CreateComObject<TStore>(IMsgStore::Iid, store.PutVoid(), data_);
  return store;
}

// Gives an empty pointer for an unknown identifier, which GetObject turns into E_FAIL.
ComPtr<IMessage> TMemoryStore::Message(const EntryId& message) const {
  ComPtr<IMessage> made;
  if (data_->messages.count(message) != 0)
    CreateComObject<TMessage>(IMessage::Iid, made.PutVoid(), data_, message);
  return made;
}

void TRecordingWindow::ShowMessage(const char* text, const char* caption, MessageIcon) noexcept {
  try {
    // Recorded as caption, colon and text, with a null pointer taken as empty text. Adding to the
    // list can run out of memory, and the catch keeps that from leaving a noexcept method.
    shown.push_back(std::string(caption != nullptr ? caption : "") + ": " + (text != nullptr ? text : ""));
    if (print_) std::printf("dialog %s\n", shown.back().c_str());
    std::fflush(stdout);
  } catch (...) {
  }
}

HRESULT TTestCallback::GetVersion(ULONG* version, ULONG) noexcept {
  if (const HRESULT failure = store_.FailureOf("GetVersion"); failure != S_OK) return failure;
  *version = version_;
  return S_OK;
}

// Without a window the pointer is null and the result E_FAIL, the case in which ShowErrorDialog
// logs an error and shows nothing.
HRESULT TTestCallback::GetWindow(IHostWindow** window) noexcept {
  *window = nullptr;
  if (const HRESULT failure = store_.FailureOf("GetWindow"); failure != S_OK) return failure;
  *window = window_;
  return window_ != nullptr ? S_OK : E_FAIL;
}

HRESULT TTestCallback::GetObject(IMsgStore** store, IMessage** message) noexcept {
  *store = nullptr;
  *message = nullptr;
  if (const HRESULT failure = store_.FailureOf("GetObject"); failure != S_OK) return failure;
  // The message is looked up before the outputs are filled, so an unknown one leaves both null.
  // Detach then hands the references over to the caller, who has to release them.
  ComPtr<IMessage> current = store_.Message(message_);
  if (!current) return E_FAIL;
  *store = store_.Store().Detach();
  *message = current.Detach();
  return *store != nullptr ? S_OK : E_OUTOFMEMORY;
}

ComPtr<TTestCallback> MakeCallback(const TMemoryStore& store, IHostWindow* window, ULONG version) {
  void* made = nullptr;
  if (Failed(CreateComObject<TTestCallback>(IExchExtCallback::Iid, &made, store, window, version))) return {};
  // The void pointer holds an IExchExtCallback, so it is cast to that type first and then down to
  // the class; going straight to the class could give a wrong address if the interface is not at
  // its start.
  return ComPtr<TTestCallback>::Adopt(static_cast<TTestCallback*>(static_cast<IExchExtCallback*>(made)));
}

}  // namespace tesser::testing
