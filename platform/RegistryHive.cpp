#include "platform/RegistryHive.h"

#include <algorithm>
#include <cstdio>

#include "platform/AsciiText.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

constexpr char kHeader[] = "REGEDIT4";
constexpr std::size_t kHexBytesPerLine = 25;

bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

void AppendHex(std::string& out, std::string_view prefix, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += (i % kHexBytesPerLine == 0) ? ",\\\n  " : ",";
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

std::string ValueLine(const RegValue& v) {
  std::string line = v.name.empty() ? "@" : Quote(v.name);
  line += '=';
  if (v.type == kRegString && !HasControlByte(v.data)) {
    line += Quote(v.data);
  } else if (v.type == kRegString) {
    AppendHex(line, "hex(1):", v.data + std::string(1, '\0'));  // stored with its terminating NUL
  } else if (v.type == kRegDword && v.data.size() == 4) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", n);
    line += text;
  } else if (v.type == kRegBinary) {
    AppendHex(line, "hex:", v.data);
  } else {
    AppendHex(line, "hex(" + std::to_string(v.type) + "):", v.data);
  }
  return line;
}

// Reads the parts of one value line, advancing text past what it used.
class LineReader {
 public:
  LineReader(std::string_view text, const std::string& source, std::size_t line_no)
      : text_(text), source_(source), line_no_(line_no) {}

  [[noreturn]] void Fail(const std::string& why) const {
    throw ERegistryException("Cannot parse registry file " + source_ + ": line " + std::to_string(line_no_) +
                             ": " + why);
  }
  bool Take(std::string_view word) {
    if (!text_.starts_with(word)) return false;
    text_.remove_prefix(word.size());
    return true;
  }
  std::string QuotedText() {
    if (!Take("\"")) Fail("a quoted text is expected");
    std::string out;
    while (!text_.empty()) {
      char c = text_.front();
      text_.remove_prefix(1);
      if (c == '"') return out;
      if (c == '\\') {
        if (text_.empty()) break;
        c = text_.front();
        text_.remove_prefix(1);
        if (c != '\\' && c != '"') Fail("unknown escape in a quoted text");
      }
      out += c;
    }
    Fail("a quoted text is not closed");
  }
  std::string_view Rest() const { return text_; }

 private:
  std::string_view text_;
  const std::string& source_;
  std::size_t line_no_;
};

std::string ParseHexBytes(std::string_view text, const LineReader& reader) {
  std::string out;
  if (TrimBlanks(text).empty()) return out;
  while (true) {
    text = TrimBlanks(text);
    if (text.size() < 2 || HexDigitValue(text[0]) < 0 || HexDigitValue(text[1]) < 0)
      reader.Fail("bad hex byte");
    out += static_cast<char>(HexDigitValue(text[0]) << 4 | HexDigitValue(text[1]));
    text = TrimBlanks(text.substr(2));
    if (text.empty()) return out;
    if (text.front() != ',') reader.Fail("bad hex byte list");
    text.remove_prefix(1);
  }
}

