#pragma once
// A minimal Extended MAPI: the message-store interfaces a mail-client extension works with, as plain
// interfaces of the object layer. Property tags keep the published numbers (type in the low 16 bits, id in
// the high 16 bits); a value is a long, a string or a binary block, and a property the object does not have
// comes back with the type PT_ERROR and the reason as its long. Everything handed out (values, rows,
// problem lists) is a value owned by the caller; objects handed out are counted references.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ComResult.h"
#include "platform/Unknown.h"

namespace tesser {

using ULONG = std::uint32_t;

// Property types.
inline constexpr std::uint16_t PT_UNSPECIFIED = 0x0000;
inline constexpr std::uint16_t PT_LONG = 0x0003;
inline constexpr std::uint16_t PT_ERROR = 0x000A;
inline constexpr std::uint16_t PT_STRING8 = 0x001E;
inline constexpr std::uint16_t PT_BINARY = 0x0102;

constexpr ULONG PropTag(std::uint16_t type, std::uint16_t id) { return ULONG{id} << 16 | type; }
constexpr std::uint16_t PropType(ULONG tag) { return static_cast<std::uint16_t>(tag & 0xFFFF); }
constexpr std::uint16_t PropId(ULONG tag) { return static_cast<std::uint16_t>(tag >> 16); }
// The same property with another type (PT_ERROR for a missing one).
constexpr ULONG ChangeType(ULONG tag, std::uint16_t type) { return (tag & 0xFFFF0000u) | type; }

inline constexpr ULONG PR_MESSAGE_CLASS = 0x001A001E;
inline constexpr ULONG PR_SUBJECT = 0x0037001E;
inline constexpr ULONG PR_RECIPIENT_TYPE = 0x0C150003;
inline constexpr ULONG PR_PARENT_ENTRYID = 0x0E090102;
inline constexpr ULONG PR_ENTRYID = 0x0FFF0102;
inline constexpr ULONG PR_BODY = 0x1000001E;
inline constexpr ULONG PR_DISPLAY_NAME = 0x3001001E;
inline constexpr ULONG PR_EMAIL_ADDRESS = 0x3003001E;
inline constexpr ULONG PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;

// Recipient types (the long of PR_RECIPIENT_TYPE).
inline constexpr std::int32_t MAPI_TO = 1;
inline constexpr std::int32_t MAPI_CC = 2;
inline constexpr std::int32_t MAPI_BCC = 3;

// Results, with their published values.
inline constexpr HRESULT MAPI_E_BUSY = MakeFailure(0x8004010B);
inline constexpr HRESULT MAPI_E_NOT_FOUND = MakeFailure(0x8004010F);
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
inline constexpr HRESULT MAPI_E_DECLINE_COPY = MakeFailure(0x80040306);
inline constexpr HRESULT MAPI_E_NO_ACCESS = MakeFailure(0x80070005);
// Success, but some of the asked properties came back as PT_ERROR.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = 0x00040380;

// Flags.
inline constexpr ULONG TBL_NOADVANCE = 0x00000001;        // QueryRows: the position stays
inline constexpr ULONG MESSAGE_MOVE = 0x00000001;         // CopyMessages: move instead of copy
inline constexpr ULONG KEEP_OPEN_READWRITE = 0x00000004;  // SaveChanges: the object stays usable
// Object types of OpenEntry.
inline constexpr ULONG MAPI_STORE = 0x00000001;
inline constexpr ULONG MAPI_FOLDER = 0x00000003;
inline constexpr ULONG MAPI_MESSAGE = 0x00000005;

// An entry identifier: opaque bytes of the store.
using EntryId = std::vector<std::uint8_t>;

struct SPropValue {
  ULONG ulPropTag = 0;
  std::variant<std::int32_t, std::string, std::vector<std::uint8_t>> Value;

