/*
 * Turns REGEDIT4 text into a tree of keys and back. The keys sit in one sequence and refer to each
 * other by position, with the root at 0; index_ maps a parent's position and a lower-case name to
 * the child's position, and keys_.size() stands for not found. Parse builds the tree through
 * Create, and Text or CanonicalText writes it out. Positions must stay fixed, so Delete marks keys
 * as removed instead of erasing them. ParseValueLine must accept whatever ValueLine writes.
 */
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

// Only the backslash and the quote are escaped, as QuotedText undoes just these two: C:\a is
// written as "C:\\a".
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
    // Byte 26 starts a second line: a comma, a backslash and an indent of two blanks, which Parse
    // joins and trims again.
    if (i > 0) out += (i % kHexBytesPerLine == 0) ? ",\\\n  " : ",";
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

std::string ValueLine(const RegValue& v) {
  std::string line = v.name.empty() ? "@" : Quote(v.name);
  line += '=';
  // Quoted text has no escape for control bytes, and Parse would end the line at a line feed, so
  // such strings are written as hex.
  if (v.type == kRegString && !HasControlByte(v.data)) {
    line += Quote(v.data);
  } else if (v.type == kRegString) {
    // For "ab" and a line feed this gives hex(1):61,62,0a,00.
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
    // The type in hexadecimal, as REGEDIT4 writes and the reader takes it.
    char type[24];
    // A dword whose data is not four bytes long also ends here, so its bytes outlast a round trip
    // through the file.
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(v.type));
    AppendHex(line, type, v.data);
  }
  return line;
}

// Reads the parts of one value line, advancing text past what it used.
class LineReader {
 public:
  // The reader keeps a view of the text and a reference to source, so both must outlive it.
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

// Blank text is an empty value. Otherwise two-digit bytes alternate with commas, blanks around
// them ignored, and the loop asks for a byte after each comma, so "61," fails, as does a single
// digit.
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

// Tries the value forms in turn. Data is kept as raw bytes: strings without their terminating NUL,
// dwords as four bytes with the lowest first. line_no serves the error texts only.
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
    // Eight hexadecimal digits fill 32 bits, so the shifts below cannot lose any. Fewer are
    // allowed: dword:1f gives the bytes 1f 00 00 00.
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
      // In memory a string has no terminating NUL; ValueLine puts it back when it writes hex(1).
      v.data.pop_back();
    }
  } else {
    r.Fail("unknown value type");
  }
  return v;
}

// Tells whether a closing backslash means that the value goes on in the next line. Key lines and
// comments are excluded, and a well-formed quoted value ends in a quote, so it is not joined even
// when its text holds =hex.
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

