#pragma once
// Switches the calling thread to C.UTF-8 while it lives: libarchive converts entry names through the
// thread's locale, and archive names are UTF-8 whatever the program's locale. Without C.UTF-8 on the
// system nothing changes.
#include <locale.h>

namespace tesser {

class TUtf8Locale {
 public:
  TUtf8Locale() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (utf8_) previous_ = ::uselocale(utf8_);
  }
  ~TUtf8Locale() {
    if (!utf8_) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }
  TUtf8Locale(const TUtf8Locale&) = delete;
  TUtf8Locale& operator=(const TUtf8Locale&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

}  // namespace tesser
