#pragma once
// TAliasEditor ("Email Alias Editor"): a combo box of known addresses to choose or type a new one, the
// sorted list of a key's aliases, "Add" and "Delete", OK and Abort. Main thread only.
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;

namespace tesser {

class TAliasEditor : public QDialog {
 public:
  explicit TAliasEditor(QWidget* parent = nullptr);

  // The combo box's choices (its text emptied) and the list's entries.
  void Prepare(const std::vector<std::string>& choices, const std::vector<std::string>& aliases);
  std::vector<std::string> Aliases() const;
  // The entries joined with ",".
  std::string CommaText() const;

  // "Add": the combo box's text when not empty and not listed yet. "Delete": the selected entry.
  void AddClick();
  void DeleteClick();

  QComboBox* SelectEmail;
  QListWidget* Emails;
  QPushButton* Add;
  QPushButton* Delete;
  QPushButton* Ok;
  QPushButton* Abort;
};

}  // namespace tesser
