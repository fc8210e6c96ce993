#pragma once
// What the FTP menus and the two FTP dialogs decide, without their windows: the menu entries of the
// accounts, removing an account from its menu, the new-account form's completeness and its "&OK", the
// two-root key tree, and the store dialog's archive name for a clicked remote file. Messages go through
// the desktop's message service; nothing here raises but std::bad_alloc.
#include <string>
#include <string_view>
#include <vector>

#include "desktop/DesktopMessages.h"
#include "desktop/FtpAccounts.h"
#include "desktop/KeyTree.h"

namespace tesser {

inline constexpr char kFTPRemoveFailed[] = "Corrupt or irretreivable FTP account";
inline constexpr char kFTPAccountUnreadable[] = "Corrupt or Irretrievable FTP account";
inline constexpr char kFTPAccountExists[] =
    "An FTP account with the name specified already exists.  Please enter another.";
inline constexpr char kFTPAddFailed[] = "Could not add FTP account to TesserMail data";
inline constexpr char kFTPMyKeysRoot[] = "My Keys";
inline constexpr char kFTPRecipientsRoot[] = "Recipients";
inline constexpr char kFTPArchiveStem[] = "encrypted";

// --- The FTP menus of the main window: "Connect", "Remove Account", "Store at secure FTP archive site" ---
struct TFTPMenuEntry {
  std::string Caption;  // the account's name
  std::string Hint;     // its display line, which the handlers take the key ID from
};
std::vector<TFTPMenuEntry> FTPMenuEntries(TFTPAccounts& accounts);
// The "Remove Account" item: True when the account went (the menus are then rebuilt); else
// "Corrupt or irretreivable FTP account" is shown.
bool RemoveFTPAccountEntry(TFTPAccounts& accounts, IDesktopMessages& messages, std::string_view hint);

// --- The two-root key tree of both dialogs ---
// "My Keys" with the own keys and "Recipients" with the recipient keys, each line a child with the key
// image, the types that encryption offers in its order. Returns the first line's node (the default
// choice), null when there is no key.
TKeyTreeNode* LoadFTPKeyTree(TDesktopFileSet& files, TKeyNodeTree& tree);
// The display line of a key of the tree's types, own tables or recipient tables; "" when none.
std::string FTPKeyLineOf(TDesktopFileSet& files, std::string_view key_id);

// --- "Create New FTP Account" ---
struct TNewFTPFields {
  std::string Name, Server, RootFolder, Login, Password;
  bool ViaNetwork = true;  // "Local Area Network server", else "Dial up networking profile"
  std::string Proxy, Port = "21";
  std::string Profile;
  std::string KeyLine;  // the default key's display line
};
// The lengths the form's boxes take: name, server and root folder; login, password and proxy; port.
inline constexpr int kFTPLongBox = 64, kFTPShortBox = 32, kFTPPortBox = 4;
// "&OK" may be pressed: name, server, login and password filled, with the network choice address and
// port, with the dial-up choice a profile; and a name without "/" or ":", which would break the account's
// display line.
bool NewFTPFieldsComplete(const TNewFTPFields& fields);
enum class TNewFTPResult { Stay, Added, Failed };
// "&OK": an account of exactly this name: its message, and the form stays. Else the account is added,
// or "Could not add FTP account to TesserMail data" is shown; the form closes either way.
TNewFTPResult AcceptNewFTPAccount(TFTPAccounts& accounts, IDesktopMessages& messages,
                                  const TNewFTPFields& fields);

// --- " Secure FTP" ---
// A click on a remote file: its name up to the first "." + ".twf"; its folder (node path) is the target.
std::string FTPArchiveNameOf(std::string_view remote_name);
std::string FTPFolderOf(std::string_view remote_path);

}  // namespace tesser