// Takes a path below the root key, without slashes at either end: an empty name anywhere, as in
// "A\\B" or "A\", makes it invalid. The empty path is the root key itself.
bool IsValidKeyPath(std::string_view path) {
  if (path.empty()) return true;
  if (HasControlByte(path)) return false;
  // The bounds of the original platform; they also keep one key line of a hive file within reason.
  std::size_t depth = 0;
  for (std::size_t from = 0;; ++depth) {
    const std::size_t slash = std::min(path.find('\\', from), path.size());
    const std::size_t length = slash - from;
    // depth counts the names already accepted, so exactly kMaxKeyDepth names pass and one more
    // fails. Lengths are in bytes.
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
}

std::string RegistryHive::IndexName(std::size_t parent, std::string_view name) {
  // Child "Mail" of key 12 is indexed as "12\mail". Names hold no backslash and the number ends at
  // the first one, so two parents cannot share an entry.
  return std::to_string(parent) + '\\' + LowerAscii(name);
}

std::size_t RegistryHive::Child(std::size_t parent, std::string_view name) const {
  const auto it = index_.find(IndexName(parent, name));
  return it == index_.end() ? keys_.size() : it->second;
}

std::size_t RegistryHive::FindIndex(std::string_view path) const {
  path = StripSlashes(path);
  std::size_t key = 0;
  // A missing name makes key equal to keys_.size(), which ends the loop and is the answer. An
  // empty path gives 0, and doubled slashes are skipped.
  while (!path.empty() && key < keys_.size()) {
    const std::size_t slash = std::min(path.find('\\'), path.size());
    if (slash > 0) key = Child(key, path.substr(0, slash));
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  return key;
}

std::string RegistryHive::FullPath(std::size_t key) const {
  std::vector<std::size_t> chain;
  for (; key != 0; key = keys_[key].parent_) chain.push_back(key);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += keys_[*it].name;
  }
  return path;
}

// The header must be the first line that is neither blank nor a comment; text without such a line
// gives a hive with just the root key. Comments are dropped, so they do not come back when the
// hive is written.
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
    // The joined line is tested anew each time round, so a list may run over many lines. At the
    // end of the text the backslash stays and ParseValueLine rejects it.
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
      // For the root key alone the start must be held to the length, as substr throws beyond it;
      // [HKEY_CURRENT_USER] gives an empty path.
      const std::string_view path = full.substr(std::min(full.size(), root.size() + 1));
      if (!IsValidKeyPath(path) || (full.size() > root.size() && path.empty())) fail("bad key name");
      current = &hive.Create(path);
      current_values.clear();
      // A key may appear twice in the file; Create then returns the earlier one, so the positions
      // of its values are loaded again.
      for (std::size_t i = 0; i < current->values.size(); ++i)
        current_values.emplace(LowerAscii(current->values[i].name), i);
      continue;
    }
    if (!current) fail("a value before the first key");
    RegValue value = ParseValueLine(trimmed, source, first_line);
    // For a new name the size before the push is its position; for a known one emplace changes
    // nothing and the iterator gives the earlier position.
    const auto [it, added] = current_values.emplace(LowerAscii(value.name), current->values.size());
    if (added) {
      current->values.push_back(std::move(value));
    } else {
      current->values[it->second] = std::move(value);  // as an import would: the later line wins
    }
  }
  return hive;
}

// A key without values is left out when its children's paths imply it: Create restores the parents
// on reading. An empty key without children needs its own line or it would be lost. The root
// always exists, so it is written only for its values.
bool RegistryHive::Written(std::size_t i) const {
  const RegKey& key = keys_[i];
  return !key.removed_ && !(key.values.empty() && (i == 0 || !key.children_.empty()));
}

std::string RegistryHive::Text() const {
  std::string out = std::string(kHeader) + "\n";
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const RegKey& key = keys_[i];
    if (!Written(i)) continue;
    out += "\n[" + root_name_ + (i == 0 ? "" : "\\") + FullPath(i) + "]\n";
    for (const RegValue& v : key.values) out += ValueLine(v) + "\n";
  }
  return out;
}

const RegKey* RegistryHive::Find(std::string_view path) const {
  const std::size_t key = FindIndex(path);
  return key < keys_.size() ? &keys_[key] : nullptr;
}

RegKey* RegistryHive::Find(std::string_view path) {
  return const_cast<RegKey*>(static_cast<const RegistryHive*>(this)->Find(path));
}

RegKey& RegistryHive::Create(std::string_view path) {
  path = StripSlashes(path);
  std::size_t key = 0;
  // Parents first, from the top down.
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('\\'), path.size());
    const std::string_view name = path.substr(0, slash);
    path.remove_prefix(std::min(slash + 1, path.size()));
    if (name.empty()) continue;
    std::size_t child = Child(key, name);
    if (child == keys_.size()) {
      RegKey added;
      added.name = std::string(name);
      added.parent_ = key;
      keys_.push_back(std::move(added));
      // child still equals the size before the push, which is the new key's position.
      index_.emplace(IndexName(key, name), child);
      keys_[key].children_.push_back(child);
    }
    key = child;
  }
  return keys_[key];
}

bool RegistryHive::Delete(std::string_view path) {
  const std::size_t top = FindIndex(path);
  if (top == 0 || top >= keys_.size()) return false;
  // Only the top key has a parent that lives on; the lists below it are cleared in the loop.
  std::erase(keys_[keys_[top].parent_].children_, top);
  // Without recursion: a hive may be deep.
  std::vector<std::size_t> pending{top};
  while (!pending.empty()) {
    const std::size_t key = pending.back();
    pending.pop_back();
    RegKey& gone = keys_[key];
    // The index entry must go before a key of this name can be created again. It is found by
    // parent and name, so these stay in the removed key.
    index_.erase(IndexName(gone.parent_, gone.name));
    gone.removed_ = true;
    gone.values.clear();
    pending.insert(pending.end(), gone.children_.begin(), gone.children_.end());
    gone.children_.clear();
  }
  return true;
}

