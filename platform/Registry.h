#pragma once
// The registry, after the class library's TRegistry. HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are the
// REGEDIT4 files HKCU.reg and HKLM.reg in Registry::Folder(); HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE
// "Software\Classes". Every call reads the hive afresh; every write re-reads it under an exclusive lock
// and replaces it atomically (see SettingsFile.h), so programs writing the same hive lose nothing.
//
// Key paths: a leading "\" starts at the root key, otherwise a path is relative to the open key; a
// trailing "\" is ignored. Key and value names ignore ASCII case.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SettingsFile.h"

namespace tesser {

// Wrong-type reads, reads of missing integers or binary data, writes to a key opened read-only or
// deleted meanwhile, bad names, and hive files that cannot be read, parsed or written.
TM_DECLARE_EXCEPTION(ERegistryException, ESettingsFileError);

enum class RootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT };

enum class RegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class RegistryHive;

class Registry {
 public:
  explicit Registry(RootKey root = RootKey::HKEY_CURRENT_USER) : root_(root) {}

  // The folder of the hive files: TESSERMAIL_REGISTRY, else the folder "registry" beside the program as
  // it was started (an installation's program folder holds its registry; see StartFolders.h), else
  // $XDG_CONFIG_HOME/tessermail/registry (~/.config when XDG_CONFIG_HOME is unset).
  static std::string Folder();

  RootKey GetRootKey() const { return root_; }
  // Changing the root key closes the open key.
  void SetRootKey(RootKey root);

  // Opens the key, creating it and its parents when can_create is set. False when it does not exist or
  // the name is not a valid key path; raises when the hive cannot be read or written.
  bool OpenKey(std::string_view key, bool can_create);
  bool OpenKeyReadOnly(std::string_view key);
  // Back to the root key.
  void CloseKey();
  // The open key's path below the root key, without a leading "\"; empty when none is open.
  const std::string& CurrentPath() const { return current_path_; }

  bool KeyExists(std::string_view key) const;
  bool ValueExists(std::string_view name) const;
  // rdUnknown for a missing value and for types other than string, dword and binary.
  RegDataType GetDataType(std::string_view name) const;

  // "" for a missing value.
  std::string ReadString(std::string_view name) const;
  std::int32_t ReadInteger(std::string_view name) const;
  std::vector<std::uint8_t> ReadBinaryData(std::string_view name) const;

  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::int32_t value);
  void WriteBinaryData(std::string_view name, std::span<const std::uint8_t> data);

  bool DeleteValue(std::string_view name);
  // Deletes the key with every key below it.
  bool DeleteKey(std::string_view key);

  // Gives the source key, its values of every type and all keys below it the name target, then deletes
  // the source, in one write of the hive. False, and nothing changes, when the target exists, the source
  // is missing, either name is not a valid key path, or a moved path would break the key bounds.
  bool MoveKey(std::string_view source, std::string_view target);

  // The hive of the root key (HKEY_CLASSES_ROOT gives HKEY_LOCAL_MACHINE's) in REGEDIT4 form with keys
  // and values sorted ignoring case: the same text for the same contents, for tests and tools.
  std::string CanonicalText() const;

  // Names of the open key's subkeys, sorted ignoring case.
  std::vector<std::string> GetKeyNames() const;
  // Names of the open key's values in stored order; "" is the default value.
  std::vector<std::string> GetValueNames() const;

 private:
  std::string HiveFile() const;
  const char* HiveRootName() const;
  // The path below the root key that key names, or false when it is not a valid key path.
  bool Resolve(std::string_view key, std::string& below_root) const;
  std::string HivePath(std::string_view below_root) const;
  RegistryHive LoadHive() const;
  template <class Edit>
  void UpdateHive(const Edit& edit);
  template <class Write>
  void WriteValue(std::string_view name, const Write& write);

  RootKey root_;
  bool read_only_ = false;
  std::string current_path_;
};

}  // namespace tesser