  static SPropValue Long(ULONG tag, std::int32_t value) { return {tag, value}; }
  static SPropValue String(ULONG tag, std::string value) { return {tag, std::move(value)}; }
  static SPropValue Binary(ULONG tag, std::vector<std::uint8_t> value) { return {tag, std::move(value)}; }
  // The property is not there: its type becomes PT_ERROR and the reason its long.
  static SPropValue Error(ULONG tag, HRESULT reason) { return {ChangeType(tag, PT_ERROR), reason}; }
};

// The value of the property with exactly this tag whose value has the tag's type; nullptr when the list has
// none (a PT_ERROR entry, or a value of another type than its tag says, is no value).
const std::int32_t* FindLong(std::span<const SPropValue> values, ULONG tag);
const std::string* FindString(std::span<const SPropValue> values, ULONG tag);
const std::vector<std::uint8_t>* FindBinary(std::span<const SPropValue> values, ULONG tag);

struct SRow {
  std::vector<SPropValue> lpProps;
};
using SRowSet = std::vector<SRow>;

// A property SetProps could not set, by its index in the list given.
struct SPropProblem {
  ULONG ulIndex = 0;
  ULONG ulPropTag = 0;
  HRESULT scode = 0;
};

class IMAPITable : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020301-0000-0000-C000-000000000046}");

  virtual HRESULT GetRowCount(ULONG flags, ULONG* count) noexcept = 0;
  // Up to row_count rows from the current position (TBL_NOADVANCE: the position stays); rows replaced.
  virtual HRESULT QueryRows(std::int32_t row_count, ULONG flags, SRowSet& rows) noexcept = 0;

 protected:
  ~IMAPITable() = default;
};

class IMAPIProp : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020303-0000-0000-C000-000000000046}");

  // One value per tag asked, in that order (missing ones as PT_ERROR, then MAPI_W_ERRORS_RETURNED).
  virtual HRESULT GetProps(std::span<const ULONG> tags, ULONG flags,
                           std::vector<SPropValue>& values) noexcept = 0;
  // Sets the values; the ones that could not be set are listed in *problems when it is given.
  virtual HRESULT SetProps(std::span<const SPropValue> values,
                           std::vector<SPropProblem>* problems) noexcept = 0;
  virtual HRESULT SaveChanges(ULONG flags) noexcept = 0;

 protected:
  ~IMAPIProp() = default;
};

class IMessage : public IMAPIProp {
 public:
  static constexpr Guid Iid = MakeGuid("{00020307-0000-0000-C000-000000000046}");

  // One row per recipient: PR_EMAIL_ADDRESS, PR_RECIPIENT_TYPE and whatever else the store keeps.
  virtual HRESULT GetRecipientTable(ULONG flags, IMAPITable** table) noexcept = 0;

 protected:
  ~IMessage() = default;
};

class IMAPIFolder : public IMAPIProp {
 public:
  static constexpr Guid Iid = MakeGuid("{0002030C-0000-0000-C000-000000000046}");

  // Copies (MESSAGE_MOVE: moves) the messages of this folder named by their identifiers into destination.
  // interface, ui_param and progress may be null.
  virtual HRESULT CopyMessages(std::span<const EntryId> messages, const Guid* interface,
                               IMAPIFolder* destination, std::uintptr_t ui_param, IUnknown* progress,
                               ULONG flags) noexcept = 0;

 protected:
  ~IMAPIFolder() = default;
};

class IMsgStore : public IMAPIProp {
 public:
  static constexpr Guid Iid = MakeGuid("{00020306-0000-0000-C000-000000000046}");

  // The folder or message with the identifier, as interface (null: its own kind); its kind in *object_type.
  virtual HRESULT OpenEntry(std::span<const std::uint8_t> entry_id, const Guid* interface, ULONG flags,
                            ULONG* object_type, IUnknown** object) noexcept = 0;

 protected:
  ~IMsgStore() = default;
};

}  // namespace tesser
