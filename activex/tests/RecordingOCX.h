/*
 * Stands in for the control behind the automation interface. A call by name arrives through
 * GetIDsOfNames and Invoke, which pass it to the shared TesserOCXDispatch(); Invoke hands over
 * this object too, so that the call can end in one of the overrides here, which a direct call
 * reaches at once. Such an override adds one entry to the list of calls, writes its fixed result
 * and returns S_OK. The list is the only state, so no result depends on an earlier call.
 */
#pragma once
// An ITesserOCX that records each call of a member with its arguments and gives fixed results, with
// dispatch by name as the control has it: for tests and the fuzzer of Invoke.
#include <string>
#include <vector>

#include "activex/ITesserOCX.h"
#include "activex/TesserOCXDispatch.h"
#include "platform/ComObject.h"

namespace tesser::testing {

// Results show where they came from: counts and the cursor are 7, Booleans are VARIANT_TRUE, and a
// string result is the name of the override that gave it, except for GetRecipient, which gives
// "out".
class TRecordingOCX final : public ComObject<ITesserOCX> {
 public:
  // One entry per member call, in call order: the name, then each argument after a space, so
  // AddRecipient(1, "Bob:b@x") leaves "AddRecipient 1 Bob:b@x". Arguments are not quoted, so a
  // space inside a text looks like a separator. Nothing here empties the list.
  std::vector<std::string> calls;

