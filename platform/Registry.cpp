/*
 * Offers registry-style access to hive text files through one cursor: a root key, the open key's
 * path and a read-only flag. No hive contents are kept between calls. A read loads the hive, looks
 * up the open key's path and copies the result out, while a write hands an edit callback to
 * UpdateHive. Nothing pins an open key, so it can vanish between two calls and is looked up again
 * each time.
 */
#include "platform/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/PathNames.h"
#include "platform/PrivateFolder.h"
#include "platform/RegistryHive.h"
#include "platform/StartFolders.h"

namespace tesser {
namespace {

constexpr std::string_view kClassesRoot = "Software\\Classes";

// A lone "\" gives an empty path with absolute set, which names the root key. Just one slash goes
// from each end: "\\A" leaves "\A", whose empty first name IsValidKeyPath then rejects.
std::string_view StripOneSlash(std::string_view key, bool& absolute) {
  absolute = key.starts_with('\\');
  if (absolute) key.remove_prefix(1);
  if (key.ends_with('\\')) key.remove_suffix(1);
  return key;
}

void CheckValueName(std::string_view name) {
  // A hive file is read line by line, so a line break in a name would split it, and quoting
  // escapes only the backslash and the quote. The cast keeps bytes from 0x80 up from comparing as
  // negative where char is signed.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    throw ERegistryException("Invalid registry value name: it holds a control byte");
}

RegDataType DataTypeOf(const RegValue* v) {
  if (!v) return RegDataType::rdUnknown;
  switch (v->type) {
    case kRegString:
      return RegDataType::rdString;
    case kRegDword:
      // The hex(type) form can store a dword with any number of bytes. Reporting other lengths as
      // rdUnknown keeps ReadInteger from indexing past the data; ReadBinaryData still returns
      // them.
      return v->data.size() == 4 ? RegDataType::rdInteger : RegDataType::rdUnknown;
    case kRegBinary:
      return RegDataType::rdBinary;
    default:
      return RegDataType::rdUnknown;
  }
}

[[noreturn]] void ReadError(std::string_view name) {
  throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

[[noreturn]] void WriteError(std::string_view name, const std::string& why) {
  throw ERegistryException("Failed to set data for '" + std::string(name) + "': " + why);
}

}  // namespace

std::string Registry::Folder() {
  if (const char* root = std::getenv("TESSERMAIL_REGISTRY"); root && *root) return root;
  if (std::string beside = RegistryBesideProgram(ProgramStartFolders()); !beside.empty()) return beside;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return JoinPath(config, "tessermail/registry");
  if (const char* home = std::getenv("HOME"); home && *home)
    return JoinPath(home, ".config/tessermail/registry");
  throw ERegistryException("No registry folder: TESSERMAIL_REGISTRY, XDG_CONFIG_HOME and HOME are all unset");
}

void Registry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}

const char* Registry::HiveRootName() const {
  return root_ == RootKey::HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string Registry::HiveFile() const {
  return JoinPath(Folder(), root_ == RootKey::HKEY_CURRENT_USER ? "HKCU.reg" : "HKLM.reg");
}

bool Registry::Resolve(std::string_view key, std::string& below_root) const {
  bool absolute = false;
  const std::string_view path = StripOneSlash(key, absolute);
  // With "Software\A" open, "B" gives "Software\A\B", "\B" gives "B" and "" gives the open key
  // itself.
  below_root = absolute || current_path_.empty() ? std::string(path)
               : path.empty()                    ? current_path_
                                                 : current_path_ + "\\" + std::string(path);
  // The whole path counts, so that a relative name cannot pass the depth bound.
  return IsValidKeyPath(below_root);
}

// current_path_ stays free of the classes prefix, which is added only here: under
// HKEY_CLASSES_ROOT ".txt" becomes "Software\Classes\.txt" in the machine hive.
std::string Registry::HivePath(std::string_view below_root) const {
  if (root_ != RootKey::HKEY_CLASSES_ROOT) return std::string(below_root);
  return below_root.empty() ? std::string(kClassesRoot)
                            : std::string(kClassesRoot) + "\\" + std::string(below_root);
}

RegistryHive Registry::LoadHive() const {
  const std::string file = HiveFile();
  try {
    const auto text = ReadSettingsFile(file);
    // No text parses as an empty hive, which holds just the root key.
    return RegistryHive::Parse(text ? *text : std::string(), HiveRootName(), file);
  } catch (const ERegistryException&) {
    // ERegistryException derives from ESettingsFileError, so this handler must stand before the
    // next one, which would wrap it again.
    throw;
  } catch (const ESettingsFileError& e) {
    throw ERegistryException(e.Message());
  }
}

// The edit gets a hive parsed from the text current at the time of the update and returns whether
// it changed anything; false yields nullopt instead of new text. It must repeat any check made
// earlier on a LoadHive copy, which may be out of date.
template <class Edit>
void Registry::UpdateHive(const Edit& edit) {
  const std::string file = HiveFile();
  try {
    // The hives hold the suite's settings and paths: the folder is the user's alone.
    const std::error_code ec = CreatePrivateFolders(Folder());
    if (ec) throw ERegistryException("Cannot write registry file " + file + ": " + ec.message());
    UpdateSettingsFile(file, [&](const std::string& current) -> std::optional<std::string> {
      RegistryHive hive = RegistryHive::Parse(current, HiveRootName(), file);
      if (!edit(hive)) return std::nullopt;
      return hive.Text();
    });
  } catch (const ERegistryException&) {
    throw;
  } catch (const ESettingsFileError& e) {
    throw ERegistryException(e.Message());
  }
}

bool Registry::OpenKey(std::string_view key, bool can_create) {
  std::string path;
  if (!Resolve(key, path)) return false;
  const std::string hive_path = HivePath(path);
  if (!LoadHive().Find(hive_path)) {
    if (!can_create) return false;
    UpdateHive([&](RegistryHive& hive) {
      // Another program may have created the key since LoadHive; then there is nothing to write.
      if (hive.Find(hive_path)) return false;
      hive.Create(hive_path);
      return true;
    });
  }
  // The cursor moves only once the key is known to exist, so a failed call leaves the earlier key
  // open with its read-only flag.
  current_path_ = path;
  read_only_ = false;
  return true;
}

bool Registry::OpenKeyReadOnly(std::string_view key) {
  if (!OpenKey(key, false)) return false;
  read_only_ = true;
  return true;
}

void Registry::CloseKey() {
  current_path_.clear();
  read_only_ = false;
}

bool Registry::KeyExists(std::string_view key) const {
  std::string path;
  return Resolve(key, path) && LoadHive().Find(HivePath(path)) != nullptr;
}

bool Registry::ValueExists(std::string_view name) const {
  const RegistryHive hive = LoadHive();
  const RegKey* key = hive.Find(HivePath(current_path_));
  return key && key->FindValue(name);
}

RegDataType Registry::GetDataType(std::string_view name) const {
  const RegistryHive hive = LoadHive();
  const RegKey* key = hive.Find(HivePath(current_path_));
  return DataTypeOf(key ? key->FindValue(name) : nullptr);
}

std::string Registry::ReadString(std::string_view name) const {
  const RegistryHive hive = LoadHive();
  const RegKey* key = hive.Find(HivePath(current_path_));
  const RegValue* v = key ? key->FindValue(name) : nullptr;
  // A missing string is an empty result, unlike a missing integer or binary value, which raises.
  if (!v) return {};
  if (DataTypeOf(v) != RegDataType::rdString) ReadError(name);
  return v->data;
}

std::int32_t Registry::ReadInteger(std::string_view name) const {
  const RegistryHive hive = LoadHive();
  const RegKey* key = hive.Find(HivePath(current_path_));
  const RegValue* v = key ? key->FindValue(name) : nullptr;
  // DataTypeOf gives rdUnknown for null, so this also catches a missing value and guarantees four
  // bytes for the loop.
  if (DataTypeOf(v) != RegDataType::rdInteger) ReadError(name);
  std::uint32_t n = 0;
  // The lowest byte is stored first: 01 02 00 00 is built from the last byte down to 0x00000201,
  // or 513.
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(v->data[static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(n);
}

std::vector<std::uint8_t> Registry::ReadBinaryData(std::string_view name) const {
  const RegistryHive hive = LoadHive();
  const RegKey* key = hive.Find(HivePath(current_path_));
  const RegValue* v = key ? key->FindValue(name) : nullptr;
  const RegDataType type = DataTypeOf(v);
  // Types this layer has no name for are read as bytes, as the class library does.
  if (!v || (type != RegDataType::rdBinary && type != RegDataType::rdUnknown)) ReadError(name);
  return {v->data.begin(), v->data.end()};
}

// The name and read-only checks come before the file is touched; then write sets the type and data
// of the existing or newly added value. An existing value keeps the spelling of its name.
template <class Write>
void Registry::WriteValue(std::string_view name, const Write& write) {
  CheckValueName(name);
  if (read_only_) WriteError(name, "the key is open read-only");
  const std::string hive_path = HivePath(current_path_);
  UpdateHive([&](RegistryHive& hive) {
    RegKey* key = hive.Find(hive_path);
    if (!key && current_path_.empty()) key = &hive.Create(hive_path);  // the root key always exists
    if (!key) WriteError(name, "the key " + current_path_ + " no longer exists");
    RegValue* v = key->FindValue(name);
    const bool added = v == nullptr;
    if (added) v = &key->values.emplace_back(RegValue{std::string(name), kRegString, {}});
    const RegValue before = *v;
    write(*v);
    // Storing what is already there reports no change. A new value counts as a change even if it
    // equals its placeholder, such as an empty string.
    return added || v->type != before.type || v->data != before.data;
  });
}

void Registry::WriteString(std::string_view name, std::string_view value) {
  WriteValue(name, [&](RegValue& v) {
    v.type = kRegString;
    v.data = value;
  });
}

void Registry::WriteInteger(std::string_view name, std::int32_t value) {
  WriteValue(name, [&](RegValue& v) {
    const auto n = static_cast<std::uint32_t>(value);
    v.type = kRegDword;
    v.data.clear();
    for (int i = 0; i < 4; ++i) v.data += static_cast<char>(n >> (8 * i));
  });
}

void Registry::WriteBinaryData(std::string_view name, std::span<const std::uint8_t> data) {
  WriteValue(name, [&](RegValue& v) {
    v.type = kRegBinary;
    v.data.assign(data.begin(), data.end());
  });
}

bool Registry::DeleteValue(std::string_view name) {
  if (read_only_) return false;
  const std::string hive_path = HivePath(current_path_);
  bool deleted = false;
  UpdateHive([&](RegistryHive& hive) {
    RegKey* key = hive.Find(hive_path);
    const RegValue* v = key ? key->FindValue(name) : nullptr;
    if (!v) return false;
    key->values.erase(key->values.begin() + (v - key->values.data()));
    deleted = true;
    return true;
  });
  return deleted;
}

bool Registry::DeleteKey(std::string_view key_name) {
  std::string path;
  if (!Resolve(key_name, path) || path.empty()) return false;
  const std::string hive_path = HivePath(path);
  if (!LoadHive().Find(hive_path)) return false;
  bool deleted = false;
  // The assignment's value serves both as the edit's answer and as the result. The open key may
  // lie in the deleted branch; current_path_ is not reset, so later lookups find nothing there.
  UpdateHive([&](RegistryHive& hive) { return deleted = hive.Delete(hive_path); });
  return deleted;
}

bool Registry::MoveKey(std::string_view source, std::string_view target) {
  if (read_only_) return false;
  std::string from;
  std::string to;
  if (!Resolve(source, from) || !Resolve(target, to) || from.empty() || to.empty()) return false;
  const std::string hive_from = HivePath(from);
  const std::string hive_to = HivePath(to);
  if (!LoadHive().Find(hive_from)) return false;
  bool moved = false;
  // Move checks the paths again on the freshly parsed hive. An open key in the moved branch keeps
  // its old path.
  UpdateHive([&](RegistryHive& hive) { return moved = hive.Move(hive_from, hive_to); });
  return moved;
}

std::string Registry::CanonicalText() const { return LoadHive().CanonicalText(); }

std::vector<std::string> Registry::GetKeyNames() const {
  return LoadHive().SubkeyNames(HivePath(current_path_));
}

std::vector<std::string> Registry::GetValueNames() const {
  const RegistryHive hive = LoadHive();
  std::vector<std::string> names;
  if (const RegKey* key = hive.Find(HivePath(current_path_)))
    for (const RegValue& v : key->values) names.push_back(v.name);
  return names;
}

}  // namespace tesser
