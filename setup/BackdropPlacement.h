#pragma once
// Where the backdrop behind the wizard goes. On a desktop with a task bar it fills the screen's client
// area below or beside the bar; without one it is simply maximized. Linux desktops offer no task bar
// window to ask, so the programs pass none; the rule stays for the screens that report one.
#include <optional>

namespace tesser {

struct TScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const TScreenRect&) const = default;
};

struct TScreenMetrics {
  int full_screen_width = 0;   // the client width of a full-screen window
  int full_screen_height = 0;  // the client height of a full-screen window
  int caption_height = 0;
};

struct TBackdropPlacement {
  bool maximized = false;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TBackdropPlacement&) const = default;
};

// Without a task bar: maximized. With one: full-screen width + 1 by full-screen height + caption + 1 at
// (0, 0); a bar whose rectangle starts at (-2, -2) lies along the top (its bottom less than its right:
// the backdrop starts below it) or the left edge (the backdrop starts right of it).
TBackdropPlacement PlaceBackdrop(const std::optional<TScreenRect>& task_bar, const TScreenMetrics& screen);

}  // namespace tesser
