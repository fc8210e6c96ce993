#pragma once
// Fixed-width text fields: strings are bytes, and a cut to a width never splits a UTF-8 sequence.
#include <cstddef>
#include <string>
#include <string_view>

namespace tesser {

// The first bytes of text, at most width of them, ending before a UTF-8 continuation byte.
std::string CutToWidth(std::string_view text, std::size_t width);

}  // namespace tesser
