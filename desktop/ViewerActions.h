#pragma once
// What the file viewer offers for the focused node: the buttons enabled and the pop-up menu's items
// shown, as one record that the window applies. Nothing here raises.
namespace tesser {

struct TViewerActions {
  // Buttons: enabled.
  bool ArchiveButton = false;  // "&Archive"
  bool ExtractButton = false;  // "&Extract"
  bool ShredButton = false;    // "&Shred"
  bool SignButton = false;     // "Sig&n"
  // Items of the viewer's pop-up menu: shown. The form shows every item until the first update.
  bool Open = true;
  bool Close = true;
  bool Separator1 = true;  // after "Close"
  bool TesserArchive = true;
  bool WinZipArchive = true;
  bool Extract = true;
  bool Shred = true;
  bool Sign = true;
  bool Separator2 = true;  // after "Sign"
  bool RemoveFromViewer = true;
  bool ClearViewer = true;
  bool Separator3 = true;  // after "Clear viewer"

  bool operator==(const TViewerActions&) const = default;
};

// Action mask bits, from the top: 8 close, 4 extract, 2 archive, shred and sign, 1 open.
inline constexpr int kActionClose = 8;
inline constexpr int kActionExtract = 4;
inline constexpr int kActionArchive = 2;
inline constexpr int kActionOpen = 1;
// The mask of a kind with no actions of its own: the actions stay as they are.
inline constexpr int kActionsUnchanged = -1;

// The actions after an update with mask: the buttons and items the mask does not name are disabled and
// hidden, except "Clear viewer" and its separator, which a mask of 0 leaves as they were.
TViewerActions UpdateActions(TViewerActions actions, int mask);

}  // namespace tesser
