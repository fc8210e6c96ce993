/*
 * Works out the backdrop's position and size from the task bar's rectangle and the screen's
 * measures.
 */
#include "setup/BackdropPlacement.h"

namespace tesser {

TBackdropPlacement PlaceBackdrop(const std::optional<TScreenRect>& task_bar, const TScreenMetrics& screen) {
  TBackdropPlacement placement;
  if (!task_bar) {
    placement.maximized = true;
    return placement;
  }
  placement.width = screen.full_screen_width + 1;
  placement.height = screen.full_screen_height + screen.caption_height + 1;
  if (task_bar->left == -2 && task_bar->top == -2) {
    // A bar of (-2, -2, 1026, 30) gives top 30; one of (-2, -2, 62, 770) gives left 62.
    if (task_bar->bottom < task_bar->right)
      placement.top = task_bar->bottom;
    else
      placement.left = task_bar->right;
  }
  return placement;
}

}  // namespace tesser
