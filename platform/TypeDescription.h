#pragma once
// The description of a type library: the library, its interfaces with their flags, each member with its
// dispatch identifier, kind, parameters, result and vtable slot, and its creatable classes. One
// description drives dispatch by name (DispatchInvoke.h), is what registration writes and what
// GetTypeInfo gives, so the three cannot disagree. A C++ declaration of an interface lists its members in
// the order of their vtable slots.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Guid.h"
#include "platform/Variant.h"

namespace tesser {

using DISPID = std::int32_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

// Type flags, with the platform's values.
inline constexpr std::uint32_t TYPEFLAG_FCANCREATE = 0x2;
inline constexpr std::uint32_t TYPEFLAG_FHIDDEN = 0x10;
inline constexpr std::uint32_t TYPEFLAG_FCONTROL = 0x20;
inline constexpr std::uint32_t TYPEFLAG_FDUAL = 0x40;
inline constexpr std::uint32_t TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr std::uint32_t TYPEFLAG_FDISPATCHABLE = 0x1000;

enum class MemberKind { Method, PropertyGet, PropertyPut };

// "method", "propget", "propput".
std::string_view MemberKindName(MemberKind kind);

struct ParamDescription {
  std::string Name;
  VARTYPE Type = VT_EMPTY;  // with VT_BYREF for a parameter passed in and back out
};

struct MemberDescription {
  DISPID Id = 0;
  std::string Name;
  MemberKind Kind = MemberKind::Method;
  std::vector<ParamDescription> Params;
  VARTYPE Result = VT_EMPTY;  // VT_EMPTY: none
  int VtableSlot = 0;
};

struct InterfaceDescription {
  std::string Name;
  Guid Iid;
  std::uint32_t Flags = 0;
  std::vector<MemberDescription> Members;

  // The member of the identifier and kind; nullptr when there is none.
  const MemberDescription* Find(DISPID id, MemberKind kind) const;
  // The identifier of a member name in any letter case; DISPID_UNKNOWN when there is none.
  DISPID IdOfName(std::string_view name) const;
};

struct CoclassDescription {
  std::string Name;
  Guid ClassId;
  std::uint32_t Flags = 0;
  Guid DefaultInterface;
  Guid DefaultSource;  // the events interface a host connects a sink to
};

struct TypeLibraryDescription {
  std::string Name;
  std::string HelpString;
  Guid LibraryId;
  std::uint16_t MajorVersion = 1;
  std::uint16_t MinorVersion = 0;
  std::vector<InterfaceDescription> Interfaces;
  std::vector<CoclassDescription> Coclasses;

  // "1.0".
  std::string VersionText() const;
  const InterfaceDescription* Interface(const Guid& iid) const;
};

}  // namespace tesser
