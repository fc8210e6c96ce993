/*
 * Keeps profiles, an address book and mail as plain files under one root folder. Each message is a
 * numbered folder with a message.ini and copies of its attachments, in "outbox" when posted and in
 * "store" when saved. A new message is built in a hidden NewFolder by WriteMessageFolder and then
 * renamed to its number, so a numbered folder appears with its contents complete. Saving, reading
 * and deleting saved messages take a StoreLock; posting takes none and relies on the rename to
 * settle who gets a number. Failures leave as MapiFailure with a result code.
 */
#include "platform/mapi32/MapiStore.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/DateTime.h"
#include "platform/FileSync.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"
#include "platform/PrivateFolder.h"
#include "platform/UniqueFd.h"

namespace tesser::mapi32 {
namespace fs = std::filesystem;

namespace {

// Holds the sections Profiles, Settings and Address Book, directly under the root.
constexpr char kSettingsFile[] = "mapi.ini";
constexpr char kMessageFile[] = "message.ini";
constexpr char kOutbox[] = "outbox";
constexpr char kSaved[] = "store";
// Numbered folders beyond this many digits are not ours.
constexpr std::size_t kMaxIdDigits = 18;
// Attempts to claim the next number while other senders claim theirs.
constexpr int kClaimAttempts = 1000;

// The error number is a parameter because a cleanup call between the failure and this one, such as
// close, may change errno.
[[noreturn]] void Fail(MAPI_ULONG code, const std::string& what, const std::string& path, int err) {
  throw MapiFailure(code, what + " " + path + ": " + std::strerror(err));
}

// ---- texts in message.ini

std::string Escape(std::string_view text) {
  // Keeps a text of several lines on one line of the ini file. Line breaks become the
  // two-character forms \r and \n, and Unescape turns them back.
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      // Must be doubled, or a text such as C:\new would come back with a line break in place of
      // \n.
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A single backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    // Any character other than r and n stands for itself, which is how a doubled backslash becomes
    // one again.
    out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return out;
}

std::string ReadText(const IniFile& ini, std::string_view section, std::string_view key) {
  return Unescape(ini.ReadString(section, key, ""));
}

// Names the ini sections of a message: prefix "File" and 1 give "File1". Callers count from 1.
std::string Numbered(std::string_view prefix, std::size_t i) {
  return std::string(prefix) + std::to_string(i);
}

// Accepts "1" and "42" but not "", "007" or "../1". Because every id passes this test before it
// becomes part of a path, it cannot lead out of the store. Eighteen digits fit in 64 bits, so
// std::stoull can take any accepted id.
bool IsId(std::string_view name) {
  return !name.empty() && name.size() <= kMaxIdDigits && name.front() != '0' &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Ids in numeric order: a shorter one is smaller.
bool IdLess(const std::string& a, const std::string& b) {
  // Puts "9" before "10", which a plain text comparison would not. This holds because IsId refuses
  // leading zeros.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Skips plain files and names such as ".lock" and ".new-" folders. A folder that does not exist
// gives an empty list, not an error.
std::vector<std::string> ListIds(const std::string& folder) {
  std::vector<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsId(name) && it->is_directory(ec)) ids.push_back(name);
  }
  std::sort(ids.begin(), ids.end(), IdLess);
  return ids;
}

// Needs the sorted list from ListIds, whose last entry is the highest. Gaps are not filled: 1, 2
// and 5 give 6.
std::string NextId(const std::vector<std::string>& ids) {
  return ids.empty() ? "1" : std::to_string(std::stoull(ids.back()) + 1);
}

// The store holds profile passwords and mail: its folders are the user's alone.
void MakeFolder(const std::string& folder) {
  const std::error_code ec = CreatePrivateFolders(folder);
  if (ec) throw MapiFailure(MAPI_E_FAILURE, "Cannot create " + folder + ": " + ec.message());
}

// A hidden folder that is removed again unless it was renamed into place.
class NewFolder {
 public:
  // Made inside the parent so that the later rename stays within one file system. The leading dot
  // keeps ListIds from taking it for a message.
  explicit NewFolder(const std::string& parent) {
    MakeFolder(parent);
    std::string pattern = JoinPath(parent, ".new-XXXXXX");
    // mkdtemp replaces the X characters in place and creates the folder under a name not yet in
    // use, so concurrent writers each get their own.
    if (!::mkdtemp(pattern.data())) Fail(MAPI_E_FAILURE, "Cannot create a folder in", parent, errno);
    path_ = pattern;
  }
  ~NewFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Removes a half-written message when an exception leaves the function that was building it.
    // Errors are dropped, since a destructor must not throw.
    fs::remove_all(path_, ignored);
  }
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Call this once the folder has been renamed; the destructor then has nothing to remove.
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// An exclusive lock on the saved messages, so that replacing, marking and deleting do not interleave.
class StoreLock {
 public:
  // Waits until the lock is free. Each object opens the lock file anew, so flock also keeps
  // threads of the same process apart. For the same reason a thread that already holds the lock
  // would wait on itself forever, so the methods that take it must not call one another.
  explicit StoreLock(const std::string& folder) {
    MakeFolder(folder);
    const std::string path = JoinPath(folder, ".lock");
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) Fail(MAPI_E_FAILURE, "Cannot open", path, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      const int err = errno;
      ::close(fd_);
      Fail(MAPI_E_FAILURE, "Cannot lock", path, err);
    }
  }
  // Closing the descriptor releases the lock. The lock file itself stays for the next user.
  ~StoreLock() { ::close(fd_); }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

void WriteWhole(const std::string& path, std::string_view text) {
  // O_EXCL makes this fail if the file already exists, so nothing is overwritten.
  UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.Get() < 0) Fail(MAPI_E_FAILURE, "Cannot create", path, errno);
  for (std::size_t done = 0; done < text.size();) {
    // One write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is simply repeated.
    const ssize_t put = ::write(out.Get(), text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail(errno == ENOSPC ? MAPI_E_DISK_FULL : MAPI_E_FAILURE, "Cannot write", path, errno);
    done += static_cast<std::size_t>(put);
  }
  // Flushed here because Claim and Save flush just the folders, and a renamed folder must not hold
  // a file whose contents never reached the disk.
  if (::fsync(out.Get()) != 0 || out.Close() != 0) Fail(MAPI_E_FAILURE, "Cannot write", path, errno);
}

void CopyAttachment(const std::string& source, const std::string& target) {
  struct stat st {};
  // Folders, pipes and devices are refused before the open; opening a pipe could block until
  // someone writes to it. A symbolic link to a regular file is accepted, since stat follows links.
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw MapiFailure(MAPI_E_ATTACHMENT_NOT_FOUND, "Attachment not found: " + source);
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) Fail(MAPI_E_ATTACHMENT_OPEN_FAILURE, "Cannot open attachment", source, errno);
  // The target must not exist yet, which CopyName provides for by avoiding the names already
  // taken.
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.Get() < 0) Fail(MAPI_E_ATTACHMENT_WRITE_FAILURE, "Cannot create", target, errno);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(MAPI_E_ATTACHMENT_OPEN_FAILURE, "Cannot read attachment", source, errno);
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.Get(), buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) Fail(MAPI_E_ATTACHMENT_WRITE_FAILURE, "Cannot write", target, errno);
      done += put;
    }
  }
  if (::fsync(out.Get()) != 0 || out.Close() != 0)
    Fail(MAPI_E_ATTACHMENT_WRITE_FAILURE, "Cannot write", target, errno);
}

