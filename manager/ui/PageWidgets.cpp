#include "manager/ui/PageWidgets.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tesser {

QGroupBox* RadioGroupBox(const QString& title, std::initializer_list<const char*> items,
                         QButtonGroup*& group) {
  auto* box = new QGroupBox(title);
  auto* column = new QVBoxLayout(box);
  group = new QButtonGroup(box);
  int id = 0;
  for (const char* item : items) {
    auto* button = new QRadioButton(QString::fromUtf8(item));
    group->addButton(button, id++);
    column->addWidget(button);
  }
  return box;
}

QLineEdit* AddEditRow(QGridLayout& grid, int row, const QString& label) {
  auto* edit = new QLineEdit;
  grid.addWidget(new QLabel(label), row, 0);
  grid.addWidget(edit, row, 1);
  return edit;
}

}  // namespace tesser
