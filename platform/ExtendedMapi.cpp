/*
 * Finds typed values in a property list by their full tag.
 */
#include "platform/ExtendedMapi.h"

namespace tesser {
namespace {

template <class T>
const T* Find(std::span<const SPropValue> values, ULONG tag) {
  // The first entry with the tag decides, even if its value has another type. The pointer leads
  // into the caller's list and lasts no longer than it.
  for (const SPropValue& value : values)
    if (value.ulPropTag == tag) return std::get_if<T>(&value.Value);
  return nullptr;
}

}  // namespace

const std::int32_t* FindLong(std::span<const SPropValue> values, ULONG tag) {
  return PropType(tag) == PT_LONG ? Find<std::int32_t>(values, tag) : nullptr;
}

const std::string* FindString(std::span<const SPropValue> values, ULONG tag) {
  return PropType(tag) == PT_STRING8 ? Find<std::string>(values, tag) : nullptr;
}

const std::vector<std::uint8_t>* FindBinary(std::span<const SPropValue> values, ULONG tag) {
  return PropType(tag) == PT_BINARY ? Find<std::vector<std::uint8_t>>(values, tag) : nullptr;
}

}  // namespace tesser
