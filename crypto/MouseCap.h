#pragma once
// The form that collects mouse moves for a random source when no random generator is at hand. The user
// interface implements it; the cryptosystem only hooks its source to the form's control and runs it.
#include <functional>
#include <memory>

#include "crypto/TrueRand.h"

namespace tesser {

class IMouseCaptureForm {
 public:
  virtual ~IMouseCaptureForm() = default;
  // The control whose mouse moves feed the random source; it lives as long as the form.
  virtual IMouseMoveControl& Control() = 0;
  // Shows the form modally until the person has made `moves` moves over the control, cancels, or Close
  // is called.
  virtual void Execute(int moves) = 0;
  // Ends a running Execute; does nothing when the form is not showing.
  virtual void Close() = 0;
};

// Makes a form for one capture; the caller frees it afterwards.
using TMouseCaptureFactory = std::function<std::unique_ptr<IMouseCaptureForm>()>;

}  // namespace tesser
