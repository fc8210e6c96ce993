#pragma once
// One registry hive (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE) as a REGEDIT4 text file:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\TesserMail\Current Version]
//   "exePath"="/opt/tessermail/"
//   @="the key's default value"
//   "Port"=dword:00000019
//   "Seed"=hex:01,02,ff
//
// Key paths below the hive are given without leading or trailing "\"; "" is the hive's own key. Key and
// value names ignore ASCII case and keep the spelling they were created with. The keys are held as a tree
// of names, so a deep key costs its own name and not every parent's path again: memory stays within a
// small multiple of the file's size.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tesser {

// Registry value types by their numbers in REGEDIT4 "hex(n):" form.
enum : std::uint32_t { kRegString = 1, kRegBinary = 3, kRegDword = 4 };

struct RegValue {
  std::string name;  // "" is the key's default value, written "@"
  std::uint32_t type = kRegString;
  std::string data;  // the text of a string, 4 little-endian bytes of a dword, raw bytes otherwise
};

struct RegKey {
  std::string name;  // this key's own name; "" for the hive's key
  std::vector<RegValue> values;

  const RegValue* FindValue(std::string_view name) const;
  RegValue* FindValue(std::string_view name);

 private:
  friend class RegistryHive;
  std::size_t parent_ = 0;
  std::vector<std::size_t> children_;  // positions in the hive's key list, in creation order
  bool removed_ = false;
};

class RegistryHive {
 public:
  // root_name is "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"; every key of the text must lie below it.
  // Raises ERegistryException naming source for anything that is not a well-formed REGEDIT4 hive.
  static RegistryHive Parse(std::string_view text, std::string root_name, const std::string& source);
  // The hive in REGEDIT4 form, keys in creation order. A key without values that has subkeys is left to
  // its subkeys' lines, which bring it back on reading, so the text never outgrows what made the hive.
  std::string Text() const;

  const RegKey* Find(std::string_view path) const;
  RegKey* Find(std::string_view path);
  // The key, created with any missing parents.
  RegKey& Create(std::string_view path);
  // Removes the key and all keys below it; false when it does not exist. The hive's own key stays.
  bool Delete(std::string_view path);
  // Names of the keys directly below path, sorted ignoring case.
  std::vector<std::string> SubkeyNames(std::string_view path) const;
  // Gives the source key with its values and every key below it the path target. False, and nothing
  // changes, when the source is missing or the hive's key, the target exists or lies below the source,
  // or a moved path would not be a valid key path.
  bool Move(std::string_view source, std::string_view target);
  // The hive in REGEDIT4 form with keys and values sorted ignoring case, so two hives that hold the same
  // keys and values give the same text whatever order they were written in.
  std::string CanonicalText() const;

 private:
  explicit RegistryHive(std::string root_name);
  static std::string IndexName(std::size_t parent, std::string_view name);
  std::size_t FindIndex(std::string_view path) const;  // keys_.size() when missing
  std::size_t Child(std::size_t parent, std::string_view name) const;
  std::string FullPath(std::size_t key) const;
  bool Written(std::size_t key) const;
  std::vector<std::size_t> SortedChildren(std::size_t key) const;

  std::string root_name_;
  std::vector<RegKey> keys_;                            // keys_[0] is the hive's own key
  std::unordered_map<std::string, std::size_t> index_;  // parent position + lower-case name -> position
};

// A key name holds at most this many bytes, and a path at most this many names.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 512;

// True when the name can be a key path: names not empty, within the bounds above and free of control
// bytes.
bool IsValidKeyPath(std::string_view path);

}  // namespace tesser
