/*
 * Reads, names, compares and prints automation values. A type number is a base type plus an
 * optional VT_BYREF bit, and the functions here split the two before choosing a case. Integer and
 * Text each give nothing for types they do not cover, and Display relies on that to pick its form.
 */
#include "platform/Variant.h"

namespace tesser {

std::string VarTypeName(VARTYPE type) {
  std::string name;
  // The reference bit is masked off for the choice and comes back as " *": 0x4003 gives "Integer
  // *", and an unlisted 0x4005 gives "type 5 *".
  switch (type & ~VT_BYREF) {
    case VT_EMPTY: name = "Empty"; break;
    case VT_UI1: name = "Byte"; break;
    case VT_I2: name = "Smallint"; break;
    case VT_I4: name = "Integer"; break;
    case VT_BOOL: name = "WordBool"; break;
    case VT_BSTR: name = "BSTR"; break;
    default: name = "type " + std::to_string(type & ~VT_BYREF);
  }
  return (type & VT_BYREF) ? name + " *" : name;
}

bool IsKnownVarType(VARTYPE type) {
  switch (type & ~VT_BYREF) {
    // Empty has no storage to point to, so it is known only by value.
    case VT_EMPTY: return (type & VT_BYREF) == 0;
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_BSTR: return true;
    default: return false;
  }
}

std::optional<std::int32_t> Variant::Integer() const {
  if (!IsByRef()) {
    switch (type_) {
      case VT_UI1:
      case VT_I2:
      case VT_I4:
      // True comes out as -1, not 1.
      case VT_BOOL: return integer_;
      default: return std::nullopt;
    }
  }
  if (ref_ == nullptr) return std::nullopt;
  switch (BaseType()) {
    case VT_UI1: return *static_cast<const std::uint8_t*>(ref_);
    case VT_I2: return *static_cast<const std::int16_t*>(ref_);
    case VT_I4: return *static_cast<const std::int32_t*>(ref_);
    case VT_BOOL: return *static_cast<const VARIANT_BOOL*>(ref_);
    default: return std::nullopt;
  }
}

const std::string* Variant::Text() const {
  if (type_ == VT_BSTR) return &text_;
  if (type_ == (VT_BSTR | VT_BYREF)) return static_cast<const std::string*>(ref_);
  return nullptr;
}

std::string QuotedText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// A reference with a null pointer yields neither text nor number, so it too shows as "Empty".
std::string Variant::Display() const {
  if (const std::string* text = Text()) return QuotedText(*text);
  const std::optional<std::int32_t> value = Integer();
  if (!value) return "Empty";
  if (BaseType() == VT_BOOL) return *value != 0 ? "True" : "False";
  return std::to_string(*value);
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.type_ != b.type_) return false;
  // References are equal when they point to the same storage; equal values at two addresses do not
  // count.
  if (a.IsByRef()) return a.ref_ == b.ref_;
  return a.integer_ == b.integer_ && a.text_ == b.text_;
}

}  // namespace tesser
