#pragma once
// TTesserOCX: the control's automation object. It implements ITesserOCX over one TTesserControl, one
// wrapper per member: string results emptied first and then set, Booleans as -1 and 0, and every method,
// property write and string read inside the safe-call guard, which turns an exception of the control into
// E_FAIL with its text as error information. The reads of EncryptCount, Visible, Enabled and Cursor
// return their values directly. Its one connection point takes the host's ITesserOCXEvents sink, which
// is kept; no event is ever fired.
#include <memory>
#include <vector>

#include "activex/ITesserOCX.h"
#include "activex/TesserControl.h"
#include "platform/ComObject.h"
#include "platform/ConnectionPoint.h"

namespace tesser {

class TTesserOCX final : public ComObject<ITesserOCX, IConnectionPointContainer> {
 public:
  // Makes the control (InitializeControl); raises what its constructor raises.
  explicit TTesserOCX(TControlHost host = {});
  ~TTesserOCX() override;

  // The control wrapped (for tests).
  TTesserControl& Control() { return *control_; }
  // The sink the host connected, as its events interface; nullptr when none.
  ITesserOCXEvents* EventSink() const { return event_sink_; }
  // The property pages of the control: none.
  std::vector<Guid> DefinePropertyPages() const { return {}; }

  // ITesserOCX, IDispatch, IConnectionPointContainer and IUnknown.
  HRESULT QueryInterface(const Guid& iid, void** object) noexcept override;

  // IDispatch
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override;
  HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t locale, ITypeInfo** info) noexcept override;
  HRESULT GetIDsOfNames(const Guid& iid, const std::string* names, std::uint32_t count, std::uint32_t locale,
                        DISPID* ids) noexcept override;
  HRESULT Invoke(DISPID member, const Guid& iid, std::uint32_t locale, std::uint16_t flags, DISPPARAMS* params,
                 Variant* result, EXCEPINFO* exception, std::uint32_t* arg_error) noexcept override;

  // IConnectionPointContainer
  HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** point) noexcept override;

  // ITesserOCX
  HRESULT SendMAPI(VARIANT_BOOL* result) noexcept override;
  HRESULT AddRecipient(std::uint8_t rcType, const std::string& rcName, VARIANT_BOOL* result) noexcept override;
  HRESULT RecipientCount(std::uint8_t rcType, std::int32_t* result) noexcept override;
  HRESULT GetRecipient(std::uint8_t rcType, std::int32_t rcNo, std::string* rcName,
                       VARIANT_BOOL* result) noexcept override;
  HRESULT AddAttach(const std::string& atFileName, VARIANT_BOOL* result) noexcept override;
  HRESULT EncryptMessageFor(const std::string& EmailAddress, VARIANT_BOOL* result) noexcept override;
  HRESULT AttachCount(std::int32_t* result) noexcept override;
  HRESULT GetAttach(std::int32_t atNo, std::string* result) noexcept override;
  HRESULT CreateMessages(VARIANT_BOOL* result) noexcept override;
  HRESULT GetMessage(std::int32_t mrNo, std::string* result) noexcept override;
  HRESULT DecryptMessage(VARIANT_BOOL* result) noexcept override;
  HRESULT ClearMessage() noexcept override;
  HRESULT GetTWKeys(std::string* result) noexcept override;
  HRESULT CanEncryptAll(VARIANT_BOOL* result) noexcept override;
  HRESULT Get_ErrorMsg(std::string* value) noexcept override;
  HRESULT Get_subject(std::string* value) noexcept override;
  HRESULT Set_subject(const std::string& Value) noexcept override;
  HRESULT Get_bodytext(std::string* value) noexcept override;
  HRESULT Set_bodytext(const std::string& Value) noexcept override;
  HRESULT Get_QORMessage(std::string* value) noexcept override;
  HRESULT Set_QORMessage(const std::string& Value) noexcept override;
  HRESULT Get_EncryptCount(std::int32_t* value) noexcept override;
  HRESULT Get_Authentication(std::string* value) noexcept override;
  HRESULT Get_SenderName(std::string* value) noexcept override;
  HRESULT Get_SenderAddr(std::string* value) noexcept override;
  HRESULT Get_DSRecipient(std::string* value) noexcept override;
  HRESULT Get_DateReceived(std::string* value) noexcept override;
  HRESULT Get_KeysFile(std::string* value) noexcept override;
  HRESULT Get_Visible(VARIANT_BOOL* value) noexcept override;
  HRESULT Set_Visible(VARIANT_BOOL Value) noexcept override;
  HRESULT Get_Enabled(VARIANT_BOOL* value) noexcept override;
  HRESULT Set_Enabled(VARIANT_BOOL Value) noexcept override;
  HRESULT Get_Cursor(std::int16_t* value) noexcept override;
  HRESULT Set_Cursor(std::int16_t Value) noexcept override;

 private:
  void InitializeControl(TControlHost host);
  void EventSinkChanged(IUnknown* sink);

  std::unique_ptr<TTesserControl> control_;
  ITesserOCXEvents* event_sink_ = nullptr;  // held by the connection point
  TConnectionPoint events_;
};

// A new control asked for iid, as the class factory makes it.
HRESULT CreateTesserOCX(const Guid& iid, void** object) noexcept;

}  // namespace tesser
