#include "activex/TesserOCX.h"

#include "activex/TesserOCXDispatch.h"
#include "activex/TesserOCXLibrary.h"
#include "platform/SafeCall.h"

namespace tesser {
namespace {

// The member's body inside the safe-call guard.
template <class Body>
HRESULT Guard(Body&& body) noexcept {
  return SafeCall(ITesserOCX::Iid, kTesserOCXProgId, std::forward<Body>(body));
}

// A Boolean result: False until the body gives it.
template <class Body>
HRESULT GuardBool(VARIANT_BOOL* result, Body&& body) noexcept {
  if (result == nullptr) return E_POINTER;
  *result = VARIANT_FALSE;
  return Guard([&] { *result = ToVariantBool(body()); });
}

// A string result: emptied first.
template <class Body>
HRESULT GuardString(std::string* result, Body&& body) noexcept {
  if (result == nullptr) return E_POINTER;
  result->clear();
  return Guard([&] { *result = body(); });
}

template <class Body>
HRESULT GuardInteger(std::int32_t* result, Body&& body) noexcept {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  return Guard([&] { *result = body(); });
}

}  // namespace

TTesserOCX::TTesserOCX(TControlHost host)
    : events_(*this, ITesserOCXEvents::Iid, [this](IUnknown* sink) { EventSinkChanged(sink); }) {
  InitializeControl(host);
}

TTesserOCX::~TTesserOCX() = default;

void TTesserOCX::InitializeControl(TControlHost host) { control_ = std::make_unique<TTesserControl>(host); }

void TTesserOCX::EventSinkChanged(IUnknown* sink) {
  // The point hands over the sink's events interface, whose reference it holds.
  event_sink_ = static_cast<ITesserOCXEvents*>(sink);
}

HRESULT TTesserOCX::QueryInterface(const Guid& iid, void** object) noexcept {
  if (object == nullptr || !(iid == IDispatch::Iid)) return ComObject::QueryInterface(iid, object);
  *object = static_cast<IDispatch*>(static_cast<ITesserOCX*>(this));
  AddRef();
  return S_OK;
}

HRESULT TTesserOCX::GetTypeInfoCount(std::uint32_t* count) noexcept { return TesserOCXDispatch().GetTypeInfoCount(count); }

HRESULT TTesserOCX::GetTypeInfo(std::uint32_t index, std::uint32_t, ITypeInfo** info) noexcept {
  return TesserOCXDispatch().GetTypeInfo(index, info);
}

HRESULT TTesserOCX::GetIDsOfNames(const Guid& iid, const std::string* names, std::uint32_t count, std::uint32_t,
                                  DISPID* ids) noexcept {
  return TesserOCXDispatch().GetIDsOfNames(iid, names, count, ids);
}

HRESULT TTesserOCX::Invoke(DISPID member, const Guid& iid, std::uint32_t, std::uint16_t flags, DISPPARAMS* params,
                           Variant* result, EXCEPINFO* exception, std::uint32_t* arg_error) noexcept {
  return TesserOCXDispatch().Invoke(*this, member, iid, flags, params, result, exception, arg_error);
}

HRESULT TTesserOCX::FindConnectionPoint(const Guid& iid, IConnectionPoint** point) noexcept {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  if (!(iid == ITesserOCXEvents::Iid)) return CONNECT_E_NOCONNECTION;
  events_.AddRef();
  *point = &events_;
  return S_OK;
}

HRESULT TTesserOCX::SendMAPI(VARIANT_BOOL* result) noexcept {
  return GuardBool(result, [&] { return control_->SendMAPI(); });
}

HRESULT TTesserOCX::AddRecipient(std::uint8_t rcType, const std::string& rcName, VARIANT_BOOL* result) noexcept {
  return GuardBool(result, [&] { return control_->AddRecipient(rcType, rcName); });
}

HRESULT TTesserOCX::RecipientCount(std::uint8_t rcType, std::int32_t* result) noexcept {
  return GuardInteger(result, [&] { return control_->RecipientCount(rcType); });
}

HRESULT TTesserOCX::GetRecipient(std::uint8_t rcType, std::int32_t rcNo, std::string* rcName,
                                 VARIANT_BOOL* result) noexcept {
  if (rcName == nullptr) return E_POINTER;
  return GuardBool(result, [&] { return control_->GetRecipient(rcType, rcNo, *rcName); });
}

HRESULT TTesserOCX::AddAttach(const std::string& atFileName, VARIANT_BOOL* result) noexcept {
  return GuardBool(result, [&] { return control_->AddAttach(atFileName); });
}

HRESULT TTesserOCX::EncryptMessageFor(const std::string& EmailAddress, VARIANT_BOOL* result) noexcept {
  return GuardBool(result, [&] { return control_->EncryptMessageFor(EmailAddress); });
}

HRESULT TTesserOCX::AttachCount(std::int32_t* result) noexcept {
  return GuardInteger(result, [&] { return control_->AttachCount(); });
}

HRESULT TTesserOCX::GetAttach(std::int32_t atNo, std::string* result) noexcept {
  return GuardString(result, [&] { return control_->GetAttach(atNo); });
}

HRESULT TTesserOCX::CreateMessages(VARIANT_BOOL* result) noexcept {
  return GuardBool(result, [&] { return control_->CreateMessages(); });
}

HRESULT TTesserOCX::GetMessage(std::int32_t mrNo, std::string* result) noexcept {
  return GuardString(result, [&] { return control_->GetMessage(mrNo); });
}

HRESULT TTesserOCX::DecryptMessage(VARIANT_BOOL* result) noexcept {
  return GuardBool(result, [&] { return control_->DecryptMessage(); });
}

HRESULT TTesserOCX::ClearMessage() noexcept {
  return Guard([&] { control_->ClearMessage(); });
}

HRESULT TTesserOCX::GetTWKeys(std::string* result) noexcept {
  return GuardString(result, [&] { return control_->GetTWKeys(); });
}

HRESULT TTesserOCX::CanEncryptAll(VARIANT_BOOL* result) noexcept {
  return GuardBool(result, [&] { return control_->CanEncryptAll(); });
}

HRESULT TTesserOCX::Get_ErrorMsg(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->ErrorMsg(); });
}

