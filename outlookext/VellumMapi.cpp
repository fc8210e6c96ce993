/*
 * Looks for the marker recipient of a message, moves a message to Sent Items and changes a
 * message's class, all through the client's MAPI interfaces. The functions share the library
 * object: it supplies the marker address, takes the log lines and keeps the identifiers that the
 * move works with. Failures inside MAPI calls are logged at the step where they occur and handed
 * on as plain E_FAIL, so the log holds the detail that the result lacks.
 */
#include "outlookext/VellumMapi.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/AsciiText.h"
#include "platform/ComPtr.h"

namespace tesser {
namespace {

// An address as a log line shows it: control characters would break the record apart.
std::string Printable(std::string_view text) {
  std::string out(text.substr(0, 256));
  // The cast matters where char is signed: bytes from 0x80 up would be negative, count as below
  // 0x20 and turn non-ASCII text into question marks.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

bool IsMarker(std::string_view address, std::string_view marker) {
  return address.size() >= marker.size() && SameTextAscii(address.substr(0, marker.size()), marker);
}

// The folder with the identifier, opened through the store.
HRESULT OpenFolder(IMsgStore* store, const EntryId& id, ComPtr<IMAPIFolder>& folder) {
  // The type is received but not examined; the conversion at the end decides whether the entry can
  // be used as a folder.
  ULONG type = 0;
  ComPtr<IUnknown> opened;
  if (const HRESULT result = store->OpenEntry(id, nullptr, 0, &type, opened.Put()); Failed(result))
    return result;
  // A call that succeeds without giving an object must not reach the conversion with a null
  // pointer.
  if (!opened) return E_FAIL;
  return opened.As(folder);
}

}  // namespace

// S_FALSE is a success code too, so a caller has to compare with S_OK; Succeeded cannot tell a
// match from no match.
HRESULT ContainsTesserRecipient(const TVellumLibrary& library, IMessage* message) {
  ComPtr<IMAPITable> table;
  if (Failed(message->GetRecipientTable(0, table.Put())) || !table) {
    library.LogError("ContainsTesserRecipient Get recipient table failed");
    return E_FAIL;
  }
  ULONG count = 0;
  if (Failed(table->GetRowCount(0, &count))) {
    library.LogError("ContainsTesserRecipient Get recipient table row count failed");
    return E_FAIL;
  }
  if (count == 0) return S_FALSE;
  SRowSet rows;
  // The row count is unsigned but QueryRows takes a signed number: 3,000,000,000 would turn
  // negative, so it is capped at 2,147,483,647.
  const auto asked =
      static_cast<std::int32_t>(std::min<ULONG>(count, std::numeric_limits<std::int32_t>::max()));
  if (const HRESULT result = table->QueryRows(asked, TBL_NOADVANCE, rows); Failed(result)) {
    library.LogError("ContainsTesserRecipient Query recipient rows failed");
    // These two codes get a log line of their own, as the caller sees E_FAIL for them as well.
    if (result == MAPI_E_BUSY) library.LogError("MAPI_E_BUSY");
    if (result == MAPI_E_INVALID_PARAMETER) library.LogError("MAPI_E_INVALID_PARAMETER");
    return E_FAIL;
  }
  for (const SRow& row : rows) {
    if (row.lpProps.empty()) continue;
    const std::string* address = FindString(row.lpProps, PR_EMAIL_ADDRESS);
    // Logged whatever the recipient's type, up to and including the first match, where the loop
    // ends.
    if (address != nullptr) library.LogInfo(Printable(*address));
    const std::int32_t* type = FindLong(row.lpProps, PR_RECIPIENT_TYPE);
    // A marker address among the To or Cc recipients does not count.
    if (address != nullptr && type != nullptr && *type == MAPI_BCC &&
        IsMarker(*address, library.MarkerAddress()))
      return S_OK;
  }
  return S_FALSE;
}

HRESULT MoveToSentMail(TVellumLibrary& library, IMsgStore* store, IMessage* message) {
  // Cleared first, so a failure further down cannot leave identifiers of an earlier message. Those
  // read before the failure stay.
  library.saved_message_id.clear();
  library.saved_parent_id.clear();
  library.saved_sent_mail_id.clear();

  constexpr std::array<ULONG, 2> kMessageIds = {PR_ENTRYID, PR_PARENT_ENTRYID};
  std::vector<SPropValue> values;
  // These point into values, so what they refer to has to be copied into the library before values
  // is cleared for the next query.
  const std::vector<std::uint8_t>* message_id = nullptr;
  const std::vector<std::uint8_t>* parent_id = nullptr;
  // A warning also counts as success, so a single missing identifier shows up as a null pointer
  // below, not as a failed call.
  if (Succeeded(message->GetProps(kMessageIds, 0, values))) {
    message_id = FindBinary(values, PR_ENTRYID);
    parent_id = FindBinary(values, PR_PARENT_ENTRYID);
  }
  // Without either identifier there is nothing to move from.
  if (message_id == nullptr || parent_id == nullptr) {
    library.LogError("MoveToSentMail Get message properties ENTRY_ID failed");
    return E_FAIL;
  }
  library.saved_message_id = *message_id;
  library.LogInfo("Got message ENTRYID");
  library.saved_parent_id = *parent_id;
  library.LogInfo("Got message parent ENTRYID");

  constexpr std::array<ULONG, 1> kSentMail = {PR_IPM_SENTMAIL_ENTRYID};
  values.clear();
  if (Failed(store->GetProps(kSentMail, 0, values))) {
    library.LogError("MoveToSentMail GetProps SentMail ENTRYID failed");
    return E_FAIL;
  }
  const std::vector<std::uint8_t>* sent_id = FindBinary(values, PR_IPM_SENTMAIL_ENTRYID);
  if (sent_id == nullptr) {
    library.LogError("MoveToSentMail SentMail ENTRYID not found");
    return E_FAIL;
  }
  library.saved_sent_mail_id = *sent_id;
  library.LogInfo("Got SentMail ENTRYID");

  ComPtr<IMAPIFolder> parent;
  if (Failed(OpenFolder(store, library.saved_parent_id, parent))) {
    library.LogError("DraftToSentMail OpenEntry parent folder failed");
    return E_FAIL;
  }
  ComPtr<IMAPIFolder> sent;
  if (Failed(OpenFolder(store, library.saved_sent_mail_id, sent))) {
    library.LogError("DraftToSentMail OpenEntry SentMail folder failed");
    return E_FAIL;
  }
  const std::array<EntryId, 1> moved = {library.saved_message_id};
  // MESSAGE_MOVE takes the message out of the parent folder; without the flag a second copy would
  // be made.
  if (const HRESULT result = parent->CopyMessages(moved, nullptr, sent.Get(), 0, nullptr, MESSAGE_MOVE);
      Failed(result)) {
    library.LogError(result == MAPI_E_DECLINE_COPY
                         ? "MoveToSentMail CopyMessages failed - MAPI_E_DECLINE_COPY"
                         : "MoveToSentMail CopyMessages failed");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT ChangeMessageClass(const TVellumLibrary& library, IExchExtCallback* callback,
                           const std::string& message_class) {
  ComPtr<IMsgStore> store;
  ComPtr<IMessage> message;
  if (Failed(callback->GetObject(store.Put(), message.Put())) || !message) {
    library.LogError("ChangeMessageClass GetObject failed");
    return E_FAIL;
  }
  const std::array<SPropValue, 1> values = {SPropValue::String(PR_MESSAGE_CLASS, message_class)};
  std::vector<SPropProblem> problems;
  // SetProps can succeed as a whole and still refuse a single property, which is reported through
  // the problem list.
  if (Failed(message->SetProps(values, &problems)) || !problems.empty()) {
    library.LogError("ChangeMessageClass Cannot set properties MESSAGE_CLASS");
    return E_FAIL;
  }
  // The new class lasts only once it is saved; SetProps alone changes the open object.
  if (Failed(message->SaveChanges(KEEP_OPEN_READWRITE))) {
    library.LogError("ChangeMessageClass Cannot save message changes");
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace tesser
