#pragma once
// RFC 2047 encoded words in header values.
#include <string>
#include <string_view>

namespace tesser {

// Decodes every "=?charset?B|Q?text?=" word of a header value (charsets are ignored: the bytes are
// kept). Blanks after a decoded word are dropped, and once a word has been decoded every "_" becomes a
// blank. A word that cannot be read stays as written; decoded CR, LF and NUL become blanks, so no
// header line can be smuggled in. The result is cut to 255 characters.
std::string DecodeHeaderWords(std::string_view value);

// Decodes the encoded words of a parameter value (an attachment name) as RFC 2047 reads them: "_" is a
// blank only inside a Q word, and only the blanks between two encoded words are dropped. Words that
// cannot be read stay as written; decoded CR, LF and NUL become blanks. Not cut.
std::string DecodeParamWords(std::string_view value);

}  // namespace tesser