// The name a copy gets in the message folder: the last part of the shown name, never hidden, never
// message.ini and never a name an earlier attachment took (case ignored).
std::string CopyName(const StoredFile& file, const std::vector<std::string>& taken) {
  // The shown name decides, and the path is used when there is none.
  std::string name = FromStoredPath(file.fileName.empty() ? file.pathName : file.fileName);
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty() || name == "." || name == "..") name = "attachment";
  // Turns ".profile" into "_.profile".
  if (name.front() == '.') name.insert(0, "_");
  const auto used = [&](const std::string& candidate) {
    return SameTextAscii(candidate, kMessageFile) ||
           std::any_of(taken.begin(), taken.end(),
                       [&](const std::string& t) { return SameTextAscii(t, candidate); });
  };
  if (!used(name)) return name;
  // The number goes before the last extension: a second "report.pdf" becomes "report (2).pdf", a
  // third "report (3).pdf". A name without a dot gets it at the end.
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (std::size_t n = 2;; ++n) {
    const std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!used(candidate)) return candidate;
  }
}

// The published form of a date received.
std::string ReceivedNow() { return FormatDateTime("yyyy/mm/dd hh:nn", tesser::Now()); }

void WriteMessageFolder(const std::string& folder, const StoredMessage& message, std::string_view profile) {
  // The ini text is built in memory and written after the attachments are copied, since the name
  // each copy gets has to be recorded in it.
  const std::string ini_path = JoinPath(folder, kMessageFile);
  IniDocument ini = IniDocument::Parse("", ini_path);
  ini.Set("Message", "Subject", Escape(message.subject));
  ini.Set("Message", "NoteText", Escape(message.noteText));
  ini.Set("Message", "MessageType", Escape(message.messageType));
  ini.Set("Message", "DateReceived",
          Escape(message.dateReceived.empty() ? ReceivedNow() : message.dateReceived));
  ini.Set("Message", "ConversationID", Escape(message.conversationId));
  ini.Set("Message", "Flags", std::to_string(message.flags));
  ini.Set("Message", "Profile", Escape(profile));
  ini.Set("Message", "Recipients", std::to_string(message.recipients.size()));
  ini.Set("Message", "Files", std::to_string(message.files.size()));
  for (std::size_t i = 0; i < message.recipients.size(); ++i) {
    const StoredRecipient& r = message.recipients[i];
    const std::string section = Numbered("Recipient", i + 1);
    ini.Set(section, "Class", std::to_string(r.recipClass));
    ini.Set(section, "Name", Escape(r.name));
    ini.Set(section, "Address", Escape(r.address));
  }
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < message.files.size(); ++i) {
    const StoredFile& f = message.files[i];
    const std::string copy = CopyName(f, taken);
    // A missing or unreadable attachment throws here, and the caller's NewFolder then removes what
    // was written so far.
    CopyAttachment(f.pathName, JoinPath(folder, copy));
    taken.push_back(copy);
    const std::string section = Numbered("File", i + 1);
    ini.Set(section, "FileName", Escape(f.fileName));
    ini.Set(section, "Stored", Escape(copy));
    ini.Set(section, "PathName", Escape(f.pathName));
    // Stored as a signed number, so a position of 0xFFFFFFFF is written as -1, the same value
    // ReadMessageFolder assumes when the key is absent.
    ini.Set(section, "Position", std::to_string(static_cast<std::int32_t>(f.position)));
  }
  WriteWhole(ini_path, ini.Text());
}

