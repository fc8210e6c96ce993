#pragma once
// IDispatch for a dual interface: the interface's description in its type library and, for each vtable
// slot, the binding of the C++ member there. An object implements IDispatch's four members by handing
// them to its table; Mismatches tells where the declaration and the description disagree.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/DispatchBinding.h"
#include "platform/DispatchInvoke.h"
#include "platform/TypeInfo.h"

namespace tesser {

template <class Interface>
class DispatchTable {
 public:
  // The library must hold the interface iid; both outlive the table.
  DispatchTable(const TypeLibraryDescription& library, const Guid& iid,
                std::map<int, MemberBinding<Interface>> by_slot)
      : library_(library), described_(*library.Interface(iid)), by_slot_(std::move(by_slot)) {}

  const InterfaceDescription& Described() const { return described_; }

  // One text for each member whose slot has no binding or whose binding has other types; each binding
  // of a slot that no member has.
  std::vector<std::string> Mismatches() const {
    std::vector<std::string> found;
    std::map<int, bool> used;
    for (const MemberDescription& member : described_.Members) {
      const auto bound = by_slot_.find(member.VtableSlot);
      const std::string where = member.Name + " (slot " + std::to_string(member.VtableSlot) + ")";
      if (bound == by_slot_.end()) {
        found.push_back(where + ": no member declared");
        continue;
      }
      used[member.VtableSlot] = true;
      std::vector<VARTYPE> params;
      for (const ParamDescription& param : member.Params) params.push_back(param.Type);
      if (params != bound->second.Params || member.Result != bound->second.Result)
        found.push_back(where + ": the declaration has other types");
    }
    for (const auto& [slot, binding] : by_slot_)
      if (!used.count(slot)) found.push_back("slot " + std::to_string(slot) + ": not described");
    return found;
  }

  HRESULT GetTypeInfoCount(std::uint32_t* count) const noexcept {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** info) const noexcept {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return CreateTypeInfo(library_, described_, info);
  }
  HRESULT GetIDsOfNames(const Guid& iid, const std::string* names, std::uint32_t count, DISPID* ids) const noexcept {
    return DispatchGetIDsOfNames(described_, iid, names, count, ids);
  }
  HRESULT Invoke(Interface& object, DISPID id, const Guid& iid, std::uint16_t flags, DISPPARAMS* params,
                 Variant* result, EXCEPINFO* exception, std::uint32_t* arg_error) const noexcept {
    return DispatchInvoke(described_, id, iid, flags, params, result, exception, arg_error,
                          [&](const MemberDescription& member, std::vector<Variant>& args, Variant& value) {
                            const auto bound = by_slot_.find(member.VtableSlot);
                            if (bound == by_slot_.end()) return DISP_E_MEMBERNOTFOUND;
                            return bound->second.Call(object, args, value);
                          });
  }

 private:
  const TypeLibraryDescription& library_;
  const InterfaceDescription& described_;
  std::map<int, MemberBinding<Interface>> by_slot_;
};

}  // namespace tesser
