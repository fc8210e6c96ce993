#pragma once
// A content-scanner profile (".csp", or ".cst" for a template): weighted words and phrases, banned and
// filtered attachment names, extensions and content types, the virus options and the logging switches,
// kept in a settings file with one section for each.
//
// ReadScanProfile raises EIniFileException when the file cannot be read (a missing file reads as an empty
// profile). WriteScanProfile raises EIniFileException for a phrase, name or weight the settings file cannot
// hold as a key or value; that is checked before the first write, so the file is then left as it was.
#include <cstdint>
#include <string>
#include <vector>

namespace tesser {

struct TScanLogging {
  bool from = false;     // "FROM": "Log Sender"
  bool dest = false;     // "DEST": "Log Destination"
  bool subject = false;  // "SUBJECT": "Log Subject"
  bool date = false;     // "DATE": "Log Date"
  bool body = false;     // "BODY": "Log Body Text"
  bool attach = false;   // "Attach": "Log Attachment"

  bool operator==(const TScanLogging&) const = default;
};

struct TScanProfileData {
  std::vector<std::string> text_phrases;
  std::vector<std::string> text_phrase_weights;  // by the index of their phrase
  std::vector<std::string> banned_files;
  std::vector<std::string> filter_files;
  bool virus_enabled = false;
  std::int32_t virus_action = 0;  // 0 "Delete Message", 1 "Delete Attachment", 2 "Quarantine Message"
  TScanLogging logging;

  bool operator==(const TScanProfileData&) const = default;
};

// The lists in file order; a weight not given reads "50".
TScanProfileData ReadScanProfile(const std::string& path);

// Writes every phrase with its weight (empty when it has none), every name as "BAN" or "FILTER", and the
// options, over the file's entries: an entry that the profile no longer holds stays in the file. Blank
// phrases and names are skipped.
void WriteScanProfile(const std::string& path, const TScanProfileData& profile);

}  // namespace tesser
