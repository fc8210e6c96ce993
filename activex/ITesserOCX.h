#pragma once
// The control's dual automation interface ITesserOCX and its events interface ITesserOCXEvents. The
// members follow IUnknown's three and IDispatch's four in the order of their vtable slots, as the type
// library (TesserOCXLibrary.h) describes them. Every member returns an HRESULT; the last pointer is its
// result; a string parameter passed as std::string* before it goes in and comes back out.
#include <cstdint>
#include <string>

#include "platform/Dispatch.h"

namespace tesser {

class ITesserOCX : public IDispatch {
 public:
  static constexpr Guid Iid = MakeGuid("{EDAB5181-95CC-11D2-84DB-00AA005D58EE}");

  virtual HRESULT SendMAPI(VARIANT_BOOL* result) noexcept = 0;
  virtual HRESULT AddRecipient(std::uint8_t rcType, const std::string& rcName, VARIANT_BOOL* result) noexcept = 0;
  virtual HRESULT RecipientCount(std::uint8_t rcType, std::int32_t* result) noexcept = 0;
  virtual HRESULT GetRecipient(std::uint8_t rcType, std::int32_t rcNo, std::string* rcName,
                               VARIANT_BOOL* result) noexcept = 0;
  virtual HRESULT AddAttach(const std::string& atFileName, VARIANT_BOOL* result) noexcept = 0;
  virtual HRESULT EncryptMessageFor(const std::string& EmailAddress, VARIANT_BOOL* result) noexcept = 0;
  virtual HRESULT AttachCount(std::int32_t* result) noexcept = 0;
  virtual HRESULT GetAttach(std::int32_t atNo, std::string* result) noexcept = 0;
  virtual HRESULT CreateMessages(VARIANT_BOOL* result) noexcept = 0;
  virtual HRESULT GetMessage(std::int32_t mrNo, std::string* result) noexcept = 0;
  virtual HRESULT DecryptMessage(VARIANT_BOOL* result) noexcept = 0;
  virtual HRESULT ClearMessage() noexcept = 0;
  virtual HRESULT GetTWKeys(std::string* result) noexcept = 0;
  virtual HRESULT CanEncryptAll(VARIANT_BOOL* result) noexcept = 0;
  virtual HRESULT Get_ErrorMsg(std::string* value) noexcept = 0;
  virtual HRESULT Get_subject(std::string* value) noexcept = 0;
  virtual HRESULT Set_subject(const std::string& Value) noexcept = 0;
  virtual HRESULT Get_bodytext(std::string* value) noexcept = 0;
  virtual HRESULT Set_bodytext(const std::string& Value) noexcept = 0;
  virtual HRESULT Get_QORMessage(std::string* value) noexcept = 0;
  virtual HRESULT Set_QORMessage(const std::string& Value) noexcept = 0;
  virtual HRESULT Get_EncryptCount(std::int32_t* value) noexcept = 0;
  virtual HRESULT Get_Authentication(std::string* value) noexcept = 0;
  virtual HRESULT Get_SenderName(std::string* value) noexcept = 0;
  virtual HRESULT Get_SenderAddr(std::string* value) noexcept = 0;
  virtual HRESULT Get_DSRecipient(std::string* value) noexcept = 0;
  virtual HRESULT Get_DateReceived(std::string* value) noexcept = 0;
  virtual HRESULT Get_KeysFile(std::string* value) noexcept = 0;
  virtual HRESULT Get_Visible(VARIANT_BOOL* value) noexcept = 0;
  virtual HRESULT Set_Visible(VARIANT_BOOL Value) noexcept = 0;
  virtual HRESULT Get_Enabled(VARIANT_BOOL* value) noexcept = 0;
  virtual HRESULT Set_Enabled(VARIANT_BOOL Value) noexcept = 0;
  virtual HRESULT Get_Cursor(std::int16_t* value) noexcept = 0;
  virtual HRESULT Set_Cursor(std::int16_t Value) noexcept = 0;

 protected:
  ~ITesserOCX() = default;
};

// The control's events: a dispatch interface without members.
class ITesserOCXEvents : public IDispatch {
 public:
  static constexpr Guid Iid = MakeGuid("{EDAB5182-95CC-11D2-84DB-00AA005D58EE}");

 protected:
  ~ITesserOCXEvents() = default;
};

}  // namespace tesser