HRESULT TTesserOCX::Get_subject(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->subject; });
}

HRESULT TTesserOCX::Set_subject(const std::string& Value) noexcept {
  return Guard([&] { control_->subject = Value; });
}

HRESULT TTesserOCX::Get_bodytext(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->bodytext; });
}

HRESULT TTesserOCX::Set_bodytext(const std::string& Value) noexcept {
  return Guard([&] { control_->bodytext = Value; });
}

HRESULT TTesserOCX::Get_QORMessage(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->QORMessage; });
}

HRESULT TTesserOCX::Set_QORMessage(const std::string& Value) noexcept {
  return Guard([&] { control_->QORMessage = Value; });
}

HRESULT TTesserOCX::Get_EncryptCount(std::int32_t* value) noexcept {
  if (value == nullptr) return E_POINTER;
  *value = control_->EncryptCount();
  return S_OK;
}

HRESULT TTesserOCX::Get_Authentication(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->Authentication(); });
}

HRESULT TTesserOCX::Get_SenderName(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->SenderName(); });
}

HRESULT TTesserOCX::Get_SenderAddr(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->SenderAddr(); });
}

HRESULT TTesserOCX::Get_DSRecipient(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->DSRecipient(); });
}

HRESULT TTesserOCX::Get_DateReceived(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->DateReceived(); });
}

HRESULT TTesserOCX::Get_KeysFile(std::string* value) noexcept {
  return GuardString(value, [&] { return control_->KeysFile(); });
}

HRESULT TTesserOCX::Get_Visible(VARIANT_BOOL* value) noexcept {
  if (value == nullptr) return E_POINTER;
  *value = ToVariantBool(control_->Visible());
  return S_OK;
}

HRESULT TTesserOCX::Set_Visible(VARIANT_BOOL Value) noexcept {
  return Guard([&] { control_->SetVisible(FromVariantBool(Value)); });
}

HRESULT TTesserOCX::Get_Enabled(VARIANT_BOOL* value) noexcept {
  if (value == nullptr) return E_POINTER;
  *value = ToVariantBool(control_->Enabled());
  return S_OK;
}

HRESULT TTesserOCX::Set_Enabled(VARIANT_BOOL Value) noexcept {
  return Guard([&] { control_->SetEnabled(FromVariantBool(Value)); });
}

HRESULT TTesserOCX::Get_Cursor(std::int16_t* value) noexcept {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<std::int16_t>(control_->Cursor());
  return S_OK;
}

HRESULT TTesserOCX::Set_Cursor(std::int16_t Value) noexcept {
  return Guard([&] { control_->SetCursor(Value); });
}

HRESULT CreateTesserOCX(const Guid& iid, void** object) noexcept {
  return CreateComObject<TTesserOCX>(iid, object);
}

}  // namespace tesser
