/*
 * Lets the person narrow the drives that a search will cover. ChooseSearchDrives lists the roots,
 * turns them into choices with a tick each, shows them and stores the ticked ones as the new
 * search list. OK with nothing ticked still counts as a choice and returns true.
 */
#include "manager/ui/DrvForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "manager/DriveList.h"
#include "manager/ui/CheckLB.h"

namespace tesser {

TDrvForm::TDrvForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Select Drives to Search"));
  setModal(true);
  DrvList = new TCheckListBox(this);
  DrvList->setObjectName(QStringLiteral("DrvList"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DrvList);
  layout->addLayout(buttons);
  resize(260, 200);
}

bool ChooseSearchDrives(const DriveTable& drives, QWidget* parent) {
  std::vector<std::string> roots;
  ListSearchDrives(roots, drives);
  if (roots.size() <= 1) return true;

  std::vector<TDriveChoice> choices = DriveChoices(roots, drives);
  TDrvForm form(parent);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    form.DrvList->addItem(QString::fromStdString(choices[i].text));
    // Row i stands for choices[i] here and when the ticks are read back, so the list must not be
    // sorted or filtered. The item must exist before its tick can be set.
    form.DrvList->SetChecked(static_cast<int>(i), choices[i].ticked);
  }
  if (form.exec() != QDialog::Accepted) return false;
  for (std::size_t i = 0; i < choices.size(); ++i)
    choices[i].ticked = form.DrvList->Checked(static_cast<int>(i));
  SetSearchDrives(ChosenDrives(choices));
  return true;
}

}  // namespace tesser
