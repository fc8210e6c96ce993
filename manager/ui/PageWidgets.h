#pragma once
// Small builders the manager's settings pages share: a titled group of radio buttons numbered from 0 in
// the order given (read and set with TUserSets::ItemIndex and SetItemIndex), and a labelled edit row.
#include <QString>
#include <initializer_list>

class QBoxLayout;
class QButtonGroup;
class QGroupBox;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace tesser {

// The group box and, in group, its buttons with ids 0, 1, ...; the group is owned by the box.
QGroupBox* RadioGroupBox(const QString& title, std::initializer_list<const char*> items,
                         QButtonGroup*& group);

// The page's columns stand side by side where its width holds them all, else one below the other, so
// that a narrow window scrolls the page only up and down. columns: the page's own top-level layout.
void StackColumnsWhenNarrow(QWidget& page, QBoxLayout& columns);

// Adds a label and a new edit in row of the grid (label in column 0, edit in column 1); gives the edit.
QLineEdit* AddEditRow(QGridLayout& grid, int row, const QString& label);

}  // namespace tesser
