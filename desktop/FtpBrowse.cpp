/*
 * Fills the file viewer's tree from FTP listings. Connecting a site adds a node that holds the
 * client and lists its root; opening a folder climbs to that site node, borrows its client and
 * lists below the folder. Both go through one step that connects if needed, fetches into the
 * settings' single listing file and turns it into nodes, so one listing must be loaded before the
 * next is fetched.
 */
#include "desktop/FtpBrowse.h"

#include "desktop/FtpListing.h"

namespace tesser {

bool ChangeFTPFolder(std::string_view folder, const std::string& listing_file, IFtpClient& client) {
  return client.List(JoinRemotePath(client.StartFolder, folder), listing_file);
}

void LoadFTPListing(const std::string& listing_file, TViewerSession& viewer, TMSTreeNode& node) {
  const TViewerItem* parent = node.Data;
  // A site's FullPath is its key ID, not a remote path, so entries directly below it get an empty
  // parent path.
  const std::string parent_path = parent && parent->Kind != vkFTPSite ? parent->FullPath : "";
  for (TFTPListingEntry& entry : ReadFTPListing(listing_file, parent_path)) {
    const TViewerList list = entry.Kind == vkFTPFolder ? TViewerList::Containers : TViewerList::Files;
    TViewerItem& item =
        viewer.NewViewerItem(list, std::move(entry.FullPath), std::move(entry.Shown), entry.Kind);
    viewer.AddViewerNode(item, &node);
  }
}

bool BrowseFTPFolder(TViewerSession& viewer, TMSTreeNode& node, IFtpClient& client, TFTPAccounts& accounts,
                     std::string_view key_id, std::string_view folder) {
  const std::string& listing_file = accounts.Settings().ListingFile;
  if (!accounts.ConnectFTPAccount(key_id, client) || !ChangeFTPFolder(folder, listing_file, client))
    return false;
  LoadFTPListing(listing_file, viewer, node);
  return true;
}

TMSTreeNode* ConnectFTPSite(TViewerSession& viewer, TFTPAccounts& accounts, IDesktopMessages& messages,
                            std::string_view display_line, std::shared_ptr<IFtpClient> client) {
  const std::string key_id = KeyIdOfDisplayName(display_line);
  if (client) client->TimeoutSeconds = accounts.Settings().TimeoutSeconds;
  if (!client || !accounts.ConnectFTPAccount(key_id, *client)) {
    client.reset();
    messages.ShowError(kFTPConnectFailed);
    return nullptr;
  }
  TViewerItem& site =
      viewer.NewViewerItem(TViewerList::Containers, key_id, OwnerOfDisplayName(display_line), vkFTPSite);
  site.FTPClient = client;
  TMSTreeNode& node = viewer.AddViewerNode(site, nullptr);
  // The result is ignored: a site that connected stays in the tree even when its root cannot be
  // listed.
  BrowseFTPFolder(viewer, node, *client, accounts, key_id, "");
  viewer.Tree().Sort(TViewerSession::CompareNodeTypes);
  return &node;
}

bool OpenFTPFolder(TViewerSession& viewer, TFTPAccounts& accounts, TMSTreeNode& folder_node) {
  // An empty folder gets no children, so opening it again fetches its listing again.
  if (!folder_node.Children().empty() || !folder_node.Data || folder_node.Data->Kind != vkFTPFolder)
    return false;
  const TMSTreeNode* site = folder_node.Parent();
  while (site && !(site->Data && site->Data->Kind == vkFTPSite)) site = site->Parent();
  if (!site || !site->Data->FTPClient) return false;
  // The site's FullPath is the key ID, which lets a client that lost its connection log in again.
  if (!BrowseFTPFolder(viewer, folder_node, *site->Data->FTPClient, accounts, site->Data->FullPath,
                       folder_node.Data->FullPath))
    return false;
  viewer.Tree().SetExpanded(folder_node, true);
  return true;
}

}  // namespace tesser
