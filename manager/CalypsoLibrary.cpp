/*
 * Finds a mail program's folder in the registry, loads its mailbox library from there and passes
 * calls on to four entry points looked up by name. The constructor ends with all four bound or
 * with nothing loaded, so the forwarding methods test no pointer: callers must see Loaded() return
 * true before using them. The registry lookup and the loading both depend on the mailbox kind,
 * which the path's extension gives.
 */
#include "manager/CalypsoLibrary.h"

#include <dlfcn.h>

#include <exception>

#include "manager/FileClientFiles.h"
#include "manager/MailClientRecord.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

constexpr char kAppPaths[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr char kLibraryName[] = "MailDB32.dll";
constexpr char kFallbackLibraryName[] = "Calyxx.dll";

template <class Entry>
Entry Bind(void* handle, const char* name) {
  return reinterpret_cast<Entry>(dlsym(handle, name));
}

}  // namespace

int CalypsoKindOf(std::string_view mailbox_path) {
  // A path too short to hold the extension counts as kind 1. For example "D:\post\in.e2k" yields
  // ".e2k", upper-cased to ".E2K", hence kind 2.
  if (mailbox_path.size() < 4) return kCalypsoKind;
  std::string ext(mailbox_path.substr(mailbox_path.size() - 4));
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext == ".E2K" ? kLetterboxKind : kCalypsoKind;
}

std::string_view CalypsoLabelOf(int kind) { return kind == kLetterboxKind ? kLetterboxLabel : kCalypsoLabel; }

std::string CalypsoFamilyFolder(int kind) {
  try {
    Registry registry(RootKey::HKEY_LOCAL_MACHINE);
    const std::string key =
        std::string(kAppPaths) + (kind == kLetterboxKind ? "LetterboxApp.exe" : "Calypso.exe");
    if (!registry.OpenKeyReadOnly(key)) return {};
    return WinFolderOf(SafeReadRegString(registry, ""));
  } catch (const std::exception&) {
    return {};  // an unreadable hive names no program
  }
}

TCalypsoLibrary::TCalypsoLibrary(const TClientContext& context, int kind) {
  const std::string folder = CalypsoFamilyFolder(kind);
  // Without a registered program there is no folder to load from (a drive's root is none).
  if (folder.empty()) return;
  if (std::optional<std::string> host = ExistingHostFile(context, folder + "\\" + kLibraryName))
    handle_ = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  // Reached with no library or with one that lacks CalyXXOpen. Release comes first because
  // overwriting a live handle_ would leave that library loaded for good. Kind 2 has no fallback.
  if (kind != kLetterboxKind && (!handle_ || !dlsym(handle_, "CalyXXOpen"))) {
    Release();
    handle_ = dlopen(kFallbackLibraryName, RTLD_NOW | RTLD_LOCAL);
  }
  if (!handle_) return;
  open_ = Bind<LPCALYXXOPEN>(handle_, "CalyXXOpen");
  enum_ = Bind<LPCALYXXACCTENUM>(handle_, "CalyXXAcctEnum");
  write_ = Bind<LPCALYXXACCTWRITE>(handle_, "CalyXXAcctWrite");
  close_ = Bind<LPCALYXXCLOSE>(handle_, "CalyXXClose");
  // Calling through a missing entry would crash: such a library is not used at all.
  if (!open_ || !enum_ || !write_ || !close_) Release();
}

TCalypsoLibrary::~TCalypsoLibrary() { Release(); }

// May run repeatedly, as the constructor and destructor do. Clearing the pointers makes Loaded()
// false and keeps no address inside the unloaded library.
void TCalypsoLibrary::Release() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  open_ = nullptr;
  enum_ = nullptr;
  write_ = nullptr;
  close_ = nullptr;
}

// The mailbox handle is written through the reference by the library; the status tells whether it
// can be used.
CALYXX_STATUS TCalypsoLibrary::Open(const std::string& path, const std::string& password,
                                    CALYXX_HANDLE& mailbox) const {
  return open_(path.c_str(), password.c_str(), &mailbox);
}
CALYXX_STATUS TCalypsoLibrary::AcctEnum(CALYXX_HANDLE mailbox, std::int32_t& cursor,
                                        CalyXXAccount& account) const {
  return enum_(mailbox, &cursor, &account);
}
CALYXX_STATUS TCalypsoLibrary::AcctWrite(CALYXX_HANDLE mailbox, std::int32_t cursor,
                                         const CalyXXAccount& account) const {
  return write_(mailbox, cursor, &account);
}
CALYXX_STATUS TCalypsoLibrary::Close(CALYXX_HANDLE mailbox) const { return close_(mailbox); }

}  // namespace tesser