RegValue ParseValueLine(std::string_view line, const std::string& source, std::size_t line_no) {
  LineReader r(line, source, line_no);
  RegValue v;
  if (!r.Take("@")) {
    v.name = r.QuotedText();
    if (v.name.empty()) r.Fail("an empty value name must be written @");
  }
  if (!r.Take("=")) r.Fail("\"=\" is expected after the value name");
  if (r.Rest().starts_with("\"")) {
    v.type = kRegString;
    v.data = r.QuotedText();
    if (!TrimBlanks(r.Rest()).empty()) r.Fail("text after a quoted value");
  } else if (r.Take("dword:")) {
    const std::string_view digits = TrimBlanks(r.Rest());
    if (digits.empty() || digits.size() > 8) r.Fail("bad dword");
    std::uint32_t n = 0;
    for (char c : digits) {
      if (HexDigitValue(c) < 0) r.Fail("bad dword");
      n = n << 4 | static_cast<std::uint32_t>(HexDigitValue(c));
    }
    v.type = kRegDword;
    for (int i = 0; i < 4; ++i) v.data += static_cast<char>(n >> (8 * i));
  } else if (r.Take("hex:")) {
    v.type = kRegBinary;
    v.data = ParseHexBytes(r.Rest(), r);
  } else if (r.Take("hex(")) {
    const std::string_view rest = r.Rest();
    const std::size_t close = rest.find("):");
    if (close == 0 || close == std::string_view::npos || close > 8) r.Fail("bad hex type");
    std::uint32_t type = 0;
    for (char c : rest.substr(0, close)) {
      if (HexDigitValue(c) < 0) r.Fail("bad hex type");
      type = type << 4 | static_cast<std::uint32_t>(HexDigitValue(c));
    }
    v.type = type;
    v.data = ParseHexBytes(rest.substr(close + 2), r);
    if (type == kRegString) {
      if (v.data.empty() || v.data.back() != '\0') r.Fail("a hex(1) string lacks its terminating NUL");
      v.data.pop_back();
    }
  } else {
    r.Fail("unknown value type");
  }
  return v;
}

bool IsHexValueLine(std::string_view line) {
  line = TrimBlanks(line);
  return !line.empty() && line.front() != '[' && line.front() != ';' &&
         line.find("=hex") != std::string_view::npos;
}

std::string_view StripSlashes(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

}  // namespace

bool IsValidKeyPath(std::string_view path) {
  if (path.empty()) return true;
  if (HasControlByte(path)) return false;
  // A path stores every key above it with its full path too: the bounds keep what one key line of a
  // hive file costs within reason.
  std::size_t depth = 0;
  for (std::size_t from = 0;; ++depth) {
    const std::size_t slash = std::min(path.find('\\', from), path.size());
    const std::size_t length = slash - from;
    if (length == 0 || length > kMaxKeyNameLength || depth == kMaxKeyDepth) return false;
    if (slash == path.size()) return true;
    from = slash + 1;
  }
}

const RegValue* RegKey::FindValue(std::string_view name) const {
  for (const RegValue& v : values)
    if (SameTextAscii(v.name, name)) return &v;
  return nullptr;
}

RegValue* RegKey::FindValue(std::string_view name) {
  return const_cast<RegValue*>(static_cast<const RegKey*>(this)->FindValue(name));
}

RegistryHive::RegistryHive(std::string root_name) : root_name_(std::move(root_name)) {
  keys_.push_back(RegKey{});
  Reindex();
}

void RegistryHive::Reindex() {
  index_.clear();
  for (std::size_t i = 0; i < keys_.size(); ++i) index_.emplace(LowerAscii(keys_[i].path), i);
}

