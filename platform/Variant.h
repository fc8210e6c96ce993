#pragma once
// The value an automation call carries: empty, a byte, a 16- or 32-bit integer, the 16-bit Boolean or a
// string, each also by reference (a pointer to the caller's storage, which a callee may write through).
// Type numbers are the platform's, so a type read in a trace means what it meant there. Strings are
// bytes (UTF-8 by convention).
#include <cstdint>
#include <optional>
#include <string>

namespace tesser {

using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_BYREF = 0x4000;

// The 16-bit Boolean of automation: True is -1, False 0, and any other value reads True.
enum VARIANT_BOOL : std::int16_t { VARIANT_FALSE = 0, VARIANT_TRUE = -1 };

constexpr VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
constexpr bool FromVariantBool(VARIANT_BOOL value) { return value != VARIANT_FALSE; }

// "Byte", "Smallint", "Integer", "WordBool", "BSTR"; a reference gets " *"; an unknown type its number.
std::string VarTypeName(VARTYPE type);
// Whether the type (without VT_BYREF) is one that a Variant holds.
bool IsKnownVarType(VARTYPE type);

class Variant {
 public:
  Variant() = default;  // empty
  explicit Variant(std::uint8_t value) : type_(VT_UI1), integer_(value) {}
  explicit Variant(std::int16_t value) : type_(VT_I2), integer_(value) {}
  explicit Variant(std::int32_t value) : type_(VT_I4), integer_(value) {}
  explicit Variant(VARIANT_BOOL value) : type_(VT_BOOL), integer_(value) {}
  explicit Variant(std::string value) : type_(VT_BSTR), text_(std::move(value)) {}
  explicit Variant(const char* value) : Variant(std::string(value)) {}

  // By reference: the pointer is the caller's and must outlive the Variant's use.
  static Variant Ref(std::uint8_t* value) { return Variant(VT_UI1 | VT_BYREF, value); }
  static Variant Ref(std::int16_t* value) { return Variant(VT_I2 | VT_BYREF, value); }
  static Variant Ref(std::int32_t* value) { return Variant(VT_I4 | VT_BYREF, value); }
  static Variant Ref(VARIANT_BOOL* value) { return Variant(VT_BOOL | VT_BYREF, value); }
  static Variant Ref(std::string* value) { return Variant(VT_BSTR | VT_BYREF, value); }

  VARTYPE Type() const { return type_; }
  VARTYPE BaseType() const { return static_cast<VARTYPE>(type_ & ~VT_BYREF); }
  bool IsByRef() const { return (type_ & VT_BYREF) != 0; }
  bool IsEmpty() const { return type_ == VT_EMPTY; }

  // The value of an integer or Boolean (read through a reference); nullopt for a string or empty.
  std::optional<std::int32_t> Integer() const;
  // The text of a string (read through a reference); nullptr for anything else.
  const std::string* Text() const;
  // The caller's storage of a reference, as its type; nullptr when the Variant is not that reference.
  std::string* TextRef() const { return type_ == (VT_BSTR | VT_BYREF) ? static_cast<std::string*>(ref_) : nullptr; }

  // "True"/"False", the number, or the string in double quotes with \" \\ \r \n escaped; "Empty".
  std::string Display() const;

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  Variant(VARTYPE type, void* ref) : type_(type), ref_(ref) {}

  VARTYPE type_ = VT_EMPTY;
  std::int32_t integer_ = 0;
  std::string text_;
  void* ref_ = nullptr;
};

// A string in double quotes with \" \\ \r \n escaped, as scripts write it.
std::string QuotedText(const std::string& text);

}  // namespace tesser
