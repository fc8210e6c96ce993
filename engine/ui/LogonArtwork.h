#pragma once
// The two pictures of the logon dialogs, drawn in code: a padlock and a key.
#include <QPixmap>

namespace tesser {

QPixmap PadlockPicture(int size);
QPixmap KeyPicture(int size);

}  // namespace tesser
