#pragma once
// Small builders the manager's settings pages share: a titled group of radio buttons numbered from 0 in
// the order given (read and set with TUserSets::ItemIndex and SetItemIndex), and a labelled edit row.
#include <QString>
#include <initializer_list>

class QButtonGroup;
class QGroupBox;
class QGridLayout;
class QLineEdit;

namespace tesser {

// The group box and, in group, its buttons with ids 0, 1, ...; the group is owned by the box.
QGroupBox* RadioGroupBox(const QString& title, std::initializer_list<const char*> items,
                         QButtonGroup*& group);

// Adds a label and a new edit in row of the grid (label in column 0, edit in column 1); gives the edit.
QLineEdit* AddEditRow(QGridLayout& grid, int row, const QString& label);

}  // namespace tesser
