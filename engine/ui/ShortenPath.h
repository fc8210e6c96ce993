#pragma once
// Shortening of a path for a status line that has room for a few dozen characters: the second part
// becomes a filler, then the parts after the filler go one by one, so the start and the last folders stay.
#include <cstddef>
#include <string>
#include <string_view>

namespace tesser {

inline constexpr std::size_t kShortPathLimit = 35;
inline constexpr std::string_view kShortPathFiller = "...";

// A text of at most `limit` characters, or of two parts or fewer, comes back unchanged.
std::string ShortenPath(std::string_view text, char separator, std::string_view filler = kShortPathFiller,
                        std::size_t limit = kShortPathLimit);

}  // namespace tesser
