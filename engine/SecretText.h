#pragma once
// A text holding a secret (a password form, a pass phrase, a private key's text), wiped when it goes.
#include <string>

#include "platform/SecureWipe.h"

namespace tesser {

struct SecretText {
  std::string text;
  ~SecretText() { WipeString(text); }
};

}  // namespace tesser
