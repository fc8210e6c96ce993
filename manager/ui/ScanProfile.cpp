/*
 * Edits content scanner profiles in a window of their own: weighted phrases, file names to ban or
 * remove, the virus action and what to log. Opening loads the file through scanner_ and paints its
 * profile; saving collects the controls into a new TScanProfileData and writes that, without going
 * through scanner_. path_ ties the two together: while it is empty there is no file to write to,
 * and Save becomes Save As.
 */
#include "manager/ui/ScanProfile.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "manager/ContentScanner.h"
#include "manager/ScanProfileFile.h"
#include "platform/AsciiText.h"
#include "platform/Exception.h"

namespace tesser {
namespace {

const QStringList kProfileFilters{"Content Scanner Profiles (*.csp)", "Content Scanner Templates (*.cst)"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Each line break starts a new entry, blank ones included, so an empty memo gives one empty line
// and not an empty list.
std::vector<std::string> Lines(const QPlainTextEdit& memo) {
  std::vector<std::string> lines;
  for (const QString& line : memo.toPlainText().split('\n')) lines.push_back(line.toStdString());
  return lines;
}

// Puts breaks only between lines, so Lines gives the same list back, except that an empty list
// returns as one empty line.
void SetLines(QPlainTextEdit& memo, const std::vector<std::string>& lines) {
  QStringList text;
  for (const std::string& line : lines) text << Q(line);
  memo.setPlainText(text.join('\n'));
}

// The dialogs show the filters' own names, without their patterns.
void PrepareDialog(QFileDialog& dialog) {
  // Qt requires this option to be set before the dialog's other properties.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(kProfileFilters);
}

}  // namespace

std::optional<std::string> TQtScanProfileDialogs::OpenPath() {
  QFileDialog dialog(parent_);
  PrepareDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The pattern fits both endings, csp and cst.
  dialog.selectFile("*.cs?");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> TQtScanProfileDialogs::SavePath() {
  QFileDialog dialog(parent_);
  PrepareDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Added only to a name typed without an ending: "office" is saved as "office.csp".
  dialog.setDefaultSuffix("csp");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

TScanProfile::TScanProfile(IScanProfileDialogs* dialogs, QWidget* parent) : QMainWindow(parent) {
  // Without dialogs from the caller the window makes and owns its own. Those passed in are only
  // borrowed and must outlive it.
  if (!dialogs) {
    own_dialogs_ = std::make_unique<TQtScanProfileDialogs>(this);
    dialogs = own_dialogs_.get();
  }
  dialogs_ = dialogs;
  setObjectName("ScanProfile");
  setWindowTitle("Untitled");

  QMenu* menu = menuBar()->addMenu("&Scanner Profiles");
  Open1 = menu->addAction("&Open");
  Open1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  Save2 = menu->addAction("&Save");
  Save2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  SaveAs1 = menu->addAction("Save &As..");
  Exit1 = menu->addAction("E&xit");
  Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  connect(Open1, &QAction::triggered, this, [this] { OpenClick(); });
  connect(Save2, &QAction::triggered, this, [this] { Save2Click(); });
  connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
  connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });

  auto* central = new QWidget(this);
  auto* layout = new QGridLayout(central);

  TextControl = new QTableWidget(kGridRows, 2, central);
  TextControl->setObjectName("TextControl");
  TextControl->setHorizontalHeaderLabels({"Word / Phrase", "Weight"});
  TextControl->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  TextControl->setColumnWidth(1, 70);
  TextControl->verticalHeader()->setDefaultSectionSize(22);
  layout->addWidget(TextControl, 0, 0, 3, 1);

  auto* banned_column = new QVBoxLayout;
  banned_column->addWidget(new QLabel("Ban the following", central));
  BannedFiles = new QPlainTextEdit(central);
  BannedFiles->setObjectName("BannedFiles");
  // Starting entries for a new profile; ShowProfile replaces them when one is opened.
  BannedFiles->setPlainText(".EXE\n.QO1");
  banned_column->addWidget(BannedFiles);
  layout->addLayout(banned_column, 0, 1);

  auto* filter_column = new QVBoxLayout;
  filter_column->addWidget(new QLabel("Remove the following ", central));
  FilterFiles = new QPlainTextEdit(central);
  FilterFiles->setObjectName("FilterFiles");
  FilterFiles->setPlainText("FILE SIGNATURE.TXT");
  filter_column->addWidget(FilterFiles);
  layout->addLayout(filter_column, 1, 1);

  auto* options = new QHBoxLayout;
  auto* virus_column = new QVBoxLayout;
  EVirus = new QCheckBox("Enable Virus Scanning", central);
  virus_column->addWidget(EVirus);
  VDetect = new QGroupBox("On Virus Detected", central);
  VDetectButtons = new QButtonGroup(VDetect);
  auto* detect_layout = new QVBoxLayout(VDetect);
  // The buttons get the IDs 0, 1 and 2 in this order, and the checked ID is what a profile stores:
  // "Quarantine Message" is 2. Reordering the captions would change what saved profiles mean.
  int id = 0;
  for (const char* caption : {"Delete Message", "Delete Attachment", "Quarantine Message"}) {
    auto* button = new QRadioButton(caption, VDetect);
    VDetectButtons->addButton(button, id++);
    detect_layout->addWidget(button);
  }
  VDetectButtons->button(0)->setChecked(true);  // the profile's default
  virus_column->addWidget(VDetect);
  options->addLayout(virus_column);
  auto* logging = new QVBoxLayout;
  LSender = new QCheckBox("Log Sender", central);
  LDest = new QCheckBox("Log Destination", central);
  LSubject = new QCheckBox("Log Subject", central);
  LDate = new QCheckBox("Log Date", central);
  LBody = new QCheckBox("Log Body Text", central);
  LAttach = new QCheckBox("Log Attachment", central);
  for (QCheckBox* box : {LSender, LDest, LSubject, LDate, LBody, LAttach}) logging->addWidget(box);
  options->addLayout(logging);
  layout->addLayout(options, 2, 1);
  layout->setColumnStretch(0, 3);
  layout->setColumnStretch(1, 2);
  setCentralWidget(central);
  resize(640, 520);
  // Creates scanner_, which OpenClick uses without testing it.
  FormCreate();
}

TScanProfile::~TScanProfile() = default;

void TScanProfile::FormCreate() { scanner_ = std::make_unique<TContentScanner>(); }

void TScanProfile::Fail(const std::string& message) {
  QMessageBox::critical(this, QApplication::applicationDisplayName(), Q(message));
}

void TScanProfile::OpenClick() {
  const std::optional<std::string> path = dialogs_->OpenPath();
  if (!path || path->empty()) return;
  try {
    // If this throws, path_, the title and the controls still belong to the profile shown before.
    scanner_->LoadProfile(*path);
  } catch (const Exception& e) {
    Fail(e.Message());
    return;
  }
  path_ = *path;
  setWindowTitle(QFileInfo(Q(*path)).fileName());
  // A template is saved under a new name.
  if (UpperAscii(QFileInfo(Q(*path)).suffix().toStdString()) == "CST") path_.clear();
  ShowProfile();
}

void TScanProfile::ShowProfile() {
  const TScanProfileData& profile = scanner_->Profile();
  TextControl->clearContents();
  // Never fewer than kGridRows rows, which leaves room for typing; a longer profile gets one row
  // for each phrase.
  TextControl->setRowCount(std::max<int>(kGridRows, static_cast<int>(profile.text_phrases.size())));
  for (std::size_t row = 0; row < profile.text_phrases.size(); ++row) {
    const int r = static_cast<int>(row);
    TextControl->setItem(r, 0, new QTableWidgetItem(Q(profile.text_phrases[row])));
    // A profile may hold fewer weights than phrases; the cells left over stay empty.
    if (row < profile.text_phrase_weights.size())
      TextControl->setItem(r, 1, new QTableWidgetItem(Q(profile.text_phrase_weights[row])));
  }
  SetLines(*BannedFiles, profile.banned_files);
  SetLines(*FilterFiles, profile.filter_files);
  EVirus->setChecked(profile.virus_enabled);
  // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
  // all are cleared.
  VDetectButtons->setExclusive(false);
  for (QAbstractButton* button : VDetectButtons->buttons()) button->setChecked(false);
  VDetectButtons->setExclusive(true);
  // An action with no button of that ID gives null here, and then no button is checked.
  if (QAbstractButton* button = VDetectButtons->button(profile.virus_action)) button->setChecked(true);
  LSender->setChecked(profile.logging.from);
  LDest->setChecked(profile.logging.dest);
  LSubject->setChecked(profile.logging.subject);
  LDate->setChecked(profile.logging.date);
  LBody->setChecked(profile.logging.body);
  LAttach->setChecked(profile.logging.attach);
}

void TScanProfile::Save2Click() {
  // SaveAs1Click calls back here once it has set path_. If its dialog is cancelled it returns at
  // once, so the two cannot loop.
  if (path_.empty()) {
    SaveAs1Click();
    return;
  }
  TScanProfileData profile;
  for (int row = 0; row < TextControl->rowCount(); ++row) {
    const QTableWidgetItem* phrase = TextControl->item(row, 0);
    // Rows with a blank phrase are skipped, which closes gaps: phrases in rows 0 and 2 are saved
    // as entries 0 and 1.
    if (!phrase || phrase->text().trimmed().isEmpty()) continue;
    const QTableWidgetItem* weight = TextControl->item(row, 1);
    profile.text_phrases.push_back(phrase->text().toStdString());
    // A missing weight is saved as an empty text, because phrases and weights are matched by
    // position.
    profile.text_phrase_weights.push_back(weight ? weight->text().toStdString() : std::string());
  }
  profile.banned_files = Lines(*BannedFiles);
  profile.filter_files = Lines(*FilterFiles);
  profile.virus_enabled = EVirus->isChecked();
  profile.virus_action = VDetectButtons->checkedId();
  // Filled by position, so this order must follow the members of the logging structure.
  profile.logging = {LSender->isChecked(), LDest->isChecked(), LSubject->isChecked(),
                     LDate->isChecked(),   LBody->isChecked(), LAttach->isChecked()};
  try {
    WriteScanProfile(path_, profile);
  } catch (const Exception& e) {
    // The controls keep their contents after a failed write, so the user can save again.
    Fail(e.Message());
  }
}

void TScanProfile::SaveAs1Click() {
  const std::optional<std::string> path = dialogs_->SavePath();
  if (!path || path->empty()) return;
  // Must be set before Save2Click, which would otherwise come straight back to this dialog.
  path_ = *path;
  setWindowTitle(QFileInfo(Q(*path)).fileName());
  Save2Click();
}

void TScanProfile::Exit1Click() { close(); }

}  // namespace tesser
