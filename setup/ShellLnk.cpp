/*
 * Turns the fields of a shortcut into the text of a desktop entry and writes it to a file. The
 * folder and the file name may be set in either order, as each setter places the name part in the
 * special folder. The text is put together only when Save or EntryText is called, and the target
 * is examined at that moment: a program has to be installed and executable before its shortcut is
 * saved, or the entry becomes a link to a file.
 */
#include "setup/ShellLnk.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/AsciiText.h"
#include "platform/Autostart.h"
#include "platform/SpecialFolder.h"
#include "setup/WholeFile.h"

namespace tesser {
namespace {

constexpr std::string_view kDesktopExtension = ".desktop";
constexpr std::string_view kLinkExtension = ".lnk";

std::string_view NamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension with its dot, as the file-name part holds it ("" without one).
std::string_view ExtensionOf(std::string_view name) {
  // The last dot counts, so "TesserMail 3.1" has the extension ".1"; SetFileName then appends
  // ".desktop" and keeps the version whole.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) { return UpperAscii(a) == UpperAscii(b); }

// A string value of the entry: the escapes the desktop entry format defines.
std::string EntryString(std::string_view text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

// A file URL: everything but unreserved characters and "/" percent-encoded.
std::string FileUrl(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    // Bytes above 127 may be negative as char, and the shift below would then give an index
    // outside kHex. As unsigned, a blank becomes "%20" and the two UTF-8 bytes of "é" become
    // "%C3%A9".
    const auto u = static_cast<unsigned char>(c);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += c;
    } else {
      url += '%';
      url += kHex[u >> 4];
      url += kHex[u & 15];
    }
  }
  return url;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // The regular-file test is needed because directories commonly carry execute permission too and
  // would otherwise pass as programs.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

TSHFolders SpecialFolderOf(TShellFolder folder) {
  switch (folder) {
    case sfDesktop:
      return foDesktop;
    case sfFavorites:
      return foFavorites;
    case sfFonts:
      return foFonts;
    case sfPersonal:
      return foPersonal;
    case sfPrograms:
      return foPrograms;
    case sfRecent:
      return foRecent;
    case sfSendTo:
      return foSendto;
    case sfStartMenu:
      return foStartMenu;
    case sfStartup:
      return foStartup;
    case sfTemplates:
      return foTemplates;
    // Only here to cover the enumeration; ShellFolderPath answers sfNone itself before calling
    // this.
    case sfNone:
      break;
  }
  return foDesktop;
}

}  // namespace

const char* ShellFolderValueName(TShellFolder folder) {
  // Indexed directly by TShellFolder without a range check, so the names must stay in the order of
  // the enumeration.
  static constexpr const char* kNames[] = {"",           "Desktop",  "Favorites", "Fonts",
                                           "Personal",   "Programs", "Recent",    "SendTo",
                                           "Start Menu", "Startup",  "Templates"};
  return kNames[folder];
}

std::string ShellFolderPath(TShellFolder folder) {
  return folder == sfNone ? std::string() : SpecialFolderPath(SpecialFolderOf(folder));
}

int ShowCommandOf(TWindowState state) {
  switch (state) {
    case TWindowState::wsMinimized:
      return 7;
    case TWindowState::wsMaximized:
      return 3;
    case TWindowState::wsNormal:
      break;
  }
  return 1;
}

TWindowState WindowStateOf(int show_command, TWindowState asked_for) {
  switch (show_command) {
    case 1:
      return TWindowState::wsNormal;
    case 7:
      return TWindowState::wsMinimized;
    case 3:
      return TWindowState::wsMaximized;
    default:
      return asked_for;
  }
}

// Moves the state bits into the high byte: Shift+Ctrl with key 0x41 is 0x6041 as a shortcut and
// becomes 0x0341. ShortCutOf reverses this, and bits other than the key byte and these three are
// dropped both ways.
unsigned HotKeyWordOf(TShortCut shortcut) {
  unsigned modifiers = 0;
  if (shortcut & scShift) modifiers |= 1;
  if (shortcut & scCtrl) modifiers |= 2;
  if (shortcut & scAlt) modifiers |= 4;
  return (modifiers << 8) | (shortcut & 0xFF);
}

TShortCut ShortCutOf(unsigned hot_key_word) {
  TShortCut shortcut = hot_key_word & 0xFF;
  const unsigned modifiers = hot_key_word >> 8;
  if (modifiers & 1) shortcut |= scShift;
  if (modifiers & 2) shortcut |= scCtrl;
  if (modifiers & 4) shortcut |= scAlt;
  return shortcut;
}

void TPBShellLink::SetFileName(std::string_view value) {
  if (value == file_name_) return;
  const std::string_view name = NamePart(value);
  // A value ending in "/" has an empty name part and lands here as well. The name is cleared,
  // which makes Save raise until a usable one is set.
  if (name.empty() || SameIgnoringCase(name, kDesktopExtension) || SameIgnoringCase(name, kLinkExtension)) {
    file_name_.clear();
    return;
  }
  std::string path =
      shell_folder_ == sfNone ? std::string(value) : ShellFolderPath(shell_folder_) + "/" + std::string(name);
  const std::string_view extension = ExtensionOf(name);
  // The path ends with the same extension as the name in both cases above, so it can be cut by
  // length from the end. "Guide.lnk" becomes "Guide.desktop", and "Guide.v2" becomes
  // "Guide.v2.desktop".
  if (SameIgnoringCase(extension, kLinkExtension))
    path.replace(path.size() - extension.size(), extension.size(), kDesktopExtension);
  else if (!SameIgnoringCase(extension, kDesktopExtension))
    path += kDesktopExtension;
  file_name_ = std::move(path);
}

void TPBShellLink::SetShellFolder(TShellFolder folder) {
  if (folder == shell_folder_) return;
  shell_folder_ = folder;
  // The stored name already has its ".desktop", so only the folder changes. Going back to sfNone
  // keeps the full path as it is.
  if (folder != sfNone && !file_name_.empty())
    file_name_ = ShellFolderPath(folder) + "/" + std::string(NamePart(file_name_));
}

std::string TPBShellLink::EntryText() const {
  std::string_view name = NamePart(file_name_);
  // Only the last extension is cut: "TesserMail 3.1.desktop" gives the name "TesserMail 3.1".
  name = name.substr(0, name.size() - ExtensionOf(name).size());
  const bool application = IsExecutableFile(Target);

  std::string text = "[Desktop Entry]\n";
  text += application ? "Type=Application\n" : "Type=Link\n";
  text += "Name=" + EntryString(name) + "\n";
  if (!Description.empty() && Description != name) text += "Comment=" + EntryString(Description) + "\n";
  if (application) {
    std::string exec = DesktopExecArgument(Target);
    // Each argument is quoted by itself, after splitting, so that blanks inside one do not break
    // it apart in the launcher.
    for (const std::string& argument : SplitShortcutArguments(Arguments))
      exec += " " + DesktopExecArgument(argument);
    // Added without DesktopExecArgument because it is a field code for the launcher to replace
    // with the file, not literal text.
    if (!MimeTypes.empty()) exec += " %f";
    text += "Exec=" + exec + "\n";
    if (!WorkingDir.empty()) text += "Path=" + EntryString(WorkingDir) + "\n";
    text += "Terminal=false\n";
    text += "Categories=Network;Email;\n";
    if (!MimeTypes.empty()) {
      text += "MimeType=";
      // The format wants a semicolon after each type, the last one included.
      for (const std::string& type : MimeTypes) text += EntryString(type) + ";";
      text += "\n";
    }
  } else {
    text += "URL=" + FileUrl(Target) + "\n";
  }
  if (!FileIcon.FileName.empty()) text += "Icon=" + EntryString(FileIcon.FileName) + "\n";
  text += "X-TesserMail-ShowCommand=" + std::to_string(show_command_) + "\n";
  text += "X-TesserMail-HotKey=" + std::to_string(hot_key_) + "\n";
  text += "X-TesserMail-IconIndex=" + std::to_string(FileIcon.IconIndex) + "\n";
  return text;
}

void TPBShellLink::Save() const {
  // With an empty name the write is not attempted; both failures raise the same error.
  if (file_name_.empty() || !WriteWholeFile(file_name_, EntryText()))
    throw EPBShellLink(kShellLinkWriteError);
}

// Quotes group but are not kept: /a "b c" gives /a and b c. A quote left open takes the rest of
// the text, blanks included, into one argument.
std::vector<std::string> SplitShortcutArguments(std::string_view arguments) {
  std::vector<std::string> split;
  std::string current;
  // The flag any records that an argument has begun, even with no characters yet. It lets "" yield
  // an empty argument while a run of blanks yields none.
  bool quoted = false, any = false;
  for (const char c : arguments) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) split.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is cleared before the next argument
      // is collected.
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) split.push_back(std::move(current));
  return split;
}

}  // namespace tesser
