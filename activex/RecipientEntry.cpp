#include "activex/RecipientEntry.h"

namespace tesser {

std::string RecipientNamePart(std::string_view entry) {
  const std::size_t colon = entry.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(entry.substr(0, colon));
}

std::string RecipientAddressPart(std::string_view entry) {
  const std::size_t colon = entry.find(':');
  return std::string(colon == std::string_view::npos ? entry : entry.substr(colon + 1));
}

}  // namespace tesser
