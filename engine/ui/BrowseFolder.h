#pragma once
// TBrowseFolder: a modal dialog for choosing a folder, with a title above the folder view, optional
// events while it shows, and the chosen folder's path shortened in a status line.
#include <functional>
#include <string>

#include "platform/Exception.h"
#include "platform/SpecialFolder.h"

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
