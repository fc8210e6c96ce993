#pragma once
// Whole-file access for settings files that several processes share (INI files, registry hives).
// Readers take no lock: a writer never changes a file in place but renames a complete new file over
// it, so a reader sees either the old or the new text. Writers serialise on an exclusive flock of the
// file and re-read it under that lock, so no writer loses another's change.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ESettingsFileError, Exception);

// Settings files are small; anything larger is refused rather than read into memory.
constexpr std::size_t kSettingsFileCap = 4 * 1024 * 1024;

// A settings file that a write creates is the user's alone, whatever the umask.
constexpr unsigned kNewSettingsFileMode = 0600;

// The file's text, or nullopt when it does not exist. Raises ESettingsFileError naming the file when
// it exceeds the cap or cannot be read.
std::optional<std::string> ReadSettingsFile(const std::string& path);

// Returns the new text of the file, or nullopt to leave it untouched. An exception leaves it untouched.
using SettingsEdit = std::function<std::optional<std::string>(const std::string& current)>;

// Runs edit on the current text (empty for a missing file, which is created kNewSettingsFileMode) under
// the file's exclusive lock and replaces the file atomically with the result: an unnamed file in the same
// folder, fsync, a name, rename. The mode and owner are kept, except that others lose all access. Hidden
// copies (".<name>.XXXXXX") that killed writers left beside the file are removed. Raises
// ESettingsFileError naming the file when the folder is missing or not writable, the file is
// read-only, too large, or any step fails.
void UpdateSettingsFile(const std::string& path, const SettingsEdit& edit);

}  // namespace tesser