StoredMessage ReadMessageFolder(const std::string& folder) {
  const IniFile ini(JoinPath(folder, kMessageFile));
  StoredMessage message;
  message.subject = ReadText(ini, "Message", "Subject");
  message.noteText = ReadText(ini, "Message", "NoteText");
  message.messageType = ReadText(ini, "Message", "MessageType");
  message.dateReceived = ReadText(ini, "Message", "DateReceived");
  message.conversationId = ReadText(ini, "Message", "ConversationID");
  message.flags = static_cast<MAPI_FLAGS>(ini.ReadInteger("Message", "Flags", 0));
  // The counts come from a file: bound them by what the file can hold.
  const auto count = [&](const char* key) {
    return static_cast<std::size_t>(std::clamp(ini.ReadInteger("Message", key, 0), 0, 100000));
  };
  for (std::size_t i = 1, n = count("Recipients"); i <= n; ++i) {
    const std::string section = Numbered("Recipient", i);
    // Sections are numbered without gaps, so the first missing one ends the list even if the count
    // promises more.
    if (!ini.SectionExists(section)) break;
    message.recipients.push_back({static_cast<MAPI_ULONG>(ini.ReadInteger(section, "Class", MAPI_TO)),
                                  ReadText(ini, section, "Name"), ReadText(ini, section, "Address")});
  }
  for (std::size_t i = 1, n = count("Files"); i <= n; ++i) {
    const std::string section = Numbered("File", i);
    if (!ini.SectionExists(section)) break;
    std::string stored = FromStoredPath(ReadText(ini, section, "Stored"));
    // The name must stay within the message folder; an entry that is empty, has a slash or is a
    // dot name is left out and the others are still read.
    if (stored.empty() || stored.find('/') != std::string::npos || stored == "." || stored == "..") continue;
    // The path given out is that of the copy in the store, not the original path recorded beside
    // it.
    message.files.push_back({JoinPath(folder, stored), ReadText(ini, section, "FileName"),
                             static_cast<MAPI_ULONG>(ini.ReadInteger(section, "Position", -1))});
  }
  return message;
}

