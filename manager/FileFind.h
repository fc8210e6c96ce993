#pragma once
// Walks folder trees for files whose names match patterns and, optionally, whose contents contain a
// pattern (Match.h). Folders and found files are Windows paths over the drive table (WinPath.h); names
// match as Windows matches them: ignoring ASCII case, "?" one character, "*" any run, "*.*" every name.
//
// The walk reads each folder's entries in byte order of their names and lists, per start folder and name
// pattern, the folder's own files first and then each sub-folder's tree. Names beginning with "." are
// neither listed nor entered, nor are names holding "\" (no Windows path can name them); only regular
// files are listed, and links are neither listed nor entered,
// so a walk never leaves its start folder's tree. The process's current folder is never changed.
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "manager/BrkApart.h"
#include "manager/Match.h"
#include "platform/DriveTable.h"
#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EFileFind, Exception);
// A start folder that cannot be opened, with the system's message (or WinPath's refusal).
TM_DECLARE_EXCEPTION(EFileFindChDir, EFileFind);
// Out of file handles or memory: "Trop de fichiers."
TM_DECLARE_EXCEPTION(EFileFindOutOfResources, EFileFind);

class TFileFind {
 public:
  TFileFind();

  // ";" lists; empty entries are dropped. Start folders are normalised as they are set (NormalizeDir).
  std::string FilePattern() const;
  void SetFilePattern(std::string_view patterns);
  std::string StartDir() const;
  void SetStartDir(std::string_view folders);
  // Also search every sub-folder; true at first.
  bool Recursive() const { return recursive_; }
  void SetRecursive(bool value) { recursive_ = value; }
  // Also test contents against MatchString; false at first. With an empty MatchString no file is read.
  bool MatchEnabled() const { return match_enabled_; }
  void SetMatchEnabled(bool value) { match_enabled_ = value; }
  const std::string& MatchString() const { return match_string_; }
  void SetMatchString(std::string value) { match_string_ = std::move(value); }
  bool MatchCaseSensitive() const { return match_case_sensitive_; }
  void SetMatchCaseSensitive(bool value) { match_case_sensitive_ = value; }
  std::vector<std::string>& FilesFound() { return files_found_; }
  const std::vector<std::string>& FilesFound() const { return files_found_; }
  void SetFilesFound(const std::vector<std::string>& list) { files_found_ = list; }
  // The drives the paths are on; DriveTable::Load() at Execute unless set.
  void SetDrives(DriveTable drives);
  // The table the last search used, or the one given; nullptr before either.
  const DriveTable* Drives() const { return drives_ ? &*drives_ : nullptr; }

  // Clears FilesFound and searches every start folder in list order for every pattern in list order.
  // Raises EFileFindChDir for a start folder that cannot be opened (FilesFound keeps what the earlier
  // ones found), EFileFindOutOfResources when handles or memory run out, and passes on EFileAccess for a
  // sub-folder that cannot be entered or a file whose contents cannot be read. Once stop is requested it
  // returns with what it found so far.
  void Execute(std::stop_token stop = {});

  // "\" stays; a final backslash goes unless the path is a drive root such as "C:\".
  static std::string NormalizeDir(std::string_view path);

 private:
  struct Folder;
  void SearchDir(int start_fd, const std::string& start_win, const std::string& pattern);
  void ListFolder(Folder& folder, const std::string& pattern);
  void Examine(const std::string& path);

  std::vector<std::string> patterns_;
  std::vector<std::string> start_dirs_;
  bool recursive_ = true;
  bool match_enabled_ = false;
  std::string match_string_;
  bool match_case_sensitive_ = false;
  std::vector<std::string> files_found_;
  TBrkApart splitter_;
  TMatch matcher_;
  std::optional<DriveTable> drives_;
  bool drives_given_ = false;
  std::stop_token stop_;
};

}  // namespace tesser
