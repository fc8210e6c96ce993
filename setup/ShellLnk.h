#pragma once
// TPBShellLink: writes one shortcut. On this system a shortcut is a freedesktop desktop entry, so the
// file takes ".desktop" where a shell link took ".lnk". The set-up program keeps one and uses it for every
// entry of its program group.
//
// The entry: Type=Application, or Type=Link with a file URL for a target that is not an executable file
// (a help file); Name = the file's name without extension; Comment = Description unless it equals Name;
// Exec = Target and each argument quoted for the launcher, then " %f" when the entry opens file types;
// Icon, Path and Categories on applications; the stored show command, hot key and icon index in
// X-TesserMail- keys.
//
// Failure contract: Save raises EPBShellLink with kShellLinkWriteError when the entry cannot be written
// (no file name, a missing or read-only folder); nothing is left behind then. The setters never raise.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "setup/FileIcon.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EPBShellLink, Exception);

inline constexpr char kShellLinkCreateError[] = "\"CoCreateInstance\" a échoué.";
inline constexpr char kShellLinkInterfaceError[] = "\"PersistFile QueryInterface\" a échoué.";
inline constexpr char kShellLinkWriteError[] = "Erreur en écriture.";

// The special folder a shortcut's file lies in; each but sfNone is named by its "Shell Folders" value.
enum TShellFolder {
  sfNone,
  sfDesktop,
  sfFavorites,
  sfFonts,
  sfPersonal,
  sfPrograms,
  sfRecent,
  sfSendTo,
  sfStartMenu,
  sfStartup,
  sfTemplates
};

// The value name under HKEY_CURRENT_USER's "Shell Folders" ("" for sfNone).
const char* ShellFolderValueName(TShellFolder folder);
// The folder's path through SpecialFolderPath, without a trailing "/" ("" for sfNone).
std::string ShellFolderPath(TShellFolder folder);

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// The class library's shortcut value: a virtual key plus these state bits.
using TShortCut = unsigned;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// The shell's forms: show commands and the hot-key word (key in the low byte; 1 Shift, 2 Ctrl, 4 Alt in
// the high byte).
int ShowCommandOf(TWindowState state);
// 1, 7 and 3 read back as their states; any other value as asked_for.
TWindowState WindowStateOf(int show_command, TWindowState asked_for);
unsigned HotKeyWordOf(TShortCut shortcut);
TShortCut ShortCutOf(unsigned hot_key_word);

class TPBShellLink {
 public:
  const std::string& FileName() const { return file_name_; }
  // A value equal to the current one changes nothing. Inside a special folder the value's file-name part
  // is placed there. ".desktop" in any case stays, ".lnk" becomes ".desktop", any other or no extension
  // gets ".desktop" appended; a name part of just ".desktop" or ".lnk" (or none) leaves the name empty.
  void SetFileName(std::string_view value);

  TShellFolder ShellFolder() const { return shell_folder_; }
  // A change to a special folder moves the current file-name part into it.
  void SetShellFolder(TShellFolder folder);

  std::string Target;
  std::string Arguments;  // blank-separated; an argument in double quotes may hold blanks
  std::string Description;
  std::string WorkingDir;
  TFileIcon FileIcon;
  // The file types the entry opens; the files picked come as a last argument.
  std::vector<std::string> MimeTypes;

  TWindowState WindowState() const { return WindowStateOf(show_command_, TWindowState::wsNormal); }
  void SetWindowState(TWindowState state) { show_command_ = ShowCommandOf(state); }
  TShortCut HotKey() const { return ShortCutOf(hot_key_); }
  void SetHotKey(TShortCut shortcut) { hot_key_ = HotKeyWordOf(shortcut); }

  // Writes the entry to FileName(), replacing any file of that name in one step.
  void Save() const;
  // The entry as Save writes it.
  std::string EntryText() const;

 private:
  std::string file_name_;
  TShellFolder shell_folder_ = sfNone;
  int show_command_ = 1;
  unsigned hot_key_ = 0;
};

// The shortcut's arguments split as the set-up writes them: at blanks, with double quotes grouping.
std::vector<std::string> SplitShortcutArguments(std::string_view arguments);

}  // namespace tesser
