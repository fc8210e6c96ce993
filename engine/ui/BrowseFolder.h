#pragma once
// TBrowseFolder: a modal dialog for choosing a folder, with a title above the folder view, optional
// events while it shows, and the chosen folder's path shortened in a status line.
#include <functional>
#include <string>

#include "platform/Exception.h"

class QWidget;

namespace tesser {

TM_DECLARE_EXCEPTION(EBrowseFolder, Exception);

// The dialog flags and their numbers; kept for callers, the folder view always shows folders only.
enum TBrowseInfoFlag : unsigned {
  bfFileSysDirsOnly = 0x1,
  bfDontGoBelowDomain = 0x2,
  bfStatusText = 0x4,
  bfFileSysAncestors = 0x8,
  bfBrowseForComputer = 0x1000,
  bfBrowseForPrinter = 0x2000,
};
using TBrowseInfoFlagSet = unsigned;

// Roots of the folder view, with the numbers callers store.
enum TSHFolders : int {
  foDesktop = 0,
  foPrograms = 2,
  foControls = 3,
  foPrinters = 4,
  foPersonal = 5,
  foFavorites = 6,
  foStartup = 7,
  foRecent = 8,
  foSendto = 9,
  foRecycleBin = 10,
  foStartMenu = 11,
  foDesktopDirectory = 16,
  foMyComputer = 17,
  foNetwork = 18,
  foNetworkNeighborhood = 19,
  foFonts = 20,
  foTemplates = 21,
};

// The folder a root stands for here: "/" for the computer, the XDG folders where one has that job, else
// the home folder.
std::string SpecialFolderPath(TSHFolders folder);

class TBrowseFolder {
 public:
  static constexpr char kAlreadyShowing[] = "The browse dialog is already showing.";

  // dialog: the window that shows the folder view.
  using TBrowserInitializedEvent = std::function<void(QWidget* dialog, int callback_param)>;
  using TSelectionChangedEvent =
      std::function<void(QWidget* dialog, int callback_param, const std::string& path)>;

  explicit TBrowseFolder(QWidget* owner = nullptr) : owner_(owner) {}

  std::string Title;
  int CallbackParam = 0;
  TBrowseInfoFlagSet Flags = 0;
  bool ShowFullPath = false;
  TSHFolders Folder = foDesktop;
  TBrowserInitializedEvent OnInitialized;
  TSelectionChangedEvent OnSelectionChanged;

  // Shows the dialog modally: True and Path() when a folder was chosen, False when cancelled. Raises
  // EBrowseFolder while this object's dialog is already showing. An exception from an event handler
  // closes the dialog and comes out of Execute.
  bool Execute();

  // The chosen folder, and its last part.
  const std::string& Path() const { return path_; }
  const std::string& DisplayName() const { return display_name_; }
  bool Showing() const { return showing_; }

 private:
  QWidget* owner_;
  std::string path_;
  std::string display_name_;
  bool showing_ = false;
};

}  // namespace tesser
