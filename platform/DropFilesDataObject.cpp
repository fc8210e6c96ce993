/*
 * Serves a stored list of paths through the data object interface. GetData lets QueryGetData judge
 * the request, then builds a new block from the list on each call, so the receiver may free its
 * block without touching the object.
 */
#include "platform/DropFilesDataObject.h"

#include "platform/ComObject.h"

namespace tesser {
namespace {

class TDropFilesDataObject final : public ComObject<IDataObject> {
 public:
  explicit TDropFilesDataObject(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  HRESULT GetData(const FormatEtc& format, StgMedium& medium) noexcept override {
    // Cleared before any check, so a refused request leaves an empty medium.
    medium = StgMedium{};
    if (const HRESULT can = QueryGetData(format); Failed(can)) return can;
    HDROP drop = MakeDropFiles(paths_);
    if (drop == nullptr) return E_INVALIDARG;
    medium.Tymed = TYMED_HGLOBAL;
    medium.Global = drop;
    return S_OK;
  }

  HRESULT QueryGetData(const FormatEtc& format) noexcept override {
    if (format.Format != CF_HDROP) return DV_E_FORMATETC;
    if (format.Aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format.Index != -1) return DV_E_LINDEX;
    // Tymed is a set of bits: a caller may offer several media as long as global memory is among
    // them.
    if ((format.Tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    return S_OK;
  }

 private:
  std::vector<std::string> paths_;
};

}  // namespace

ComPtr<IDataObject> MakeDropFilesDataObject(std::vector<std::string> paths) {
  ComPtr<IDataObject> object;
  CreateComObject<TDropFilesDataObject>(IDataObject::Iid, object.PutVoid(), std::move(paths));
  return object;
}

}  // namespace tesser