  // The four IDispatch members add no entry of their own, so an entry shows that a member of the
  // interface itself was reached.
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
    return TesserOCXDispatch().GetTypeInfoCount(count);
  }
  // The unnamed argument is the locale; it is dropped here, as in GetIDsOfNames and Invoke.
  HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t, ITypeInfo** info) noexcept override {
    return TesserOCXDispatch().GetTypeInfo(index, info);
  }
  HRESULT GetIDsOfNames(const Guid& iid, const std::string* names, std::uint32_t count, std::uint32_t,
                        DISPID* ids) noexcept override {
    return TesserOCXDispatch().GetIDsOfNames(iid, names, count, ids);
  }
  // Passing *this makes the dispatcher act on this recorder, so a test can compare what it put
  // into params with the text that arrives in the list.
  HRESULT Invoke(DISPID member, const Guid& iid, std::uint32_t, std::uint16_t flags, DISPPARAMS* params,
                 Variant* result, EXCEPINFO* exception, std::uint32_t* arg_error) noexcept override {
    return TesserOCXDispatch().Invoke(*this, member, iid, flags, params, result, exception, arg_error);
  }

  HRESULT SendMAPI(VARIANT_BOOL* result) noexcept override {
    calls.push_back("SendMAPI");
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT AddRecipient(std::uint8_t rcType, const std::string& rcName, VARIANT_BOOL* result) noexcept override {
    // The name must go in first: the lines after it extend calls.back(), which needs an entry to
    // exist.
    calls.push_back("AddRecipient");
    // to_string takes the byte as an int, so type 1 is written as the digit "1" and not as the
    // character with code 1.
    calls.back() += " " + std::to_string(rcType);
    calls.back() += " " + rcName;
    *result = VARIANT_TRUE;
    return S_OK;
  }
  // Gives 7 for whatever type is asked, even after no AddRecipient at all.
  HRESULT RecipientCount(std::uint8_t rcType, std::int32_t* result) noexcept override {
    calls.push_back("RecipientCount");
    calls.back() += " " + std::to_string(rcType);
    *result = 7;
    return S_OK;
  }
  HRESULT GetRecipient(std::uint8_t rcType, std::int32_t rcNo, std::string* rcName, VARIANT_BOOL* result) noexcept override {
    calls.push_back("GetRecipient");
    calls.back() += " " + std::to_string(rcType);
    calls.back() += " " + std::to_string(rcNo);
    // The incoming text has to be recorded before it is overwritten below. A call with type 1,
    // number 0 and "before" leaves "GetRecipient 1 0 before" in the list and "out" in the caller's
    // string, which shows both directions of the argument.
    calls.back() += " " + *rcName;
    *rcName = "out";
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT AddAttach(const std::string& atFileName, VARIANT_BOOL* result) noexcept override {
    calls.push_back("AddAttach");
    calls.back() += " " + atFileName;
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT EncryptMessageFor(const std::string& EmailAddress, VARIANT_BOOL* result) noexcept override {
    calls.push_back("EncryptMessageFor");
    calls.back() += " " + EmailAddress;
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT AttachCount(std::int32_t* result) noexcept override {
    calls.push_back("AttachCount");
    *result = 7;
    return S_OK;
  }
  HRESULT GetAttach(std::int32_t atNo, std::string* result) noexcept override {
    calls.push_back("GetAttach");
    // Negative numbers keep their sign: -1 is recorded as "GetAttach -1".
    calls.back() += " " + std::to_string(atNo);
    *result = "GetAttach";
    return S_OK;
  }
  HRESULT CreateMessages(VARIANT_BOOL* result) noexcept override {
    calls.push_back("CreateMessages");
    *result = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT GetMessage(std::int32_t mrNo, std::string* result) noexcept override {
    calls.push_back("GetMessage");
    calls.back() += " " + std::to_string(mrNo);
    *result = "GetMessage";
    return S_OK;
  }
  HRESULT DecryptMessage(VARIANT_BOOL* result) noexcept override {
    calls.push_back("DecryptMessage");
    *result = VARIANT_TRUE;
    return S_OK;
  }
  // Has no result to write, and does not empty the list: the call is recorded like the others.
  HRESULT ClearMessage() noexcept override {
    calls.push_back("ClearMessage");
    return S_OK;
  }
  HRESULT GetTWKeys(std::string* result) noexcept override {
    calls.push_back("GetTWKeys");
    *result = "GetTWKeys";
    return S_OK;
  }
  HRESULT CanEncryptAll(VARIANT_BOOL* result) noexcept override {
    calls.push_back("CanEncryptAll");
    *result = VARIANT_TRUE;
    return S_OK;
  }
  // The text carries the "Get_" of the override, so a dispatcher that took the wrong getter would
  // show it in the value.
  HRESULT Get_ErrorMsg(std::string* value) noexcept override {
    calls.push_back("Get_ErrorMsg");
    *value = "Get_ErrorMsg";
    return S_OK;
  }
  HRESULT Get_subject(std::string* value) noexcept override {
    calls.push_back("Get_subject");
    *value = "Get_subject";
    return S_OK;
  }
  // The value is recorded but not stored: Get_subject still gives "Get_subject" afterwards.
  HRESULT Set_subject(const std::string& Value) noexcept override {
    calls.push_back("Set_subject");
    calls.back() += " " + Value;
    return S_OK;
  }
  HRESULT Get_bodytext(std::string* value) noexcept override {
    calls.push_back("Get_bodytext");
    *value = "Get_bodytext";
    return S_OK;
  }
  HRESULT Set_bodytext(const std::string& Value) noexcept override {
    calls.push_back("Set_bodytext");
    calls.back() += " " + Value;
    return S_OK;
  }
  HRESULT Get_QORMessage(std::string* value) noexcept override {
    calls.push_back("Get_QORMessage");
    *value = "Get_QORMessage";
    return S_OK;
  }
  HRESULT Set_QORMessage(const std::string& Value) noexcept override {
    calls.push_back("Set_QORMessage");
    calls.back() += " " + Value;
    return S_OK;
  }
  HRESULT Get_EncryptCount(std::int32_t* value) noexcept override {
    calls.push_back("Get_EncryptCount");
    *value = 7;
    return S_OK;
  }
  HRESULT Get_Authentication(std::string* value) noexcept override {
    calls.push_back("Get_Authentication");
    *value = "Get_Authentication";
    return S_OK;
  }
  HRESULT Get_SenderName(std::string* value) noexcept override {
    calls.push_back("Get_SenderName");
    *value = "Get_SenderName";
    return S_OK;
  }
  HRESULT Get_SenderAddr(std::string* value) noexcept override {
    calls.push_back("Get_SenderAddr");
    *value = "Get_SenderAddr";
    return S_OK;
  }
  HRESULT Get_DSRecipient(std::string* value) noexcept override {
    calls.push_back("Get_DSRecipient");
    *value = "Get_DSRecipient";
    return S_OK;
  }
  HRESULT Get_DateReceived(std::string* value) noexcept override {
    calls.push_back("Get_DateReceived");
    *value = "Get_DateReceived";
    return S_OK;
  }
  HRESULT Get_KeysFile(std::string* value) noexcept override {
    calls.push_back("Get_KeysFile");
    *value = "Get_KeysFile";
    return S_OK;
  }
  HRESULT Get_Visible(VARIANT_BOOL* value) noexcept override {
    calls.push_back("Get_Visible");
    *value = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Set_Visible(VARIANT_BOOL Value) noexcept override {
    calls.push_back("Set_Visible");
    // Written as the number received, so the entry shows what a caller's Boolean was turned into:
    // VARIANT_TRUE is recorded as "-1" and VARIANT_FALSE as "0".
    calls.back() += " " + std::to_string(Value);
    return S_OK;
  }
  HRESULT Get_Enabled(VARIANT_BOOL* value) noexcept override {
    calls.push_back("Get_Enabled");
    *value = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Set_Enabled(VARIANT_BOOL Value) noexcept override {
    calls.push_back("Set_Enabled");
    calls.back() += " " + std::to_string(Value);
    return S_OK;
  }
  HRESULT Get_Cursor(std::int16_t* value) noexcept override {
    calls.push_back("Get_Cursor");
    *value = 7;
    return S_OK;
  }
  // Get_Cursor goes on giving 7 whatever is set here.
  HRESULT Set_Cursor(std::int16_t Value) noexcept override {
    calls.push_back("Set_Cursor");
    calls.back() += " " + std::to_string(Value);
    return S_OK;
  }
};

}  // namespace tesser::testing
