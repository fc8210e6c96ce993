/*
 * Edits a list of email aliases in a dialog whose list widget is the only store: there is no
 * separate copy of the entries. A caller runs Prepare, shows the dialog, and after OK reads the
 * result with Aliases or CommaText. Abort does not undo edits in the widget, so the caller has to
 * look at the dialog's result before using them.
 */
#include "manager/ui/AliasEditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace tesser {

TAliasEditor::TAliasEditor(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Email Alias Editor");
  // Widgets made without a parent below get one when their layout is attached, and are deleted
  // with the dialog.
  auto* column = new QVBoxLayout(this);
  auto* choose = new QGroupBox("Select or enter new email addresses");
  auto* choose_row = new QHBoxLayout(choose);
  SelectEmail = new QComboBox;
  SelectEmail->setEditable(true);
  SelectEmail->setMinimumWidth(260);
  Add = new QPushButton("Add");
  choose_row->addWidget(SelectEmail, 1);
  choose_row->addWidget(Add);
  column->addWidget(choose);

  auto* list = new QGroupBox("Email Aliases List");
  auto* list_row = new QHBoxLayout(list);
  Emails = new QListWidget;
  // Sorting applies to each insertion, so Aliases returns sorted entries and not the order given
  // to Prepare.
  Emails->setSortingEnabled(true);
  Delete = new QPushButton("Delete");
  auto* list_buttons = new QVBoxLayout;
  list_buttons->addWidget(Delete);
  list_buttons->addStretch();
  list_row->addWidget(Emails, 1);
  list_row->addLayout(list_buttons);
  column->addWidget(list, 1);

  auto* buttons = new QHBoxLayout;
  Ok = new QPushButton("OK");
  Ok->setDefault(true);
  Abort = new QPushButton("Abort");
  buttons->addStretch();
  buttons->addWidget(Ok);
  buttons->addWidget(Abort);
  column->addLayout(buttons);

  connect(Add, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(Delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Abort, &QPushButton::clicked, this, &QDialog::reject);
}

void TAliasEditor::Prepare(const std::vector<std::string>& choices, const std::vector<std::string>& aliases) {
  SelectEmail->clear();
  for (const std::string& choice : choices) SelectEmail->addItem(QString::fromStdString(choice));
  // Adding the first choice to an empty combo box selects it. Undoing that keeps "Add" from taking
  // an address nobody picked.
  SelectEmail->setCurrentIndex(-1);
  SelectEmail->setEditText(QString());
  Emails->clear();
  for (const std::string& alias : aliases) Emails->addItem(QString::fromStdString(alias));
}

std::vector<std::string> TAliasEditor::Aliases() const {
  std::vector<std::string> aliases;
  for (int i = 0; i < Emails->count(); ++i) aliases.push_back(Emails->item(i)->text().toStdString());
  return aliases;
}

std::string TAliasEditor::CommaText() const {
  std::string text;
  // The separator goes in only once text holds something: "a" and "b" give "a,b", and an empty
  // list gives "".
  for (const std::string& alias : Aliases()) text += (text.empty() ? "" : ",") + alias;
  return text;
}

void TAliasEditor::AddClick() {
  const QString text = SelectEmail->currentText().trimmed();
  // The exact match is case-sensitive, so "Bob" can be added beside "bob". Blanks around the text
  // were trimmed first and make no difference.
  if (text.isEmpty() || !Emails->findItems(text, Qt::MatchExactly).isEmpty()) return;
  Emails->addItem(text);
}

void TAliasEditor::DeleteClick() {
  // takeItem hands ownership to the caller, and the unique_ptr deletes the item. With no current
  // row the index is -1, takeItem returns null and nothing happens.
  const std::unique_ptr<QListWidgetItem> taken(Emails->takeItem(Emails->currentRow()));
}

}  // namespace tesser
