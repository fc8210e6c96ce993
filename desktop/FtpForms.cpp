/*
 * Turns account and key display lines into what the FTP menus and dialogs show, and the user's
 * choices back into account calls. A line goes out as a menu hint or tree node and comes back as a
 * string, from which the key ID is cut. Nothing is kept between calls, so menus and trees show the
 * tables as of their last building.
 */
#include "desktop/FtpForms.h"

#include "desktop/DesktopStrings.h"

namespace tesser {

std::vector<TFTPMenuEntry> FTPMenuEntries(TFTPAccounts& accounts) {
  std::vector<std::string> lines;
  accounts.ListFTPAccounts(lines);
  std::vector<TFTPMenuEntry> entries;
  // Braced initialisers run left to right, so the caption is taken from the line before the line
  // is moved into the hint.
  for (std::string& line : lines) entries.push_back({OwnerOfDisplayName(line), std::move(line)});
  return entries;
}

bool RemoveFTPAccountEntry(TFTPAccounts& accounts, IDesktopMessages& messages, std::string_view hint) {
  if (accounts.RemoveFTPAccount(KeyIdOfDisplayName(hint))) return true;
  messages.ShowError(kFTPRemoveFailed);
  return false;
}

TKeyTreeNode* LoadFTPKeyTree(TDesktopFileSet& files, TKeyNodeTree& tree) {
  tree.Clear();
  TKeyTreeNode* first = nullptr;
  for (const bool own : {true, false}) {
    // LoadKeyTree clears the tree it is given and nests by group and owner; the scratch tree takes
    // that, and only the lines go on, flat under the root.
    TKeyNodeTree scratch;
    const std::vector<std::string> lines = LoadKeyTree(files, own, scratch);
    TKeyTreeNode& root = tree.Add(nullptr, own ? kFTPMyKeysRoot : kFTPRecipientsRoot);
    for (const std::string& line : lines) {
      TKeyTreeNode& node = tree.Add(&root, line, kKeyLeafImage);
      // Own keys come first, so a recipient key becomes the default only when there is no own key.
      if (!first) first = &node;
    }
  }
  return first;
}

std::string FTPKeyLineOf(TDesktopFileSet& files, std::string_view key_id) {
  if (key_id.empty()) return "";
  for (const bool own : {true, false}) {
    TKeyNodeTree scratch;
    for (const std::string& line : LoadKeyTree(files, own, scratch))
      if (KeyIdOfDisplayName(line) == key_id) return line;
  }
  return "";
}

bool NewFTPFieldsComplete(const TNewFTPFields& f) {
  if (f.Name.empty() || f.Server.empty() || f.Login.empty() || f.Password.empty()) return false;
  if (f.Name.find_first_of("/:") != std::string::npos) return false;
  // An empty Profile does not matter with ViaNetwork, nor an empty Proxy or Port without it.
  return f.ViaNetwork ? !f.Proxy.empty() && !f.Port.empty() : !f.Profile.empty();
}

TNewFTPResult AcceptNewFTPAccount(TFTPAccounts& accounts, IDesktopMessages& messages,
                                  const TNewFTPFields& f) {
  if (!accounts.FindFTPAccountByName(f.Name).empty()) {
    messages.ShowError(kFTPAccountExists);
    return TNewFTPResult::Stay;
  }
  TFTPAccount account;
  account.Name = f.Name;
  account.Server = f.Server;
  account.RootFolder = f.RootFolder;
  account.Login = f.Login;
  account.Password = f.Password;
  account.DefaultKeyId = KeyIdOfDisplayName(f.KeyLine);
  account.ViaProxy = f.ViaNetwork;
  // Proxy holds either the address or the dial-up profile; ViaProxy tells which.
  account.Proxy = f.ViaNetwork ? f.Proxy : f.Profile;
  account.ProxyPort = f.ViaNetwork ? f.Port : "";
  if (accounts.AddFTPAccount(std::move(account))) return TNewFTPResult::Added;
  messages.ShowError(kFTPAddFailed);
  return TNewFTPResult::Failed;
}

// Without a dot, find gives npos and the whole name stays: "notes" becomes "notes.twf", "a.tar.gz"
// becomes "a.twf".
std::string FTPArchiveNameOf(std::string_view remote_name) {
  return std::string(remote_name.substr(0, remote_name.find('.'))) + TExtStrings{}.Encrypted;
}

std::string FTPFolderOf(std::string_view remote_path) {
  const std::size_t slash = remote_path.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(remote_path.substr(0, slash));
}

}  // namespace tesser
