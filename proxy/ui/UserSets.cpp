/*
 * Builds the settings dialog and carries a TUserSetsValues into its widgets and back out.
 * SetValues keeps a copy of what it was given, because a radio group cannot show a type outside
 * its items; Values reads the widgets and turns to that copy only for a group with nothing
 * checked. A caller therefore sets the values, runs the dialog and reads them after acceptance.
 * The buttons merely end the dialog as accepted or rejected, and storing is left to the caller.
 */
#include "proxy/ui/UserSets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tesser {
namespace {

QSpinBox* SizeEdit(QWidget* parent) {
  auto* edit = new QSpinBox(parent);
  // The range must come before the value: a new spin box ends at 99 and would cut 16000 down to
  // that. Steps stop at the ends too, so one step down from 16000 gives 4000, and the next step up
  // gives 20000.
  edit->setRange(4000, 1000000);
  edit->setSingleStep(16000);
  edit->setValue(16000);
  return edit;
}

// A titled group of three radio items, the size edit under the last one.
QGroupBox* RadioGroup(QWidget* parent, const char* title, const char* const (&items)[3], QButtonGroup*& group,
                      QSpinBox*& size) {
  auto* box = new QGroupBox(QString::fromUtf8(title), parent);
  auto* layout = new QVBoxLayout(box);
  // The button group is not a widget and draws nothing; it only ties the items together. The box
  // owns it, so the pointer handed back lives as long as the box.
  group = new QButtonGroup(box);
  for (int i = 0; i < 3; ++i) {
    auto* item = new QRadioButton(QString::fromUtf8(items[i]), box);
    // The id is the item's position, 0 to 2, and is the number that goes into the options. Left to
    // itself Qt would hand out negative ids, which could not be used as positions.
    group->addButton(item, i);
    layout->addWidget(item);
  }
  size = SizeEdit(box);
  auto* row = new QHBoxLayout;
  row->addSpacing(24);
  row->addWidget(size);
  row->addStretch();
  layout->addLayout(row);
  return box;
}

}  // namespace

TUserSets::TUserSets(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("UserSets"));
  setWindowTitle(QStringLiteral("User Settings"));
  // The order of these texts fixes the meaning of the stored type: 0 compresses everything, 1
  // nothing, 2 only messages above the size. Moving an item would change what existing options
  // mean; the same holds for the decryption items.
  static const char* const kComp[3] = {"Compress All Messages", "Never Compress Messages",
                                       "Compress Messages of more than (bytes)"};
  static const char* const kDec[3] = {"Decrypt all messages on delivery", "Leave all messages encrypted",
                                      "Decrypt Messages of less than (bytes) "};
  Compression = RadioGroup(this, "Compression", kComp, SelectComp, CompMsg);
  Decryption = RadioGroup(this, "Decryption", kDec, SelectDec, DecSize);

  auto* misc = new QGroupBox(QStringLiteral("Miscellaneous"), this);
  auto* misc_layout = new QVBoxLayout(misc);
  ProgressDisplay = new QCheckBox(QStringLiteral("Hide the TesserMail Progress Displays"), misc);
  PassShare = new QCheckBox(QStringLiteral("Enable TesserMail Application Password Sharing"), misc);
  StartLogon = new QCheckBox(QStringLiteral("Log on to TesserMail at Startup"), misc);
  for (QCheckBox* box : {ProgressDisplay, PassShare, StartLogon}) misc_layout->addWidget(box);
  AutoLogoff = new QSpinBox(misc);
  AutoLogoff->setRange(0, 120);
  auto* idle = new QHBoxLayout;
  idle->addWidget(new QLabel(QStringLiteral("Auto Logoff if idle for "), misc));
  idle->addWidget(AutoLogoff);
  idle->addWidget(new QLabel(QStringLiteral("minutes"), misc));
  idle->addStretch();
  misc_layout->addLayout(idle);

  Update = new QPushButton(QStringLiteral("&Update"), this);
  // Enter presses Update; Escape rejects the dialog just as Cancel does.
  Update->setDefault(true);
  Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(Update, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Update);
  buttons->addWidget(Cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Compression);
  layout->addWidget(Decryption);
  layout->addWidget(misc);
  layout->addLayout(buttons);
}

int TUserSets::ItemIndex(const QButtonGroup& group) { return group.checkedId(); }

void TUserSets::SetItemIndex(QButtonGroup& group, int index) {
  // An exclusive group keeps one item checked: it lets go of all only while not exclusive.
  group.setExclusive(false);
  // Every item is set, not only the chosen one: index 1 checks the second and clears the others,
  // while index 7 matches none and clears all three.
  for (QAbstractButton* item : group.buttons()) item->setChecked(group.id(item) == index);
  group.setExclusive(true);
}

void TUserSets::SetValues(const TUserSetsValues& values) {
  loaded_ = values;
  SetItemIndex(*SelectComp, values.Options.CompType);
  // A spin box holds only values in its range, so a stored size of 1000 becomes 4000 here, and
  // Values() then returns 4000. Unlike the types, the sizes and minutes do not fall back to the
  // loaded copy.
  CompMsg->setValue(values.Options.CompSize);
  SetItemIndex(*SelectDec, values.Options.EncType);
  DecSize->setValue(values.Options.EncSize);
  ProgressDisplay->setChecked(values.Options.HideProg);
  PassShare->setChecked(values.PassShare);
  StartLogon->setChecked(values.StartLogon);
  AutoLogoff->setValue(values.AutoLogoff);
}

TUserSetsValues TUserSets::Values() const {
  TUserSetsValues values;
  const int comp = ItemIndex(*SelectComp);
  const int dec = ItemIndex(*SelectDec);
  // A loaded type of 7 leaves the group unchecked, comp is -1, and 7 is returned unchanged. Once
  // the person picks the first item, comp is 0 and replaces it.
  values.Options.CompType = comp < 0 ? loaded_.Options.CompType : comp;
  values.Options.CompSize = CompMsg->value();
  values.Options.EncType = dec < 0 ? loaded_.Options.EncType : dec;
  values.Options.EncSize = DecSize->value();
  values.Options.HideProg = ProgressDisplay->isChecked();
  values.PassShare = PassShare->isChecked();
  values.StartLogon = StartLogon->isChecked();
  values.AutoLogoff = AutoLogoff->value();
  return values;
}

}  // namespace tesser
