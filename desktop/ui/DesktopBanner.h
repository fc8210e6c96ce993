#pragma once
// The banner across the top of the desktop program's small windows, drawn in code: the suite's name on a
// dark band with a padlock. Nothing here fails.
#include <QLabel>

namespace tesser {

inline constexpr int kBannerHeight = 48;

// A label showing the banner at the given width, parented to parent.
QLabel* MakeDesktopBanner(QWidget* parent, int width);

}  // namespace tesser
