/*
 * Wraps one interface's description and its library in a counted object that gives out pointers to
 * both. The getters check their argument and otherwise cannot fail.
 */
#include "platform/TypeInfo.h"

#include "platform/ComObject.h"

namespace tesser {
namespace {

class TTypeInfo final : public ComObject<ITypeInfo> {
 public:
  TTypeInfo(const TypeLibraryDescription& library, const InterfaceDescription& described)
      : library_(library), described_(described) {}

  HRESULT GetDescription(const InterfaceDescription** description) noexcept override {
    if (description == nullptr) return E_POINTER;
    *description = &described_;
    return S_OK;
  }
  HRESULT GetContainingLibrary(const TypeLibraryDescription** library) noexcept override {
    if (library == nullptr) return E_POINTER;
    *library = &library_;
    return S_OK;
  }

 private:
  // References, not copies: both descriptions must outlive this object and every pointer its
  // getters gave out.
  const TypeLibraryDescription& library_;
  const InterfaceDescription& described_;
};

}  // namespace

HRESULT CreateTypeInfo(const TypeLibraryDescription& library, const InterfaceDescription& described,
                       ITypeInfo** info) noexcept {
  // The object is asked for as ITypeInfo, which is what makes the cast of info to void** fit.
  return CreateComObject<TTypeInfo>(ITypeInfo::Iid, reinterpret_cast<void**>(info), library, described);
}

}  // namespace tesser