RegistryHive RegistryHive::Parse(std::string_view text, std::string root_name, const std::string& source) {
  RegistryHive hive(std::move(root_name));
  RegKey* current = nullptr;
  std::unordered_map<std::string, std::size_t> current_values;  // lower-case name -> position
  bool header_seen = false;
  std::size_t line_no = 0;
  auto fail = [&](const std::string& why) -> void {
    throw ERegistryException("Cannot parse registry file " + source + ": line " + std::to_string(line_no) +
                             ": " + why);
  };
  if (text.find('\0') != std::string_view::npos) {
    line_no = 1;
    fail("the file holds a NUL byte");
  }
  while (!text.empty()) {
    std::size_t brk = text.find('\n');
    std::string line(text.substr(0, brk));
    text.remove_prefix(brk == std::string_view::npos ? text.size() : brk + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A hex list goes on over lines that end in "\".
    const std::size_t first_line = line_no;
    while (!line.empty() && line.back() == '\\' && IsHexValueLine(line) && !text.empty()) {
      line.pop_back();
      brk = text.find('\n');
      std::string_view next = text.substr(0, brk);
      text.remove_prefix(brk == std::string_view::npos ? text.size() : brk + 1);
      ++line_no;
      if (!next.empty() && next.back() == '\r') next.remove_suffix(1);
      line += TrimBlanks(next);
    }
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    if (!header_seen) {
      if (trimmed != kHeader) fail("the file does not start with REGEDIT4");
      header_seen = true;
      continue;
    }
    if (trimmed.front() == '[') {
      const std::size_t close = trimmed.rfind(']');
      if (close == std::string_view::npos || close != trimmed.size() - 1)
        fail("a key line must end in \"]\"");
      const std::string_view full = trimmed.substr(1, close - 1);
      const std::string_view root = hive.root_name_;
      if (full.size() < root.size() || !SameTextAscii(full.substr(0, root.size()), root) ||
          (full.size() > root.size() && full[root.size()] != '\\'))
        fail("the key is not below " + hive.root_name_);
      const std::string_view path = full.substr(std::min(full.size(), root.size() + 1));
      if (!IsValidKeyPath(path) || (full.size() > root.size() && path.empty())) fail("bad key name");
      current = &hive.Create(path);
      current_values.clear();
      for (std::size_t i = 0; i < current->values.size(); ++i)
        current_values.emplace(LowerAscii(current->values[i].name), i);
      continue;
    }
    if (!current) fail("a value before the first key");
    RegValue value = ParseValueLine(trimmed, source, first_line);
    const auto [it, added] = current_values.emplace(LowerAscii(value.name), current->values.size());
    if (added) {
      current->values.push_back(std::move(value));
    } else {
      current->values[it->second] = std::move(value);  // as an import would: the later line wins
    }
  }
  return hive;
}

std::string RegistryHive::Text() const {
  std::string out = std::string(kHeader) + "\n";
  for (const RegKey& key : keys_) {
    if (key.path.empty() && key.values.empty()) continue;
    out += "\n[" + root_name_ + (key.path.empty() ? "" : "\\") + key.path + "]\n";
    for (const RegValue& v : key.values) out += ValueLine(v) + "\n";
  }
  return out;
}

const RegKey* RegistryHive::Find(std::string_view path) const {
  const auto it = index_.find(LowerAscii(StripSlashes(path)));
  return it == index_.end() ? nullptr : &keys_[it->second];
}

RegKey* RegistryHive::Find(std::string_view path) {
  return const_cast<RegKey*>(static_cast<const RegistryHive*>(this)->Find(path));
}

RegKey& RegistryHive::Create(std::string_view path) {
  path = StripSlashes(path);
  if (RegKey* key = Find(path)) return *key;
  // Parents first, from the top down.
  for (std::size_t slash = path.find('\\'); slash != std::string_view::npos;
       slash = path.find('\\', slash + 1)) {
    const std::string_view parent = path.substr(0, slash);
    if (Find(parent)) continue;
    keys_.push_back(RegKey{std::string(parent), {}});
    index_.emplace(LowerAscii(parent), keys_.size() - 1);
  }
  keys_.push_back(RegKey{std::string(path), {}});
  index_.emplace(LowerAscii(path), keys_.size() - 1);
  return keys_.back();
}

namespace {
bool IsBelow(std::string_view path, std::string_view parent) {
  return path.size() > parent.size() && path[parent.size()] == '\\' &&
         SameTextAscii(path.substr(0, parent.size()), parent);
}
}  // namespace

bool RegistryHive::Delete(std::string_view path) {
  path = StripSlashes(path);
  if (path.empty() || !Find(path)) return false;
  std::erase_if(keys_,
                [&](const RegKey& key) { return SameTextAscii(key.path, path) || IsBelow(key.path, path); });
  Reindex();
  return true;
}

std::vector<std::string> RegistryHive::SubkeyNames(std::string_view path) const {
  path = StripSlashes(path);
  std::vector<std::string> names;
  for (const RegKey& key : keys_) {
    std::string_view name;
    if (path.empty()) {
      name = key.path;
    } else if (IsBelow(key.path, path)) {
      name = std::string_view(key.path).substr(path.size() + 1);
    } else {
      continue;
    }
    if (name.empty() || name.find('\\') != std::string_view::npos) continue;
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return LessTextAscii(a, b); });
  return names;
}

}  // namespace tesser