// Renames folder to parent/<n> for the first free n after the highest in use; returns n. The folder is
// flushed before the rename that files it and the parent after, so a message filed before a power loss
// is there whole after it.
std::string Claim(NewFolder& folder, const std::string& parent) {
  SyncFolder(folder.Path());
  std::string id = NextId(ListIds(parent));
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const std::string target = JoinPath(parent, id);
    // The rename both tests and takes the number in one step, so two senders cannot get the same
    // one. If 13 was free when listed but is filled by another sender first, the rename fails and
    // 14 is tried.
    if (::rename(folder.Path().c_str(), target.c_str()) == 0) {
      folder.Release();
      SyncFolder(parent);
      return id;
    }
    // Only a target that is already occupied is worth another number; any other error would come
    // back for the next one too.
    if (errno != EEXIST && errno != ENOTEMPTY) Fail(MAPI_E_FAILURE, "Cannot file message as", target, errno);
    id = std::to_string(std::stoull(id) + 1);
  }
  throw MapiFailure(MAPI_E_FAILURE, "Cannot find a free number in " + parent);
}

}  // namespace

std::string MapiStore::DefaultRoot() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  // A relative XDG_DATA_HOME is ignored, as it would depend on the current folder. With HOME set
  // to /home/user the result is then /home/user/.local/share/tessermail/mapi.
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = JoinPath(home && home[0] ? home : "/", ".local/share");
  }
  return JoinPath(base, "tessermail/mapi");
}

bool MapiStore::CheckLogon(std::string_view profile, std::string_view password) const {
  const IniFile ini(JoinPath(root_, kSettingsFile));
  // Tells an unknown profile from one with an empty password. Without this test the default ""
  // from ReadString would let any unknown name pass with no password.
  if (profile.empty() || !ini.ValueExists("Profiles", profile)) return false;
  return ini.ReadString("Profiles", profile, "") == password;
}

std::string MapiStore::DefaultProfile() const {
  return IniFile(JoinPath(root_, kSettingsFile)).ReadString("Settings", "DefaultProfile", "");
}

