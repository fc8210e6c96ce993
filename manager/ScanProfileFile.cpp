/*
 * Loads a scan profile from a settings file and writes it back. Phrases and file names are
 * themselves the keys of their sections, so they must be valid key names. Writing therefore
 * gathers all such entries first, lets the settings file refuse a bad one, and only then writes
 * the entries, followed by the virus and logging settings.
 */
#include "manager/ScanProfileFile.h"

#include <string_view>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/IniFile.h"

namespace tesser {
namespace {

constexpr char kText[] = "TEXT";
constexpr char kBannedFiles[] = "BannedFiles";
constexpr char kFilterFiles[] = "FilterFiles";
constexpr char kVirus[] = "VIRUS";
constexpr char kLogging[] = "LOGGING";

// The section is only a view and must refer to text that outlives the entry, here the constants
// above. Key and value are owned copies.
struct TEntry {
  std::string_view section;
  std::string key;
  std::string value;
};

bool HoldsLineBreakOrNul(std::string_view text) {
  // The length 3 is needed because the literal contains a NUL; without it the view would end after
  // "\r\n" and NUL would go unnoticed.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// At least as strict as the settings file's own check, which gives the error.
bool MayRefuse(const TEntry& entry) {
  const std::string_view key = TrimBlanks(entry.key);
  // An '=' inside a key would move the split on reading: the phrase "a=b" with weight 50 would
  // come back as phrase "a" with weight "b=50".
  return key.empty() || key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';' ||
         HoldsLineBreakOrNul(key) || HoldsLineBreakOrNul(entry.value);
}

// The name becomes the key, and the value is only a marker, since reading takes just the keys of
// these sections. Blank names are skipped.
void AddNames(std::vector<TEntry>& entries, std::string_view section, const std::vector<std::string>& names,
              std::string_view value) {
  for (const std::string& name : names)
    if (!TrimBlanks(name).empty())
      entries.push_back({section, std::string(TrimBlanks(name)), std::string(value)});
}

}  // namespace

TScanProfileData ReadScanProfile(const std::string& path) {
  const IniFile ini(path);
  TScanProfileData profile;
  // One reading of the section, whatever its length.
  for (const std::string& entry : ini.ReadSectionValues(kText)) {
    // Splits at the first '=': "offer=80" gives the weight "80", "offer" alone gets "50", and
    // "offer=" gets an empty weight. Both lists grow together, so equal indexes belong together.
    const std::size_t equals = entry.find('=');
    profile.text_phrases.push_back(entry.substr(0, equals));
    profile.text_phrase_weights.push_back(equals == std::string::npos ? "50" : entry.substr(equals + 1));
  }
  profile.banned_files = ini.ReadSection(kBannedFiles);
  profile.filter_files = ini.ReadSection(kFilterFiles);
  profile.virus_enabled = ini.ReadBool(kVirus, "ENABLED", false);
  profile.virus_action = ini.ReadInteger(kVirus, "ONDETECT", 0);
  profile.logging.from = ini.ReadBool(kLogging, "FROM", false);
  profile.logging.dest = ini.ReadBool(kLogging, "DEST", false);
  profile.logging.subject = ini.ReadBool(kLogging, "SUBJECT", false);
  profile.logging.date = ini.ReadBool(kLogging, "DATE", false);
  profile.logging.body = ini.ReadBool(kLogging, "BODY", false);
  profile.logging.attach = ini.ReadBool(kLogging, "Attach", false);
  return profile;
}

void WriteScanProfile(const std::string& path, const TScanProfileData& profile) {
  std::vector<TEntry> entries;
  // The weights may be fewer than the phrases; a phrase without one is written with an empty
  // value, not with "50".
  for (std::size_t i = 0; i < profile.text_phrases.size(); ++i) {
    const std::string_view phrase = TrimBlanks(profile.text_phrases[i]);
    if (phrase.empty()) continue;
    entries.push_back(
        {kText, std::string(phrase),
         i < profile.text_phrase_weights.size() ? profile.text_phrase_weights[i] : std::string()});
  }
  AddNames(entries, kBannedFiles, profile.banned_files, "BAN");
  AddNames(entries, kFilterFiles, profile.filter_files, "FILTER");
  IniFile ini(path);
  // Every entry is checked before the first write. The settings file gives the error of one it refuses,
  // and refuses it before writing anything; one it takes after all is simply written first.
  for (const TEntry& entry : entries)
    if (MayRefuse(entry)) ini.WriteString(entry.section, entry.key, entry.value);
  for (const TEntry& entry : entries) ini.WriteString(entry.section, entry.key, entry.value);
  // Reached only after every entry was accepted, so a refused phrase or name leaves these settings
  // unchanged too.
  ini.WriteBool(kVirus, "ENABLED", profile.virus_enabled);
  ini.WriteInteger(kVirus, "ONDETECT", profile.virus_action);
  ini.WriteBool(kLogging, "FROM", profile.logging.from);
  ini.WriteBool(kLogging, "DEST", profile.logging.dest);
  ini.WriteBool(kLogging, "SUBJECT", profile.logging.subject);
  ini.WriteBool(kLogging, "DATE", profile.logging.date);
  ini.WriteBool(kLogging, "BODY", profile.logging.body);
  ini.WriteBool(kLogging, "Attach", profile.logging.attach);
}

}  // namespace tesser
