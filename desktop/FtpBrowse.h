#pragma once
// An FTP site in the file viewer: the "Connect" of an account adds its site node and lists its root; a
// double click on a folder that has no children yet lists that folder under it. Every listing fetches
// its folder by its whole path below the account's start folder, so nothing depends on the folder a
// connection was left in.
//
// Failure contract: nothing raises. A listing that cannot be fetched leaves the node without children;
// a site that cannot be connected is not added and "Failed to connect to FTP server using designated
// account" is shown.
#include <memory>
#include <string>
#include <string_view>

#include "desktop/DesktopMessages.h"
#include "desktop/FtpAccounts.h"
#include "desktop/FtpClient.h"
#include "desktop/ViewerSession.h"

namespace tesser {

inline constexpr char kFTPConnectFailed[] = "Failed to connect to FTP server using designated account";

// The folder (a node path; "" the start folder) listed into the listing file.
bool ChangeFTPFolder(std::string_view folder, const std::string& listing_file, IFtpClient& client);

// The listing file's entries as nodes under node: folders (kind 17) in the container list, files (kind
// 18) in the file list, each shown in lower case with the node path of its remote name. The file is
// deleted.
void LoadFTPListing(const std::string& listing_file, TViewerSession& viewer, TMSTreeNode& node);

// Connects the client to the account (when it is not), then lists the folder under node.
bool BrowseFTPFolder(TViewerSession& viewer, TMSTreeNode& node, IFtpClient& client, TFTPAccounts& accounts,
                     std::string_view key_id, std::string_view folder);

// The "Connect" item of an account's display line: a site item (kind 0, named after the account, its
// full path the key ID) holding the client, its node at the viewer's top level with the root listed under
// it, the viewer sorted. On failure the client is let go and the error shown. Returns the site's node.
TMSTreeNode* ConnectFTPSite(TViewerSession& viewer, TFTPAccounts& accounts, IDesktopMessages& messages,
                            std::string_view display_line, std::shared_ptr<IFtpClient> client);

// A double click on an FTP folder node: when it has no children yet, its site's client lists it under
// it and the node is expanded. False when nothing was listed.
bool OpenFTPFolder(TViewerSession& viewer, TFTPAccounts& accounts, TMSTreeNode& folder_node);

}  // namespace tesser
