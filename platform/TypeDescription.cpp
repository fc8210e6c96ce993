/*
 * Answers lookups in a type library's description by scanning its lists in order and returning the
 * first match. Pointers returned lead into those lists, so they hold only while the lists stay
 * unchanged.
 */
#include "platform/TypeDescription.h"

#include "platform/AsciiText.h"

namespace tesser {

std::string_view MemberKindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::Method: return "method";
    case MemberKind::PropertyGet: return "propget";
    case MemberKind::PropertyPut: return "propput";
  }
  return "?";
}

// A property's get and put can share one id, so the kind must match too.
const MemberDescription* InterfaceDescription::Find(DISPID id, MemberKind kind) const {
  for (const MemberDescription& member : Members)
    if (member.Id == id && member.Kind == kind) return &member;
  return nullptr;
}

// Kind is not looked at: of several entries with one name, the first gives the id.
DISPID InterfaceDescription::IdOfName(std::string_view name) const {
  for (const MemberDescription& member : Members)
    if (SameTextAscii(member.Name, name)) return member.Id;
  return DISPID_UNKNOWN;
}

std::string TypeLibraryDescription::VersionText() const {
  return std::to_string(MajorVersion) + "." + std::to_string(MinorVersion);
}

const InterfaceDescription* TypeLibraryDescription::Interface(const Guid& iid) const {
  for (const InterfaceDescription& each : Interfaces)
    if (each.Iid == iid) return &each;
  return nullptr;
}

}  // namespace tesser
