/*
 * Shows the mail programs recorded in the settings file and switches their protection on and off.
 * List row i stands for record i + 1, and record_ holds the record last loaded or changed, which
 * decides the button on show. START and STOP work on the stored record through a new client
 * context and then rebuild the list from the file, so the page follows what is stored. "Update
 * Email Software" runs the detection and ends with the same rebuild.
 */
#include "manager/ui/EmailSoftware.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "manager/ClientProtect.h"
#include "manager/ClientStore.h"
#include "manager/CommSettings.h"
#include "manager/DetectAllClients.h"
#include "manager/DriveList.h"
#include "manager/ui/CheckLB.h"
#include "manager/ui/DrvForm.h"
#include "manager/ui/PageWidgets.h"
#include "platform/IniFile.h"

namespace tesser {
namespace {

constexpr char kTitle[] = "TesserMail Manager";

// The length is passed along because a string_view need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Returns its argument, so a field can be made, locked and stored in one expression.
QLineEdit* ReadOnly(QLineEdit* edit) {
  edit->setReadOnly(true);
  return edit;
}

// Host "mail" with port "110" gives "mail:110"; with an empty port the host stands alone.
std::string Server(const TWidthText<80>& host, const TWidthText<10>& port) {
  return port.empty() ? host.str() : host.str() + ":" + port.str();
}

}  // namespace

TEmailSoftware::TEmailSoftware(std::string settings_file, IEngineUi& ui, QWidget* parent)
    : QWidget(parent), settings_file_(std::move(settings_file)), ui_(ui) {
  auto* box = new QGroupBox("Local Address Proxy Settings");
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(box);
  auto* row = new QHBoxLayout(box);

  auto* list_column = new QVBoxLayout;
  softwarelist = new TCheckListBox;
  softwarelist->setMinimumWidth(200);
  Progress = new QLabel;
  Progress->setFrameShape(QFrame::Panel);
  Progress->setFrameShadow(QFrame::Sunken);
  AddEmail = new QPushButton("Update Email Software");
  list_column->addWidget(softwarelist, 1);
  list_column->addWidget(Progress);
  list_column->addWidget(AddEmail);
  row->addLayout(list_column);

  auto* details = new QVBoxLayout;
  auto* names = new QGridLayout;
  ProductName = ReadOnly(AddEditRow(*names, 0, "Email Software Product Name"));
  AccountName = ReadOnly(AddEditRow(*names, 1, ""));
  names->addWidget(new QLabel("SoftwareType"), 2, 0);
  SoftType = new QLabel;
  names->addWidget(SoftType, 2, 1);
  details->addLayout(names);

  auto* original = new QGroupBox("Original Communication Settings");
  auto* original_grid = new QGridLayout(original);
  OrgSMTP = ReadOnly(AddEditRow(*original_grid, 0, "SMTP"));
  OrgPOP3 = ReadOnly(AddEditRow(*original_grid, 1, "POP3"));
  OrgIMAP = ReadOnly(AddEditRow(*original_grid, 2, "IMAP"));
  details->addWidget(original);
  auto* modified = new QGroupBox("Modified Communication Settings");
  auto* modified_grid = new QGridLayout(modified);
  NewSMTP = ReadOnly(AddEditRow(*modified_grid, 0, "SMTP"));
  NewPOP3 = ReadOnly(AddEditRow(*modified_grid, 1, "POP3"));
  NewIMAP = ReadOnly(AddEditRow(*modified_grid, 2, "IMAP"));
  details->addWidget(modified);

  // START and STOP share one place: one of them shows at a time.
  auto* buttons = new QHBoxLayout;
  STARTTesser = new QPushButton("START TesserMail protecting this Software");
  STOPTesser = new QPushButton("STOP TesserMail protecting this Software");
  ForceReset = new QPushButton("Force Reset");
  buttons->addWidget(STARTTesser);
  buttons->addWidget(STOPTesser);
  buttons->addStretch();
  buttons->addWidget(ForceReset);
  details->addLayout(buttons);
  details->addStretch();
  row->addLayout(details, 1);
  // No record is loaded yet, so there is nothing to start or stop.
  HideButtons();

  connect(softwarelist, &QListWidget::itemClicked, this, [this] { SoftwareListClick(); });
  connect(STARTTesser, &QPushButton::clicked, this, [this] { STARTTesserClick(); });
  connect(STOPTesser, &QPushButton::clicked, this, [this] { STOPTesserClick(); });
  // Does the same as STOP. The difference is that ShowButtons shows this button whatever
  // record_.Active says, so a record marked inactive can be reset too.
  connect(ForceReset, &QPushButton::clicked, this, [this] { STOPTesserClick(); });
  connect(AddEmail, &QPushButton::clicked, this, [this] { AddEmailClick(); });
}

std::string TEmailSoftware::Folder() const {
  // parent_path drops the final separator, so it is put back: "data/WS.INI" gives "data/".
  return std::filesystem::path(settings_file_).parent_path().string() + "/";
}

void TEmailSoftware::ShowError(const std::exception& error) {
  ui_.MessageBox(error.what(), kTitle, TMsgButtons::OK);
}

void TEmailSoftware::HideButtons() {
  ForceReset->hide();
  STOPTesser->hide();
  STARTTesser->hide();
}

// Reads record_, so the record must be loaded or updated before this is called.
void TEmailSoftware::ShowButtons() {
  STOPTesser->setVisible(record_.Active);
  STARTTesser->setVisible(!record_.Active);
  ForceReset->show();
}

void TEmailSoftware::EmailSoftClick() {
  HideButtons();
  softwarelist->clear();
  try {
    const IniFile ini(settings_file_);
    // Records are numbered from 1 without gaps. The first section with no "Software" value ends
    // the list, so entries behind a gap would not be shown.
    for (int n = 1;; ++n) {
      const std::string section = ClientSectionName(n);
      const std::string software = ini.ReadString(section, "Software", "");
      if (software.empty()) break;
      softwarelist->addItem(Q(software));
      // Follows addItem because a tick set on a row that does not exist yet is ignored. Section n
      // is row n - 1.
      softwarelist->SetChecked(n - 1, ini.ReadBool(section, "Active", false));
    }
  } catch (const std::exception& error) {
    ShowError(error);
  }
  // Outside the try, so rows read before an error stay usable.
  if (softwarelist->count() > 0) {
    // Setting the row from code does not emit itemClicked, so the details are loaded by a direct
    // call. The first row becomes current after each rebuild, whichever was selected before.
    softwarelist->setCurrentRow(0);
    SoftwareListClick();
  }
}

void TEmailSoftware::SoftwareListClick() {
  const int index = softwarelist->currentRow();
  if (index < 0) return;
  // Starts from a new record so that no value of the previously shown program is carried over.
  record_ = NewClientRecord();
  try {
    LoadClientRecord(Folder(), record_, index + 1);
  } catch (const std::exception& error) {
    ShowError(error);
    return;
  }
  // A click on the box has already changed the tick in the widget. This sets it back to the stored
  // state, so the tick only displays protection and cannot switch it.
  softwarelist->SetChecked(index, record_.Active);
  OrgSMTP->setText(Q(Server(record_.OrgSMTP, record_.OrgSMTPPort)));
  OrgPOP3->setText(Q(Server(record_.OrgPOP3, record_.OrgPOP3Port)));
  OrgIMAP->setText(Q(Server(record_.OrgIMAP, record_.OrgIMAPPort)));
  NewSMTP->setText(Q(record_.NewSMTP.str()));
  NewPOP3->setText(Q(record_.NewPOP3.str()));
  NewIMAP->setText(Q(record_.NewIMAP.str()));
  ProductName->setText(Q(record_.Software.str()));
  AccountName->setText(Q(record_.Name.str()));
  // Only client records get the buttons.
  if (record_.IsClient) {
    SoftType->setText("Client");
    ShowButtons();
  } else {
    // A server record is not re-routed from here.
    SoftType->setText("Server");
    HideButtons();
  }
}

void TEmailSoftware::STARTTesserClick() {
  const int index = softwarelist->currentRow();
  if (index < 0) return;
  // The ports the communication page holds in WS.INI now.
  const TPortSettings listening = TCommSettings(settings_file_).LoadPorts();
  TProxyPorts ports;
  ports.POP3 = listening.POP3Port;
  ports.SMTP = listening.SMTPPort;
  ports.IMAP = listening.IMAP4Port;
  try {
    TClientContext context(Folder(), DriveTable::Load());
    // The new context gets its client routines before ProtectClient works with it.
    RegisterAllClientRoutines(context);
    record_ = ProtectClient(context, index + 1, ports);
  } catch (const std::exception& error) {
    ShowError(error);
    // The attempt may have ended partway, so the list is read again from the file.
    EmailSoftClick();
    return;
  }
  NewPOP3->setText(Q(record_.NewPOP3.str()));
  NewSMTP->setText(Q(record_.NewSMTP.str()));
  NewIMAP->setText(Q(record_.NewIMAP.str()));
  ShowButtons();
  EmailSoftClick();
  ui_.MessageBox(kRestartComputer, kTitle, TMsgButtons::OK);
}

void TEmailSoftware::STOPTesserClick() {
  const int index = softwarelist->currentRow();
  if (index < 0) return;
  try {
    TClientContext context(Folder(), DriveTable::Load());
    RegisterAllClientRoutines(context);
    // Takes the record number and needs no ports, unlike ProtectClient.
    record_ = UnprotectClient(context, index + 1);
  } catch (const std::exception& error) {
    ShowError(error);
    EmailSoftClick();
    return;
  }
  // record_ now holds the result, so the buttons already match it when the message comes up.
  ShowButtons();
  ui_.MessageBox(kRestartEmailPrograms, kTitle, TMsgButtons::OK);
  EmailSoftClick();
}

void TEmailSoftware::AddEmailClick() {
  HideButtons();
  // The progress callback below processes events during the detection, and a disabled list takes
  // no clicks meanwhile.
  softwarelist->setEnabled(false);
  try {
    const DriveTable drives = DriveTable::Load();
    if (!ChooseSearchDrives(drives, this)) {
      // This return skips the common ending, so the list has to be enabled here as well.
      softwarelist->setEnabled(true);
      return;
    }
    TClientContext context(Folder(), drives);
    // Comes after ChooseSearchDrives, which settles the search list that is fetched into the
    // context.
    GetSearchDrives(context.SearchDrives());
    std::vector<std::string> reply_addresses;
    DetectAllClients(
        context, ui_,
        [this](std::string_view caption) {
          Progress->setText(Q(caption));
          // The detection runs inside this click handler, so without this call the caption would
          // not be repainted until it ended.
          QApplication::processEvents();
        },
        reply_addresses);
  } catch (const std::exception& error) {
    ShowError(error);
  }
  // Reached after success and after an error alike, so the list is enabled again and shows what
  // the file now holds.
  Progress->clear();
  softwarelist->setEnabled(true);
  EmailSoftClick();
}

}  // namespace tesser
