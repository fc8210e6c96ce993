#pragma once
// IDispatch's work for an object whose interface has a description: names to identifiers, and a call by
// identifier checked against the member's parameters before anything is called. Arguments are converted
// to the parameters' types: an integer or Boolean is taken by an integer parameter that holds its value
// (DISP_E_OVERFLOW when it does not) and by a Boolean one (non-zero is True); a string only by a string
// parameter; a parameter passed in and back out takes only a reference of its own type, whose storage
// the member writes. A reference argument is read through for a parameter passed by value.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Dispatch.h"

namespace tesser {

// A member's call: its arguments converted, in the order of its parameters; its result goes into
// result (of the member's result type). The member's own HRESULT; a failure leaves error information.
using MemberCall =
    std::function<HRESULT(const MemberDescription& member, std::vector<Variant>& args, Variant& result)>;

HRESULT DispatchGetIDsOfNames(const InterfaceDescription& described, const Guid& iid, const std::string* names,
                              std::uint32_t count, DISPID* ids) noexcept;

// As IDispatch::Invoke; call is reached only with arguments that fit the member.
HRESULT DispatchInvoke(const InterfaceDescription& described, DISPID id, const Guid& iid, std::uint16_t flags,
                       DISPPARAMS* params, Variant* result, EXCEPINFO* exception, std::uint32_t* arg_error,
                       const MemberCall& call) noexcept;

}  // namespace tesser
