#pragma once
// The bridge from a member's description to its C++ declaration: BindMember(&IThing::Member) gives the
// parameter and result types the declaration has, and a call of the member with arguments that Invoke
// has converted to those types. In a declaration, a pointer as the last parameter is the result; a
// std::string* before it is a string passed in and back out. Comparing Params and Result with the
// description shows that the declaration matches the description.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ComResult.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

namespace tesser {

template <class Interface>
struct MemberBinding {
  std::vector<VARTYPE> Params;
  VARTYPE Result = VT_EMPTY;
  // DISP_E_TYPEMISMATCH when the arguments are not exactly of Params' types.
  std::function<HRESULT(Interface& object, std::vector<Variant>& args, Variant& result)> Call;
};

namespace binding_detail {

template <class T>
struct In;
template <>
struct In<std::uint8_t> {
  static constexpr VARTYPE kType = VT_UI1;
  static std::uint8_t Get(const Variant& v) { return static_cast<std::uint8_t>(*v.Integer()); }
};
template <>
struct In<std::int16_t> {
  static constexpr VARTYPE kType = VT_I2;
  static std::int16_t Get(const Variant& v) { return static_cast<std::int16_t>(*v.Integer()); }
};
template <>
struct In<std::int32_t> {
  static constexpr VARTYPE kType = VT_I4;
  static std::int32_t Get(const Variant& v) { return *v.Integer(); }
};
template <>
struct In<VARIANT_BOOL> {
  static constexpr VARTYPE kType = VT_BOOL;
  static VARIANT_BOOL Get(const Variant& v) { return static_cast<VARIANT_BOOL>(*v.Integer()); }
};
template <>
struct In<const std::string&> {
  static constexpr VARTYPE kType = VT_BSTR;
  static const std::string& Get(const Variant& v) { return *v.Text(); }
};
template <>
struct In<std::string*> {
  static constexpr VARTYPE kType = VT_BSTR | VT_BYREF;
  static std::string* Get(const Variant& v) { return v.TextRef(); }
};

template <class T>
struct Out;
template <>
struct Out<std::uint8_t> {
  static constexpr VARTYPE kType = VT_UI1;
};
template <>
struct Out<std::int16_t> {
  static constexpr VARTYPE kType = VT_I2;
};
template <>
struct Out<std::int32_t> {
  static constexpr VARTYPE kType = VT_I4;
};
template <>
struct Out<VARIANT_BOOL> {
  static constexpr VARTYPE kType = VT_BOOL;
};
template <>
struct Out<std::string> {
  static constexpr VARTYPE kType = VT_BSTR;
};

template <class... P>
constexpr bool HasResult() {
  if constexpr (sizeof...(P) == 0) {
    return false;
  } else {
    using Last = std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>;
    return std::is_pointer_v<Last>;
  }
}

// The type the last parameter points to, when it is the result.
template <bool kHasResult, class Params>
struct ResultOf {
  using type = char;
};
template <class Params>
struct ResultOf<true, Params> {
  using type = std::remove_pointer_t<std::tuple_element_t<std::tuple_size_v<Params> - 1, Params>>;
};

template <class Interface, class... P, std::size_t... I>
MemberBinding<Interface> Bind(HRESULT (Interface::*method)(P...) noexcept, std::index_sequence<I...>) {
  using Params = std::tuple<P...>;
  constexpr bool kHasResult = HasResult<P...>();
  constexpr std::size_t kIn = kHasResult ? sizeof...(P) - 1 : sizeof...(P);
  using ResultType = typename ResultOf<kHasResult, Params>::type;
  MemberBinding<Interface> binding;
  (
      [&] {
        if constexpr (I < kIn) binding.Params.push_back(In<std::tuple_element_t<I, Params>>::kType);
      }(),
      ...);
  if constexpr (kHasResult) binding.Result = Out<ResultType>::kType;
  binding.Call = [method, types = binding.Params](Interface& object, std::vector<Variant>& args,
                                                  Variant& result) -> HRESULT {
    if (args.size() != types.size()) return DISP_E_TYPEMISMATCH;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (args[i].Type() != types[i]) return DISP_E_TYPEMISMATCH;
      if (types[i] == (VT_BSTR | VT_BYREF) && args[i].TextRef() == nullptr) return DISP_E_TYPEMISMATCH;
    }
    ResultType out{};
    const auto pick = [&]<std::size_t i>() -> decltype(auto) {
      if constexpr (kHasResult && i == sizeof...(P) - 1)
        return &out;
      else
        return In<std::tuple_element_t<i, Params>>::Get(args[i]);
    };
    static_cast<void>(pick);  // a member without parameters picks nothing
    const HRESULT called = (object.*method)(pick.template operator()<I>()...);
    if constexpr (kHasResult) {
      if (Succeeded(called)) result = Variant(std::move(out));
    }
    return called;
  };
  return binding;
}

}  // namespace binding_detail

template <class Interface, class... P>
MemberBinding<Interface> BindMember(HRESULT (Interface::*method)(P...) noexcept) {
  return binding_detail::Bind(method, std::index_sequence_for<P...>{});
}

}  // namespace tesser
