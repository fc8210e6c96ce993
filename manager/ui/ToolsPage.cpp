/*
 * Writes a setting as soon as its control is clicked; the page has no save step. ToolsButtonClick
 * goes the other way and fills the controls from the stored settings. The handlers hang on click
 * signals, which setChecked does not emit, so filling the page writes nothing back. Click handlers
 * write through Store, which turns an exception into a message box.
 */
#include "manager/ui/ToolsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "manager/ui/PageWidgets.h"
#include "manager/ui/TestCons.h"
#include "platform/CommandRunner.h"
#include "proxy/ui/UserSets.h"

namespace tesser {
namespace {

constexpr char kTitle[] = "TesserMail Manager";

}  // namespace

TToolsPage::TToolsPage(std::string settings_file, IEngineUi& ui, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings_file)), ui_(ui) {
  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(RadioGroupBox(
      "Commmunication Optimisation Type",
      {"Dial Up Modem", "Dial Up Proxy Server (e.g. Wingate)", "Mixed Dial-up and LAN/Dedicate Internet",
       "Dedicated Internet Link", "LAN Based Mail Server"},
      CommsType));

  auto* logs = new QGroupBox("Communication Logs");
  auto* logs_column = new QVBoxLayout(logs);
  DebugComms = new QCheckBox("Log Communication Traffic");
  auto* note = new QLabel(kCommLogsNote);
  note->setWordWrap(true);
  Viewlogs = new QPushButton("View Logs");
  Viewlogs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  logs_column->addWidget(DebugComms);
  logs_column->addWidget(note);
  logs_column->addWidget(Viewlogs);
  left->addWidget(logs);

  auto* mapi = new QGroupBox("MAPI");
  auto* mapi_column = new QVBoxLayout(mapi);
  UseMapi = new QCheckBox("Use MAPI to process TesserMail Forms");
  MAPIProtocol = new QCheckBox("Use MAPI as Default Communication Protocol");
  mapi_column->addWidget(UseMapi);
  mapi_column->addWidget(MAPIProtocol);
  left->addWidget(mapi);
  left->addStretch();
  row->addLayout(left, 1);

  // A layout of its own, placed before the right column's stretch, so that widgets passed to
  // AddTool later line up below the connection test and not under the empty space.
  tools_ = new QVBoxLayout;
  StandardView = new QCheckBox("Open TesserMail Manager in standard View");
  tools_->addWidget(StandardView);
  auto* test = new QGroupBox("Test Connections");
  auto* test_row = new QHBoxLayout(test);
  auto* test_text = new QLabel(kTestConnectionsText);
  test_text->setWordWrap(true);
  TestConnections = new QPushButton("Test Connections");
  test_row->addWidget(test_text, 1);
  test_row->addWidget(TestConnections);
  tools_->addWidget(test);
  auto* right = new QVBoxLayout;
  right->addLayout(tools_);
  right->addStretch();
  row->addLayout(right, 1);
  StackColumnsWhenNarrow(*this, *row);

  connect(CommsType, &QButtonGroup::idClicked, this, [this] { CommsTypeClick(); });
  connect(DebugComms, &QCheckBox::clicked, this, [this] { DebugCommsClick(); });
  connect(UseMapi, &QCheckBox::clicked, this, [this] { UseMapiClick(); });
  connect(MAPIProtocol, &QCheckBox::clicked, this, [this] { MAPIProtocolClick(); });
  connect(StandardView, &QCheckBox::clicked, this, [this] { StandardViewClick(); });
  connect(Viewlogs, &QPushButton::clicked, this, [this] { ViewlogsClick(); });
  connect(TestConnections, &QPushButton::clicked, this, [this] { TestConnectionsClick(); });
}

void TToolsPage::AddTool(QWidget* tool) { tools_->addWidget(tool); }

// Runs one settings write and shows what it throws, so that the exception does not escape from a
// click handler into Qt's event loop. The control is not set back after a failure; it keeps the
// state the person gave it.
template <class Write>
void TToolsPage::Store(const Write& write) {
  try {
    write();
  } catch (const std::exception& error) {
    ui_.MessageBox(error.what(), kTitle, TMsgButtons::OK);
  }
}

void TToolsPage::ToolsButtonClick() {
  TToolSettings tools;
  try {
    tools = settings_.LoadTools();
  } catch (const std::exception& error) {
    // When loading throws, the assignment has not happened and tools still holds its initial
    // values. The page is then filled with those rather than left showing an earlier state.
    ui_.MessageBox(error.what(), kTitle, TMsgButtons::OK);
  }
  TUserSets::SetItemIndex(*CommsType, tools.CommType);
  DebugComms->setChecked(tools.Debug);
  StandardView->setChecked(tools.StandardView);
  UseMapi->setChecked(tools.UseMapi);
  // This box stands for the EncryptMapi setting, whatever its caption says; MAPIProtocolClick
  // writes the same one. It can be changed only while UseMapi is on.
  MAPIProtocol->setChecked(tools.EncryptMapi);
  MAPIProtocol->setEnabled(tools.UseMapi);
}

void TToolsPage::CommsTypeClick() {
  const int type = TUserSets::ItemIndex(*CommsType);
  // A negative index means that no button is checked, and then nothing is written.
  if (type >= 0) Store([&] { settings_.WriteCommType(type); });
}

void TToolsPage::DebugCommsClick() {
  Store([&] { settings_.WriteDebug(DebugComms->isChecked()); });
}

void TToolsPage::UseMapiClick() {
  Store([&] { settings_.WriteUseMapi(UseMapi->isChecked()); });
  // The dependent box is merely enabled or disabled. Its check mark and the stored EncryptMapi
  // stay, so switching MAPI off and on again brings back the earlier choice. This follows the box
  // as clicked, even if the write failed.
  MAPIProtocol->setEnabled(UseMapi->isChecked());
}

void TToolsPage::MAPIProtocolClick() {
  Store([&] { settings_.WriteEncryptMapi(MAPIProtocol->isChecked()); });
}

void TToolsPage::StandardViewClick() {
  Store([&] { settings_.WriteStandardView(StandardView->isChecked()); });
}

void TToolsPage::ViewlogsClick() {
  // Logs are looked for beside the settings file: with "/srv/tm/WS.INI" the dialog opens in
  // "/srv/tm".
  const QString folder =
      QString::fromStdString(std::filesystem::path(settings_.FileName()).parent_path().string());
  // The filter is named for the "L*.txt" logs; the "*.log" files are listed beside them.
  QFileDialog dialog(this, "View Logs", folder, "Log Files (*.log L*.txt)");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // ExistingFile keeps the dialog from accepting a name that is not there, so Open below is given
  // a file that exists.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.selectFile("*.log");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  DefaultCommandRunner().Open(dialog.selectedFiles().first().toStdString());
}

void TToolsPage::TestConnectionsClick() {
  try {
    // The constructor reads the connection settings and may throw, so it stands inside the try
    // block. The dialog lives on the stack: exec returns once it is closed, and its destructor
    // then joins any thread left.
    TTestInstall test(this);
    test.exec();
  } catch (const std::exception& error) {
    ui_.MessageBox(error.what(), kTitle, TMsgButtons::OK);
  }
}

}  // namespace tesser
