#pragma once
// Data objects: what a shell hands a handler to describe a selection. The one format used here is the
// dropped-files block (DropFiles.h) in movable memory: CF_HDROP, DVASPECT_CONTENT, index -1,
// TYMED_HGLOBAL.
#include <cstdint>

#include "platform/DropFiles.h"
#include "platform/GlobalMemory.h"
#include "platform/Unknown.h"

namespace tesser {

using CLIPFORMAT = std::uint16_t;
inline constexpr CLIPFORMAT CF_HDROP = 15;
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;
inline constexpr std::uint32_t TYMED_NULL = 0;
inline constexpr std::uint32_t TYMED_HGLOBAL = 1;

struct FormatEtc {
  CLIPFORMAT Format = 0;
  const void* TargetDevice = nullptr;  // no device-specific renderings here
  std::uint32_t Aspect = DVASPECT_CONTENT;
  std::int32_t Index = -1;
  std::uint32_t Tymed = TYMED_HGLOBAL;
};

// The dropped-files request of a context-menu handler.
inline constexpr FormatEtc kDropFilesFormat{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

struct StgMedium {
  std::uint32_t Tymed = TYMED_NULL;
  HGLOBAL Global = nullptr;
  // When set, the giver frees the data: ReleaseStgMedium releases this instead of freeing Global.
  IUnknown* UnkForRelease = nullptr;
};

class IDataObject : public IUnknown {
 public:
  static constexpr Guid Iid = MakeGuid("{0000010E-0000-0000-C000-000000000046}");

  // The data in a medium the receiver frees with ReleaseStgMedium. DV_E_FORMATETC for a format the
  // object does not have, DV_E_DVASPECT, DV_E_LINDEX or DV_E_TYMED for an aspect, index or medium it
  // cannot give.
  virtual HRESULT GetData(const FormatEtc& format, StgMedium& medium) noexcept = 0;
  // S_OK when GetData would give the format, else the failure it would give.
  virtual HRESULT QueryGetData(const FormatEtc& format) noexcept = 0;

 protected:
  ~IDataObject() = default;
};

// Frees what the medium holds and empties it.
void ReleaseStgMedium(StgMedium& medium) noexcept;

}  // namespace tesser