std::vector<std::size_t> RegistryHive::SortedChildren(std::size_t key) const {
  std::vector<std::size_t> children = keys_[key].children_;
  std::stable_sort(children.begin(), children.end(),
                   [&](std::size_t a, std::size_t b) { return LessTextAscii(keys_[a].name, keys_[b].name); });
  return children;
}

std::string RegistryHive::CanonicalText() const {
  std::string out = std::string(kHeader) + "\n";
  // Pre-order over the sorted tree is the order of the full paths compared name by name.
  std::vector<std::size_t> pending{0};
  while (!pending.empty()) {
    const std::size_t i = pending.back();
    pending.pop_back();
    if (Written(i)) {
      std::vector<const RegValue*> values;
      for (const RegValue& v : keys_[i].values) values.push_back(&v);
      std::stable_sort(values.begin(), values.end(),
                       [](const RegValue* a, const RegValue* b) { return LessTextAscii(a->name, b->name); });
      out += "\n[" + root_name_ + (i == 0 ? "" : "\\") + FullPath(i) + "]\n";
      for (const RegValue* v : values) out += ValueLine(*v) + "\n";
    }
    const std::vector<std::size_t> children = SortedChildren(i);
    // Pushed in reverse, the first child is popped next and its whole branch comes out before its
    // sibling.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return out;
}

bool RegistryHive::Move(std::string_view source, std::string_view target) {
  source = StripSlashes(source);
  target = StripSlashes(target);
  const std::size_t from = FindIndex(source);
  if (from == 0 || from >= keys_.size() || target.empty() || !IsValidKeyPath(target)) return false;
  // Lookups ignore case, so renaming a key to another spelling of itself ends here too.
  if (FindIndex(target) < keys_.size()) return false;
  // A target below the source would be taken away with it.
  if (target.size() > source.size() && SameTextAscii(target.substr(0, source.size()), source) &&
      target[source.size()] == '\\')
    return false;

  // Every moved key's depth must stay within the bound.
  const std::size_t target_depth =
      static_cast<std::size_t>(std::count(target.begin(), target.end(), '\\')) + 1;
  // Depths are relative to the source: with a grandchild deepest is 2, so a target "A\B" reaches
  // depth 4.
  std::size_t deepest = 0;
  std::vector<std::pair<std::size_t, std::size_t>> walk{{from, 0}};
  while (!walk.empty()) {
    const auto [key, depth] = walk.back();
    walk.pop_back();
    deepest = std::max(deepest, depth);
    for (const std::size_t child : keys_[key].children_) walk.emplace_back(child, depth + 1);
  }
  if (target_depth + deepest > kMaxKeyDepth) return false;

  // Copy parents before children, then drop the source.
  Create(target);
  const std::size_t to = FindIndex(target);
  keys_[to].values = keys_[from].values;
  std::vector<std::pair<std::size_t, std::size_t>> copy;  // (source key, its copy)
  for (const std::size_t child : keys_[from].children_) copy.emplace_back(child, to);
  for (std::size_t n = 0; n < copy.size(); ++n) {
    // The pair is copied, not referenced, as the emplace_back below may move the elements of copy.
    // The list grows while it is walked, hence the index loop.
    const auto [key, parent] = copy[n];
    RegKey added;
    added.name = keys_[key].name;
    added.values = keys_[key].values;
    added.parent_ = parent;
    const std::size_t position = keys_.size();
    index_.emplace(IndexName(parent, added.name), position);
    keys_.push_back(std::move(added));
    keys_[parent].children_.push_back(position);
    // Children are queued with the position of the copy just made, so a parent exists before its
    // children are attached.
    for (const std::size_t child : keys_[key].children_) copy.emplace_back(child, position);
  }
  Delete(source);
  return true;
}

std::vector<std::string> RegistryHive::SubkeyNames(std::string_view path) const {
  std::vector<std::string> names;
  // A missing key gives an empty list. Deleted keys cannot appear, since Delete takes them out of
  // the child lists.
  const std::size_t key = FindIndex(path);
  if (key >= keys_.size()) return names;
  for (const std::size_t child : keys_[key].children_) names.push_back(keys_[child].name);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return LessTextAscii(a, b); });
  return names;
}

}  // namespace tesser