std::vector<AddressEntry> MapiStore::AddressBook() const {
  std::vector<AddressEntry> book;
  for (const std::string& line : IniFile(JoinPath(root_, kSettingsFile)).ReadSectionValues("Address Book")) {
    // A line without '=' serves as both name and address: eq is then npos, and eq + 1 wraps round
    // to 0, so both calls return the whole line.
    const std::size_t eq = line.find('=');
    book.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  return book;
}

Resolution MapiStore::Resolve(std::string_view name) const {
  Resolution result;
  const std::vector<AddressEntry> book = AddressBook();
  // Exact matches on name or address come first, so an entry "Ann" is found even when "Anna"
  // begins the same way. Later steps accept a written address, then the start of a name or
  // address.
  for (const AddressEntry& entry : book) {
    if (SameTextAscii(entry.name, name) || SameTextAscii(entry.address, name)) {
      result.code = SUCCESS_SUCCESS;
      result.entry = entry;
      return result;
    }
  }
  // "Name" <address> as mail programs write a recipient: the book's entry of that address, else the two.
  if (const std::size_t open = name.rfind('<'); open != std::string_view::npos && name.size() > open + 2 &&
                                                 name.back() == '>') {
    // In Ann <a@b> the bracket is at 4 and the length is 9, so the address starts at 5 and has 9 -
    // 4 - 2 = 3 characters.
    const std::string_view address = name.substr(open + 1, name.size() - open - 2);
    if (address.find('@') != std::string_view::npos) {
      result.code = SUCCESS_SUCCESS;
      for (const AddressEntry& entry : book) {
        if (SameTextAscii(entry.address, address)) {
          result.entry = entry;
          return result;
        }
      }
      std::string_view shown = name.substr(0, open);
      while (!shown.empty() && (shown.front() == ' ' || shown.front() == '"')) shown.remove_prefix(1);
      while (!shown.empty() && (shown.back() == ' ' || shown.back() == '"')) shown.remove_suffix(1);
      // Spaces and quotes around the name are gone by now; if nothing is left, the address serves
      // as the name.
      result.entry = {std::string(shown.empty() ? address : shown), std::string(address)};
      return result;
    }
  }
  // Anything else with an @ is taken as an address the book does not know. This comes before the
  // search by beginnings, so a partly typed address with an @ is not completed from the book.
  if (name.find('@') != std::string_view::npos) {
    result.code = SUCCESS_SUCCESS;
    result.entry = {std::string(name), std::string(name)};
    return result;
  }
  const auto begins = [&](const std::string& text) {
    // An empty name is excluded because it would be the beginning of every entry.
    return !name.empty() && text.size() >= name.size() && SameTextAscii(text.substr(0, name.size()), name);
  };
  for (const AddressEntry& entry : book)
    if (begins(entry.name) || begins(entry.address)) result.candidates.push_back(entry);
  if (result.candidates.size() == 1) {
    result.code = SUCCESS_SUCCESS;
    result.entry = result.candidates.front();
    result.candidates.clear();
  } else if (result.candidates.empty()) {
    result.code = MAPI_E_UNKNOWN_RECIPIENT;
    // With no match the whole book is offered, so that a dialog has something to choose from. An
    // ambiguous name offers just the entries that matched.
    result.candidates = book;
  } else {
    result.code = MAPI_E_AMBIGUOUS_RECIPIENT;
  }
  return result;
}

// Returns the path of the filed folder, not its number. If anything throws before the rename, the
// hidden folder is removed and the outbox has no new number.
std::string MapiStore::Post(const StoredMessage& message, std::string_view profile) const {
  const std::string outbox = JoinPath(root_, kOutbox);
  NewFolder folder(outbox);
  WriteMessageFolder(folder.Path(), message, profile);
  return JoinPath(outbox, Claim(folder, outbox));
}

std::string MapiStore::MessageFolder(std::string_view id) const {
  if (!IsId(id)) throw MapiFailure(MAPI_E_INVALID_MESSAGE, "No message " + std::string(id));
  return JoinPath(JoinPath(root_, kSaved), id);
}

// With an empty id the message gets the next free number; otherwise it replaces the saved message
// of that id, which must exist. The lock is declared first and so released last, after both hidden
// folders have been cleaned up.
std::string MapiStore::Save(const StoredMessage& message, std::string_view id) const {
  const std::string saved = JoinPath(root_, kSaved);
  StoreLock lock(saved);
  NewFolder folder(saved);
  // Written before the old message is moved, so attachments whose paths point into the message
  // being replaced can still be copied.
  WriteMessageFolder(folder.Path(), message, "");
  if (id.empty()) return Claim(folder, saved);

  const std::string target = MessageFolder(id);
  SyncFolder(folder.Path());
  NewFolder old(saved);
  // The old message moves aside first, since a folder cannot be renamed over one that holds files.
  const std::string aside = JoinPath(old.Path(), "message");
  // This rename also shows whether the id exists. From here on, old owns the previous message and
  // deletes it when the function ends.
  if (::rename(target.c_str(), aside.c_str()) != 0) {
    if (errno == ENOENT) throw MapiFailure(MAPI_E_INVALID_MESSAGE, "No message " + std::string(id));
    Fail(MAPI_E_FAILURE, "Cannot replace", target, errno);
  }
  if (::rename(folder.Path().c_str(), target.c_str()) != 0) {
    // The error is kept, since the rename that puts the old message back may change errno. That
    // rename has to come before old is destroyed, or the previous message would be deleted with
    // it.
    const int err = errno;
    ::rename(aside.c_str(), target.c_str());
    Fail(MAPI_E_FAILURE, "Cannot replace", target, err);
  }
  folder.Release();
  SyncFolder(saved);
  return std::string(id);
}

std::optional<std::string> MapiStore::NextMessageId(std::string_view seed, bool unread_only) const {
  if (!seed.empty() && !IsId(seed))
    throw MapiFailure(MAPI_E_INVALID_MESSAGE, "No message " + std::string(seed));
  const std::string after(seed);
  for (const std::string& id : ListIds(JoinPath(root_, kSaved))) {
    // The seed need not exist any more: after 9 has been deleted, seed "9" still leads on to "10".
    if (!seed.empty() && !IdLess(after, id)) continue;
    if (unread_only &&
        (IniFile(JoinPath(MessageFolder(id), kMessageFile)).ReadInteger("Message", "Flags", 0) &
         MAPI_UNREAD) == 0)
      continue;
    return id;
  }
  return std::nullopt;
}

StoredMessage MapiStore::Read(std::string_view id, bool peek) const {
  // Checks the id before the lock is taken, so a malformed one is refused without creating the
  // store folder.
  const std::string folder = MessageFolder(id);
  // Needed for reading too, since a concurrent Save moves the message folder away for a moment and
  // this call may itself rewrite the flags.
  StoreLock lock(JoinPath(root_, kSaved));
  struct stat st {};
  if (::stat(JoinPath(folder, kMessageFile).c_str(), &st) != 0)
    throw MapiFailure(MAPI_E_INVALID_MESSAGE, "No message " + std::string(id));
  StoredMessage message = ReadMessageFolder(folder);
  if (!peek && (message.flags & MAPI_UNREAD) != 0) {
    // Cleared in the returned message as well as in the file, so the caller sees the message as
    // already read.
    message.flags &= ~static_cast<MAPI_FLAGS>(MAPI_UNREAD);
    IniFile(JoinPath(folder, kMessageFile))
        .WriteInteger("Message", "Flags", static_cast<std::int32_t>(message.flags));
  }
  return message;
}

void MapiStore::Delete(std::string_view id) const {
  const std::string folder = MessageFolder(id);
  StoreLock lock(JoinPath(root_, kSaved));
  std::error_code ec;
  // Tested separately because remove_all reports no error for a folder that does not exist, and a
  // wrong id would look like a successful delete.
  if (!fs::is_directory(folder, ec))
    throw MapiFailure(MAPI_E_INVALID_MESSAGE, "No message " + std::string(id));
  fs::remove_all(folder, ec);
  if (ec) throw MapiFailure(MAPI_E_FAILURE, "Cannot delete " + folder + ": " + ec.message());
}

}  // namespace tesser::mapi32
