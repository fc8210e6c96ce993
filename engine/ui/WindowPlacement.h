#pragma once
// Placing the suite's dialogs on the screen.
class QWidget;

namespace tesser {

// Centres the window on the screen it is on (the primary screen before it has one).
void CentreOnScreen(QWidget& window);

}  // namespace tesser
