/*
 * Puts a submenu into the shell's context menu and starts the desktop program on the selected
 * files. Initialize stores the selected paths, QueryContextMenu picks the entries from their
 * number and the kind of the first, and InvokeCommand turns the chosen offset into a verb and a
 * command line. The offsets given to the entries and those in VerbAt must agree, since a click
 * brings back nothing else. A command uses the selection up, so Initialize has to run again before
 * the next one.
 */
#include "contextmenu/ContextMenu.h"

#include <sys/stat.h>

#include <array>
#include <exception>
#include <optional>

#include "platform/AsciiText.h"
#include "platform/CommandRunner.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

constexpr char kSubmenuText[] = "TesserMail Desktop";
constexpr char kDesktopProgram[] = "TesserDesktop";
// One more than the highest offset, so the separator's place at 2 is counted although it starts
// nothing.
constexpr std::uint16_t kCommandsUsed = 4;  // offsets 0 to 3

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The extension of the path's last name, "." included; "" when the name has none.
std::string_view Extension(std::string_view path) {
  // A dot in a folder name must not count: in "/a.d/file" the name starts at 5 and the last dot is
  // at 2, so there is no extension.
  const std::size_t name = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot < name ? std::string_view() : path.substr(dot);
}

// The verb of the command at the offset (nullopt: the offset starts nothing), "" for "Add to viewer".
std::optional<std::string_view> VerbAt(std::uint16_t offset, bool several, TSelectionKind kind) {
  switch (offset) {
    case 0:
      // Several files are encrypted together whatever their kinds, which matches the "Encrypt to"
      // entry shown for them.
      if (several || kind == skPlain) return "ENC";
      return kind == skSignature ? "CKX" : "RET";
    case 1:
      return "SHD";
    case 3:
      return "";
    default:
      return std::nullopt;
  }
}

std::string DesktopProgram() {
  try {
    Registry user(RootKey::HKEY_CURRENT_USER);
    // The type is checked before the read, so a value that is not a string falls through to the
    // bare program name.
    if (user.OpenKeyReadOnly(kCurrentVersionKey) && user.GetDataType("exePath") == RegDataType::rdString) {
      const std::string folder = user.ReadString("exePath");
      if (!folder.empty()) return JoinPath(FromStoredPath(folder), kDesktopProgram);
    }
  } catch (const std::exception&) {
    // An unreadable registry: the program by name, as without the value.
  }
  return kDesktopProgram;
}

bool Insert(HMENU menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t id,
            const char* text = nullptr) {
  return InsertMenu(menu, position, MF_BYPOSITION | flags, id, text);
}

}  // namespace

HRESULT TContextMenu::Initialize(const ItemIdList*, IDataObject* data, const char*) noexcept {
  // Cleared first, so that a failed call leaves no paths from an earlier selection.
  selection_.clear();
  if (data == nullptr) return E_FAIL;
  StgMedium medium;
  const HRESULT result = data->GetData(kDropFilesFormat, medium);
  if (Failed(result)) return result;
  try {
    selection_ = DroppedPaths(medium.Global);
  } catch (...) {
    // No exception may leave a noexcept method, and the medium has to be released on this path as
    // well.
    selection_.clear();
    ReleaseStgMedium(medium);
    return E_OUTOFMEMORY;
  }
  ReleaseStgMedium(medium);
  return result;
}

// Only the first path decides, by its extension in lower case, so ".ZIP" counts as an archive.
TSelectionKind TContextMenu::SelectionKind() const {
  if (selection_.empty()) return skPlain;
  const std::string& first = selection_.front();
  const std::string extension = LowerAscii(Extension(first));
  constexpr std::array<std::string_view, 5> kArchives = {".zip", ".arc", ".arj", ".cab", ".uue"};
  TSelectionKind kind = skPlain;
  for (std::string_view archive : kArchives)
    if (extension == archive) kind = skArchive;
  if (extension == ".twf") kind = skEncrypted;
  if (extension == ".twx") kind = skSignature;
  // A folder named like an archive is still a folder: it can only be encrypted or shredded.
  return kind != skPlain && IsFolder(first) ? skPlain : kind;
}

