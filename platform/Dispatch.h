#pragma once
// Dispatch by name: IDispatch, through which a scripting host finds a member's identifier by its name
// and calls it with Variants, and ITypeInfo, which gives the description of the interface. Arguments
// come as the platform passes them: the last argument first in rgvarg; a property put carries its value
// as the one named argument DISPID_PROPERTYPUT.
#include <cstdint>
#include <string>

#include "platform/TypeDescription.h"
#include "platform/Unknown.h"
#include "platform/Variant.h"

namespace tesser {

inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeFailure(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeFailure(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeFailure(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeFailure(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeFailure(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeFailure(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeFailure(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeFailure(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeFailure(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeFailure(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeFailure(0x8002000E);

// The null interface identifier that GetIDsOfNames and Invoke expect.
inline constexpr Guid IID_NULL{};

struct DISPPARAMS {
  Variant* rgvarg = nullptr;  // cArgs arguments, the last one first
  DISPID* rgdispidNamedArgs = nullptr;
  std::uint32_t cArgs = 0;
  std::uint32_t cNamedArgs = 0;
};

// What a member that failed reported, for Invoke's DISP_E_EXCEPTION.
struct EXCEPINFO {
  std::uint16_t wCode = 0;
  std::string bstrSource;
  std::string bstrDescription;
  std::string bstrHelpFile;
  std::uint32_t dwHelpContext = 0;
  HRESULT scode = S_OK;
};

class ITypeInfo : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020401-0000-0000-C000-000000000046}");

  // The description of the interface and of its library; they live as long as this object.
  virtual HRESULT GetDescription(const InterfaceDescription** description) noexcept = 0;
  virtual HRESULT GetContainingLibrary(const TypeLibraryDescription** library) noexcept = 0;

 protected:
  ~ITypeInfo() = default;
};

class IDispatch : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{00020400-0000-0000-C000-000000000046}");

  // 1 when type information is given, else 0.
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept = 0;
  // Index 0 only (DISP_E_BADINDEX for any other).
  virtual HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t locale, ITypeInfo** info) noexcept = 0;
  // names[0] is a member's name, the rest names of its parameters, all in any letter case; ids[i] gets
  // each one's identifier (a parameter's is its position). DISP_E_UNKNOWNNAME when one is unknown, its
  // id DISPID_UNKNOWN.
  virtual HRESULT GetIDsOfNames(const Guid& iid, const std::string* names, std::uint32_t count,
                                std::uint32_t locale, DISPID* ids) noexcept = 0;
  // Calls the member: a method, a property get (DISPATCH_METHOD | DISPATCH_PROPERTYGET both find it) or
  // a property put. A member's failure gives DISP_E_EXCEPTION with its result and text in *exception;
  // a wrong count or type of arguments gives the dispatch error before anything is called, with the
  // index of the argument in rgvarg in *arg_error for a type.
  virtual HRESULT Invoke(DISPID member, const Guid& iid, std::uint32_t locale, std::uint16_t flags,
                         DISPPARAMS* params, Variant* result, EXCEPINFO* exception,
                         std::uint32_t* arg_error) noexcept = 0;

 protected:
  ~IDispatch() = default;
};

}  // namespace tesser
