/*
 * Carries out name lookup and calls for a scripting host from an interface description alone.
 * DispatchGetIDsOfNames turns names into identifiers; DispatchInvoke finds the member by
 * identifier and flags, converts the arguments to its declared types, and hands them to the given
 * call function. Every check comes before the call, so a dispatch error found there means that the
 * member did not run.
 */
#include "platform/DispatchInvoke.h"

#include <limits>
#include <optional>

#include "platform/AsciiText.h"
#include "platform/ErrorInfo.h"

namespace tesser {
namespace {

// A put flag looks only for a property put, whatever other flags are set. Otherwise a method is
// preferred to a property get.
const MemberDescription* FindMember(const InterfaceDescription& described, DISPID id, std::uint16_t flags) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return described.Find(id, MemberKind::PropertyPut);
  const MemberDescription* found = nullptr;
  if (flags & DISPATCH_METHOD) found = described.Find(id, MemberKind::Method);
  if (!found && (flags & DISPATCH_PROPERTYGET)) found = described.Find(id, MemberKind::PropertyGet);
  // A scripting host asks for a property's value as a call without arguments, too.
  if (!found && (flags & DISPATCH_METHOD)) found = described.Find(id, MemberKind::PropertyGet);
  return found;
}

template <class T>
bool Holds(std::int32_t value) {
  return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// The argument as a value of the parameter's type; a failure result when it cannot be one.
HRESULT Convert(const Variant& arg, VARTYPE type, Variant& converted) {
  // A by-reference argument must have exactly the declared type, since the member writes back
  // through it and a converted copy would lose the change.
  if (type & VT_BYREF) {
    if (arg.Type() != type) return DISP_E_TYPEMISMATCH;
    if (type == (VT_BSTR | VT_BYREF) && arg.TextRef() == nullptr) return DISP_E_TYPEMISMATCH;
    converted = arg;
    return S_OK;
  }
  if (type == VT_BSTR) {
    const std::string* text = arg.Text();
    if (text == nullptr) return DISP_E_TYPEMISMATCH;
    converted = Variant(*text);
    return S_OK;
  }
  const std::optional<std::int32_t> value = arg.Integer();
  if (!value) return DISP_E_TYPEMISMATCH;
  switch (type) {
    case VT_BOOL: converted = Variant(ToVariantBool(*value != 0)); return S_OK;
    case VT_UI1:
      // A value that does not fit is refused instead of cut short: 300 for a VT_UI1 would
      // otherwise arrive as 44.
      if (!Holds<std::uint8_t>(*value)) return DISP_E_OVERFLOW;
      converted = Variant(static_cast<std::uint8_t>(*value));
      return S_OK;
    case VT_I2:
      if (!Holds<std::int16_t>(*value)) return DISP_E_OVERFLOW;
      converted = Variant(static_cast<std::int16_t>(*value));
      return S_OK;
    case VT_I4: converted = Variant(*value); return S_OK;
    default: return DISP_E_BADVARTYPE;
  }
}

}  // namespace

HRESULT DispatchGetIDsOfNames(const InterfaceDescription& described, const Guid& iid, const std::string* names,
                              std::uint32_t count, DISPID* ids) noexcept {
  if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (names == nullptr || ids == nullptr) return E_POINTER;
  // Every id starts as unknown, so all are set even on failure; the parameter search below also
  // relies on this to see which names are still open.
  for (std::uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  ids[0] = described.IdOfName(names[0]);
  if (ids[0] == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  // The parameters of the first member of that name that has them all.
  HRESULT result = S_OK;
  for (std::uint32_t i = 1; i < count; ++i) {
    for (const MemberDescription& member : described.Members) {
      if (member.Id != ids[0]) continue;
      for (std::size_t p = 0; p < member.Params.size() && ids[i] == DISPID_UNKNOWN; ++p)
        if (SameTextAscii(member.Params[p].Name, names[i])) ids[i] = static_cast<DISPID>(p);
    }
    // The search goes on after an unknown name, so the ids of later names are still filled in.
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT DispatchInvoke(const InterfaceDescription& described, DISPID id, const Guid& iid, std::uint16_t flags,
                       DISPPARAMS* params, Variant* result, EXCEPINFO* exception, std::uint32_t* arg_error,
                       const MemberCall& call) noexcept {
  // Nothing may leave a noexcept function, so exceptions from allocation or from the call itself
  // become result codes.
  try {
    if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (params == nullptr) return E_INVALIDARG;
    if ((params->cArgs > 0 && params->rgvarg == nullptr) || params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr))
      return E_INVALIDARG;
    const MemberDescription* member = FindMember(described, id, flags);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (member->Kind == MemberKind::PropertyPut) {
      if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTFOUND;
    } else if (params->cNamedArgs != 0) {
      return DISP_E_NONAMEDARGS;
    }
    // The count must match exactly, with no optional parameters; the reversed index below depends
    // on it to stay within rgvarg.
    if (params->cArgs != member->Params.size()) return DISP_E_BADPARAMCOUNT;

    std::vector<Variant> args(member->Params.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      // rgvarg holds the last argument first: of three arguments, parameter 0 is read from
      // rgvarg[2]. A failure reports this rgvarg index, not the parameter's position.
      const std::size_t at = params->cArgs - 1 - i;
      if (const HRESULT converted = Convert(params->rgvarg[at], member->Params[i].Type, args[i]); Failed(converted)) {
        if (arg_error) *arg_error = static_cast<std::uint32_t>(at);
        return converted;
      }
    }

    // Clears what an earlier call left, so a failure below is not reported with another call's
    // text.
    ClearErrorInfo();
    Variant value;
    const HRESULT called = call(*member, args, value);
    if (Failed(called)) {
      const std::optional<ErrorInfo> info = GetErrorInfo();
      if (exception) {
        *exception = EXCEPINFO{};
        // The host gets DISP_E_EXCEPTION as the return value, so the member's own result survives
        // only here.
        exception->scode = called;
        if (info) {
          exception->bstrSource = info->Source;
          exception->bstrDescription = info->Description;
        }
      }
      return DISP_E_EXCEPTION;
    }
    // The caller may pass no result. A success code other than S_OK is returned unchanged.
    if (result) *result = member->Result == VT_EMPTY ? Variant() : std::move(value);
    return called;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace tesser
