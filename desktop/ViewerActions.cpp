/*
 * Turns an action mask into the state of the buttons and menu items.
 */
#include "desktop/ViewerActions.h"

namespace tesser {

// Hides everything but "Clear viewer" and its separator, then lets each bit switch its own part
// back on. Mask 6 enables all four buttons, while "Open" and "Close" stay hidden. Callers must
// keep kActionsUnchanged away: -1 has every bit set.
TViewerActions UpdateActions(TViewerActions actions, int mask) {
  actions.ArchiveButton = actions.ExtractButton = actions.ShredButton = actions.SignButton = false;
  actions.Open = actions.Close = actions.Separator1 = false;
  actions.TesserArchive = actions.WinZipArchive = actions.Extract = actions.Shred = actions.Sign = false;
  actions.Separator2 = actions.RemoveFromViewer = false;
  if (mask > 0) actions.RemoveFromViewer = actions.ClearViewer = actions.Separator3 = true;
  if (mask & kActionClose) actions.Close = actions.Separator1 = true;
  if (mask & kActionExtract) actions.ExtractButton = actions.Extract = actions.Separator2 = true;
  if (mask & kActionArchive) {
    actions.ArchiveButton = actions.ShredButton = actions.SignButton = true;
    actions.TesserArchive = actions.WinZipArchive = actions.Shred = actions.Sign = actions.Separator2 = true;
  }
  if (mask & kActionOpen) actions.Open = actions.Separator1 = true;
  return actions;
}

}  // namespace tesser
