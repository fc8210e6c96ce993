/*
 * Turns a file of people into key pairs, with a grid in between where the rows can be corrected.
 * LoadKeysFromFile drives it all: choose a file, read and parse its lines, fill the grid, run the
 * dialog, open the session, create the keys and report the failures. The grid is the only store of
 * the rows, so what is created follows the person's edits and not the file.
 */
#include "manager/ui/CreateKeys.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/KeyBlock.h"

namespace tesser {
namespace {

constexpr int kColumnWidths[] = {135, 280, 95};

}  // namespace

// The current time is the default clock; SetClock can put another in its place.
TCreateKeys::TCreateKeys(QWidget* parent) : QDialog(parent), clock_([] { return Now(); }) {
  setWindowTitle("Create Keys From File");
  auto* column = new QVBoxLayout(this);
  TesserAccounts = new QTableWidget(0, 3);
  TesserAccounts->setHorizontalHeaderLabels({"Name", "Email Addresses", "Key Type"});
  TesserAccounts->verticalHeader()->hide();
  for (int i = 0; i < 3; ++i) TesserAccounts->setColumnWidth(i, kColumnWidths[i]);
  // The column widths, 510 together, plus 24 make 534. The sum repeats kColumnWidths by hand, so a
  // change there must be made here too.
  TesserAccounts->setMinimumWidth(135 + 280 + 95 + 24);
  column->addWidget(TesserAccounts, 1);

  auto* strength = new QGroupBox("Key Strength");
  auto* strength_row = new QHBoxLayout(strength);
  KeyStrength = new QButtonGroup(strength);
  auto* strong = new QRadioButton("Strong Key (607 bits)");
  auto* extreme = new QRadioButton("Extreme Key (1279 bits)");
  // The button ids are the values Strength returns and passes on to CreateUserKeys.
  KeyStrength->addButton(strong, 0);
  KeyStrength->addButton(extreme, 1);
  strong->setChecked(true);
  strength_row->addWidget(strong);
  strength_row->addWidget(extreme);
  column->addWidget(strength);

  auto* buttons = new QHBoxLayout;
  Create = new QPushButton("Create");
  Create->setDefault(true);
  Abort = new QPushButton("Abort");
  buttons->addStretch();
  buttons->addWidget(Create);
  buttons->addWidget(Abort);
  column->addLayout(buttons);
  connect(Create, &QPushButton::clicked, this, &QDialog::accept);
  connect(Abort, &QPushButton::clicked, this, &QDialog::reject);
}

void TCreateKeys::SetRows(const std::vector<TBulkKeyRow>& rows) {
  // Sets the row count first, because setItem needs an existing cell. The table owns the new items
  // and deletes those they replace.
  TesserAccounts->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const TBulkKeyRow& row = rows[static_cast<std::size_t>(i)];
    TesserAccounts->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(row.Name)));
    TesserAccounts->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(row.Addresses)));
    TesserAccounts->setItem(i, 2, new QTableWidgetItem(QString::fromStdString(row.KeyType)));
  }
}

std::vector<TBulkKeyRow> TCreateKeys::Rows() const {
  const auto text = [this](int row, int column) {
    const QTableWidgetItem* item = TesserAccounts->item(row, column);
    // A cell that was never filled has no item and reads as empty text.
    return item ? item->text().trimmed().toStdString() : std::string();
  };
  std::vector<TBulkKeyRow> rows;
  for (int i = 0; i < TesserAccounts->rowCount(); ++i) {
    TBulkKeyRow row;
    row.Name = text(i, 0);
    row.Addresses = text(i, 1);
    row.KeyType = text(i, 2);
    rows.push_back(std::move(row));
  }
  return rows;
}

// checkedId is -1 when no button is checked, which counts as 0, the strong key.
int TCreateKeys::Strength() const { return KeyStrength->checkedId() < 0 ? 0 : KeyStrength->checkedId(); }

void TCreateKeys::LoadKeysFromFile(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs& dialogs) {
  const std::optional<std::string> file = dialogs.OpenBulkFile();
  // Cancelling the file choice ends quietly, while an unreadable file is reported.
  if (!file) return;
  const auto lines = ReadKeyFileLines(*file);
  if (!lines) {
    engine.Ui().MessageBox("The file " + *file + " could not be read.", "", TMsgButtons::OK);
    return;
  }
  SetRows(ParseBulkKeyLines(*lines));
  // The session is opened only after "Create", so a cancelled dialog never asks for it. If opening
  // fails, no key is made.
  if (exec() != QDialog::Accepted || !engine.OpenSession(session)) return;
  // Rows are read back from the grid here, and the clock is asked once, so the whole batch shares
  // one time.
  const std::vector<std::string> failed = CreateUserKeys(engine, Rows(), Strength(), clock_());
  if (!failed.empty()) engine.Ui().MessageBox(BulkKeysFailedText(failed), "", TMsgButtons::OK);
}

}  // namespace tesser
