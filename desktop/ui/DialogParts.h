#pragma once
// Pieces the encrypt, extract and shred dialogs share: the target folder (a box of recent folders over a
// folder tree), the choice of all files or the selected ones, and an error text with the engine's reason.
// Nothing here raises.
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QRadioButton;
class QWidget;

namespace tesser {

class TFolderTree;
class TTesserCrypto;

// A label, the editable box (the desktop folder, its list the section's recent folders of the lists
// file) and below it the folder tree, whose current folder goes into the box.
class TTargetFolder {
 public:
  TTargetFolder(QWidget* parent, int x, int y, int width, int tree_height, std::string lists_file,
                std::string_view section, const std::string& desktop_folder, const char* caption);

  // The height the three take.
  int Height() const { return height_; }
  // The folder as typed, without a final "/" (the root stays "/").
  std::string Folder() const;
  // Puts the folder at the top of the recent list and rewrites the section; one that cannot be
  // remembered is left out.
  void Remember();

  QComboBox& Box() const { return *box_; }
  TFolderTree& Tree() const { return *tree_; }
  const std::vector<std::string>& Recent() const { return recent_; }

 private:
  std::string lists_file_;
  std::string section_;
  std::vector<std::string> recent_;
  QComboBox* box_;
  TFolderTree* tree_;
  int height_;
};

// "All files" and "Selected files" side by side, the second checked.
void MakeFilesChoice(QWidget* parent, int x, int y, QRadioButton*& all_files, QRadioButton*& selected_files);

// The text, and the engine's last error on a second line when there is one.
std::string WithReason(const std::string& text, const TTesserCrypto& engine);

}  // namespace tesser
