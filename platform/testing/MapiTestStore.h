/*
 * Gives a test an empty mail store and lets it look at the files the provider leaves there. The
 * constructor redirects XDG_DATA_HOME, so code that works out the store's default root afterwards
 * lands in this folder; the Add and Set methods then fill mapi.ini. Outbox and Saved list message
 * folders, whose paths go to MessageIni or Read.
 */
#pragma once
// A private mail store for our Simple MAPI provider: points XDG_DATA_HOME at a fresh folder for the
// fixture's lifetime and writes profiles and address book entries into the store's mapi.ini.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/testing/TempDir.h"

namespace tesser::testing {

class MapiTestStore {
 public:
  MapiTestStore() {
    // The old value is copied before setenv replaces it; saved_ stays empty when the variable was
    // unset, and the destructor then unsets it again.
    if (const char* old = ::getenv("XDG_DATA_HOME")) saved_ = old;
    ::setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
    std::filesystem::create_directories(Root());
  }
  ~MapiTestStore() {
    if (saved_)
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  MapiTestStore(const MapiTestStore&) = delete;
  MapiTestStore& operator=(const MapiTestStore&) = delete;

  std::filesystem::path Root() const { return data_.Path() / "tessermail" / "mapi"; }
  IniFile Settings() const { return IniFile((Root() / "mapi.ini").string()); }

  void AddProfile(const std::string& name, const std::string& password) {
    Settings().WriteString("Profiles", name, password);
  }
  void SetDefaultProfile(const std::string& name) {
    Settings().WriteString("Settings", "DefaultProfile", name);
  }
  void AddAddress(const std::string& name, const std::string& address) {
    Settings().WriteString("Address Book", name, address);
  }

  // The numbered folders of outbox/ or store/, in numeric order.
  std::vector<std::filesystem::path> Folders(const std::string& which) const {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // A folder that does not exist yet sets ec and ends the loop at once, so the list is empty
    // rather than an exception. Dot names are skipped because a message being filled has a hidden
    // name.
    for (std::filesystem::directory_iterator it(Root() / which, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().front() != '.') found.push_back(it->path());
    // Compared as numbers, since as text "10" would come before "2". stoull throws on a name that
    // does not start with a number.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::stoull(a.filename().string()) < std::stoull(b.filename().string());
    });
    return found;
  }
  std::vector<std::filesystem::path> Outbox() const { return Folders("outbox"); }
  std::vector<std::filesystem::path> Saved() const { return Folders("store"); }

  static IniFile MessageIni(const std::filesystem::path& folder) {
    return IniFile((folder / "message.ini").string());
  }
  // A text of message.ini with its escapes undone.
  static std::string Read(const std::filesystem::path& folder, const std::string& section,
                          const std::string& key) {
    const std::string raw = MessageIni(folder).ReadString(section, key, "");
    std::string text;
    // One pass from left to right, so an escaped backslash is used up before the next character is
    // looked at: the characters \\n give a backslash and the letter n, not a line break.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A lone backslash at the very end has nothing to escape and is kept as it is.
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        const char next = raw[++i];
        text += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
      } else {
        text += raw[i];
      }
    }
    return text;
  }

 private:
  TempDir data_;
  std::optional<std::string> saved_;
};

}  // namespace tesser::testing