HRESULT TContextMenu::QueryContextMenu(HMENU menu, std::uint32_t index, std::uint32_t first_id, std::uint32_t,
                                       std::uint32_t) noexcept {
  if (selection_.empty()) return S_OK;
  const bool several = selection_.size() > 1;
  const TSelectionKind kind = SelectionKind();
  HMENU submenu = CreatePopupMenu();
  if (submenu == nullptr) return E_OUTOFMEMORY;
  // A lone signature file gets the submenu without entries, and the result is then 0 because no
  // command ids were taken.
  const bool items = several || kind != skSignature;
  if (items) {
    const char* first = several || kind == skPlain ? "Encrypt to" : "Extract to";
    const bool filled = Insert(submenu, 0, MF_STRING, first_id + 0, first) &&
                        Insert(submenu, 1, MF_STRING, first_id + 1, "Shred") &&
                        Insert(submenu, 2, MF_SEPARATOR, 0) &&
                        Insert(submenu, 3, MF_STRING, first_id + 3, "Add to viewer");
    if (!filled) {
      DestroyMenu(submenu);
      return E_OUTOFMEMORY;
    }
  }
  // Each at the same place, so that the menu reads separator, "TesserMail Desktop", separator.
  if (!Insert(menu, index, MF_SEPARATOR, 0)) {
    // The submenu is not attached to the menu yet, so nothing else would destroy it.
    DestroyMenu(submenu);
    return E_FAIL;
  }
  if (!Insert(menu, index, MF_POPUP, reinterpret_cast<std::uintptr_t>(submenu), kSubmenuText)) {
    DestroyMenu(submenu);
    return E_FAIL;
  }
  // The result is ignored: the submenu is already in place and works without this separator.
  Insert(menu, index, MF_SEPARATOR, 0);
  return items ? kCommandsUsed : 0;
}

HRESULT TContextMenu::InvokeCommand(const InvokeCommandInfo* info) noexcept {
  // Whatever happens, the selection ends with the command.
  std::vector<std::string> selection = std::move(selection_);
  selection_.clear();
  if (info == nullptr) return E_INVALIDARG;
  if (!IsVerbOffset(info->Verb)) return E_FAIL;
  const std::uint16_t offset = VerbOffset(info->Verb);
  const bool several = selection.size() > 1;
  // Offsets within the limit can still start nothing: with several files 5 passes, VerbAt has no
  // verb for it and the call ends with S_OK, while 6 is refused here.
  if (offset > (several ? 5 : 4)) return E_INVALIDARG;
  if (selection.empty()) return S_OK;
  try {
    selection_ = std::move(selection);  // for SelectionKind and DesktopCommandLine
    const auto verb = VerbAt(offset, several, SelectionKind());
    std::vector<std::string> argv;
    // An empty verb still counts as a verb: "Add to viewer" starts the program with the paths
    // alone, whereas nullopt leaves argv empty and starts nothing.
    if (verb) argv = DesktopCommandLine(*verb);
    selection_.clear();
    if (argv.empty()) return S_OK;
    if (DefaultCommandRunner().Start(argv) != 0)
      OwnerOrDesktop(info->Owner)
          .ShowMessage("Error starting TesserMail Desktop", "Error", MessageIcon::Error);
  } catch (...) {
    selection_.clear();
    // A failed start is told to the user in a message; the caller still gets S_OK.
    OwnerOrDesktop(info->Owner).ShowMessage("Error starting TesserMail Desktop", "Error", MessageIcon::Error);
  }
  return S_OK;
}

HRESULT TContextMenu::GetCommandString(std::uintptr_t offset, std::uint32_t, std::uint32_t*, char* buffer,
                                       std::uint32_t size) noexcept {
  if (offset > 5 || offset == 4) return E_INVALIDARG;
  // An accepted offset has no help text, so the caller gets an empty string, provided there is
  // room for its end mark.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return S_OK;
}

// Each path is an argument of its own, so spaces need no quoting: two files a and b to encrypt
// give the program, "ENC", a, b.
std::vector<std::string> TContextMenu::DesktopCommandLine(std::string_view verb) const {
  std::vector<std::string> argv = {DesktopProgram()};
  if (!verb.empty()) argv.emplace_back(verb);
  argv.insert(argv.end(), selection_.begin(), selection_.end());
  return argv;
}

std::vector<ComClass> ContextMenuClasses() {
  return {{kContextMenuClass, "", kContextMenuDescription, "",
           [](const Guid& iid, void** object) { return CreateComObject<TContextMenu>(iid, object); },
           nullptr, std::nullopt}};
}

}  // namespace tesser
