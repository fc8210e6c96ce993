/*
 * Frees a medium's data through its owner, then empties it, so a second call frees nothing.
 */
#include "platform/DataObject.h"

namespace tesser {

void ReleaseStgMedium(StgMedium& medium) noexcept {
  if (medium.UnkForRelease != nullptr)
    medium.UnkForRelease->Release();
  else if (medium.Tymed == TYMED_HGLOBAL)
    GlobalFree(medium.Global);
  medium = StgMedium{};
}

}  // namespace tesser
