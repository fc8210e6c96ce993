#pragma once
// ICursorPosition from the screen's mouse cursor.
#include "crypto/GetRand.h"

namespace tesser {

class TQtCursorPosition final : public ICursorPosition {
 public:
  TCursorPoint Current() const override;
};

}  // namespace tesser
