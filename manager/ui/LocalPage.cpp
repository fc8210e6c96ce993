/*
 * Edits the local connection settings in two halves: the proxy mappings on the left, the listening
 * ports and DNS on the right. ProxyClick loads everything through settings_, and each half then
 * follows the same cycle: a change by the user enables Update and Reset, Update stores the
 * controls, Reset reloads them. The enabled state of the Update button thus doubles as the mark of
 * unsaved edits. loading_ keeps changes made by the code from counting as edits, and
 * remembered_key_ names the mapping that the next proxy update replaces.
 */
#include "manager/ui/LocalPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

#include "manager/ui/AllowFrm.h"
#include "manager/ui/PageWidgets.h"

namespace tesser {
namespace {

constexpr char kTitle[] = "TesserMail Manager";

// Q and S convert between the settings' UTF-8 strings and Qt's text.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

TLocalPage::TLocalPage(std::string settings_file, IEngineUi& ui, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(settings_file)),
      ui_(ui),
      access_control_(std::make_unique<TAccessControl>(this)) {
  auto* row = new QHBoxLayout(this);
  row->addWidget(BuildMappingEditor(), 1);
  row->addWidget(BuildPortEditor());
  StackColumnsWhenNarrow(*this, *row);
  // The buttons these two calls disable are made by the builders above, so they have to come last.
  SetProxyEditing(false);
  SetPortEditing(false);
}

TLocalPage::~TLocalPage() = default;

// Builds the left half and connects it. The returned box has no parent yet; the constructor's
// layout takes ownership of it.
QWidget* TLocalPage::BuildMappingEditor() {
  auto* box = new QGroupBox("Connection Proxy Settings");
  auto* row = new QHBoxLayout(box);
  auto* list_column = new QVBoxLayout;
  ProxyList = new QListWidget;
  ProxyList->setFixedWidth(150);
  list_column->addWidget(ProxyList, 1);
  AddProxy = new QPushButton("Add Proxy");
  DeleteProxy = new QPushButton("Delete Proxy");
  AllowedList = new QPushButton("Allowed List");
  list_column->addWidget(AddProxy);
  list_column->addWidget(DeleteProxy);
  list_column->addWidget(AllowedList);
  row->addLayout(list_column);

  auto* editor = new QVBoxLayout;
  auto* grid = new QGridLayout;
  LocalProxy = AddEditRow(*grid, 0, "Connection on");
  LocalPort = new QComboBox;
  // Editable, so the user can type a port that is not among the choices FillLocalPorts offers.
  LocalPort->setEditable(true);
  LocalPort->setMaximumWidth(80);
  grid->addWidget(new QLabel("Port"), 0, 2);
  grid->addWidget(LocalPort, 0, 3);
  RemoteProxy = AddEditRow(*grid, 1, "Connect to Server");
  RemotePort = new QLineEdit;
  RemotePort->setMaximumWidth(70);
  grid->addWidget(new QLabel("Map to Port"), 1, 2);
  grid->addWidget(RemotePort, 1, 3);
  // The long caption goes above its edit, leaving the address edits their room.
  AdditionalSMTP = new QLineEdit;
  grid->addWidget(new QLabel("Additional SMTP Command"), 2, 0, 1, 4);
  grid->addWidget(AdditionalSMTP, 3, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  editor->addLayout(grid);

  GatewayOptions = new QGroupBox("Gateway Options");
  auto* options = new QVBoxLayout(GatewayOptions);
  SendType = new QCheckBox("Inbound Gateway Connection");
  ClientRelease = new QCheckBox("Release Client Connection");
  ClientHold = new QCheckBox("Prevent SMTP Timeouts");
  DNSDelivery = new QCheckBox("Use DNS Delivery");
  DisablePassThru = new QCheckBox("Disable Pass Through");
  for (QCheckBox* option : {SendType, ClientRelease, ClientHold, DNSDelivery, DisablePassThru}) {
    options->addWidget(option);
    // The clicked signal is not emitted by setChecked, so loading a mapping does not mark these
    // options as edited.
    connect(option, &QCheckBox::clicked, this, [this] { LocalProxyChange(); });
  }
  editor->addWidget(GatewayOptions);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  UpdateProxy = new QPushButton("&Update");
  ResetProxy = new QPushButton("Reset");
  buttons->addWidget(UpdateProxy);
  buttons->addWidget(ResetProxy);
  editor->addLayout(buttons);
  editor->addStretch();
  row->addLayout(editor, 1);

  // Only a click by the user emits itemClicked. Code that sets the current row must call
  // ProxyListClick itself, as ProxyClick does.
  connect(ProxyList, &QListWidget::itemClicked, this, [this] { ProxyListClick(); });
  for (QLineEdit* edit : {LocalProxy, RemoteProxy, RemotePort, AdditionalSMTP})
    connect(edit, &QLineEdit::textEdited, this, [this] { LocalProxyChange(); });
  // Unlike textEdited, this signal also fires when code changes the text, which is the main reason
  // for the loading_ flag on this side.
  connect(LocalPort, &QComboBox::editTextChanged, this, [this] { LocalProxyChange(); });
  connect(UpdateProxy, &QPushButton::clicked, this, [this] { UpdateProxyClick(); });
  // Reset is simply a fresh load of the current row. After Add Proxy it gives up the new entry and
  // returns to the mapping still selected in the list.
  connect(ResetProxy, &QPushButton::clicked, this, [this] { ProxyListClick(); });
  connect(AddProxy, &QPushButton::clicked, this, [this] { AddProxyClick(); });
  connect(DeleteProxy, &QPushButton::clicked, this, [this] { DeleteProxyClick(); });
  connect(AllowedList, &QPushButton::clicked, this, [this] { AllowedClick(); });
  return box;
}

QWidget* TLocalPage::BuildPortEditor() {
  auto* box = new QGroupBox("Workstation IP Port Settings");
  auto* column = new QVBoxLayout(box);
  // Makes each row in a grid of its own and sets the given member to the new edit, so the check
  // boxes can be added between the rows.
  const auto port_row = [&](const char* label, const char* hint, QLineEdit*& edit) {
    auto* grid = new QGridLayout;
    edit = AddEditRow(*grid, 0, label);
    edit->setMaximumWidth(70);
    grid->addWidget(new QLabel(hint), 0, 2);
    column->addLayout(grid);
  };
  port_row("SMTP Listening Port", "Default 25", SMTPPort);
  EnableSMTP = new QCheckBox("Allow SMTP Connections");
  SMTPGateway = new QCheckBox("Decrypt Inbound Connections");
  column->addWidget(EnableSMTP);
  column->addWidget(SMTPGateway);
  port_row("POP3 Listening Port", "Default 110", POP3Port);
  EnablePOP3 = new QCheckBox("Allow POP3 Connections");
  column->addWidget(EnablePOP3);
  port_row("IMAP4 Listening Port", "Default 143", IMAP4Port);
  EnableIMAP = new QCheckBox("Allow IMAP4 Connections");
  column->addWidget(EnableIMAP);

  auto* dns = new QGroupBox("DNS");
  auto* dns_grid = new QGridLayout(dns);
  DNS1 = AddEditRow(*dns_grid, 0, "Server 1");
  DNS2 = AddEditRow(*dns_grid, 1, "Server 2");
  DNStimeout = new QSpinBox;
  // The spin box clamps values to this range, so a stored timeout outside it is shown, and stored
  // by the next Update, as the nearest limit.
  DNStimeout->setRange(kMinDnsTimeout, kMaxDnsTimeout);
  DNStimeout->setValue(30);
  dns_grid->addWidget(new QLabel("Timeout"), 2, 0);
  dns_grid->addWidget(DNStimeout, 2, 1);
  column->addWidget(dns);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  UpdatePort = new QPushButton("&Update");
  ResetPort = new QPushButton("Reset");
  buttons->addWidget(UpdatePort);
  buttons->addWidget(ResetPort);
  column->addLayout(buttons);
  column->addStretch();

  for (QLineEdit* edit : {SMTPPort, POP3Port, IMAP4Port, DNS1, DNS2})
    connect(edit, &QLineEdit::textEdited, this, [this] { SMTPPortChange(); });
  for (QCheckBox* check : {EnableSMTP, SMTPGateway, EnablePOP3, EnableIMAP})
    connect(check, &QCheckBox::clicked, this, [this] { SMTPPortChange(); });
  // Setting the value in code emits valueChanged too, so ResetPortClick has to hold loading_ while
  // it fills the controls.
  connect(DNStimeout, &QSpinBox::valueChanged, this, [this] { SMTPPortChange(); });
  connect(UpdatePort, &QPushButton::clicked, this, [this] { UpdatePortClick(); });
  connect(ResetPort, &QPushButton::clicked, this, [this] { ResetPortClick(); });
  return box;
}

void TLocalPage::ShowError(const std::exception& error) {
  ui_.MessageBox(error.what(), kTitle, TMsgButtons::OK);
}

void TLocalPage::SetProxyEditing(bool on) {
  UpdateProxy->setEnabled(on);
  ResetProxy->setEnabled(on);
}

void TLocalPage::SetPortEditing(bool on) {
  UpdatePort->setEnabled(on);
  ResetPort->setEnabled(on);
}

// Loads the whole page again and selects the first mapping. It also runs after a proxy update or
// delete, so the selection then returns to the first row.
void TLocalPage::ProxyClick() {
  ProxyList->clear();
  try {
    for (const std::string& key : settings_.MappingKeys()) ProxyList->addItem(Q(key));
  } catch (const std::exception& error) {
    ShowError(error);
  }
  SetProxyEditing(false);
  // Comes before the first mapping is shown, so the port choices are already in place when
  // ProxyListClick sets the port text. It reloads the right half as well, replacing whatever was
  // typed there.
  ResetPortClick();
  if (ProxyList->count() > 0) {
    ProxyList->setCurrentRow(0);
    ProxyListClick();
  }
}

void TLocalPage::ProxyListClick() {
  if (!ProxyList->currentItem()) {
    // With an empty list there is nothing to load and the edits stay as they are; otherwise a
    // missing selection falls back to the first row.
    if (ProxyList->count() == 0) return;
    ProxyList->setCurrentRow(0);
  }
  // Remembered apart from the local address edit, so that after the user changes the address
  // Update still knows which stored mapping is meant.
  remembered_key_ = S(ProxyList->currentItem()->text());
  TProxyMapping mapping;
  try {
    mapping = settings_.LoadMapping(remembered_key_);
  } catch (const std::exception& error) {
    ShowError(error);
    return;
  }
  // Setting the port text below emits a change signal; without the flag, merely viewing a mapping
  // would enable Update.
  loading_ = true;
  LocalProxy->setText(Q(mapping.LocalProxy));
  LocalPort->setEditText(Q(mapping.LocalPort));
  RemoteProxy->setText(Q(mapping.RemoteProxy));
  RemotePort->setText(Q(mapping.RemotePort));
  // SendType is a set of bit flags, one for each box. A value of kInboundGateway | kDnsDelivery
  // checks those two boxes and clears the other three.
  SendType->setChecked(mapping.SendType & kInboundGateway);
  ClientRelease->setChecked(mapping.SendType & kReleaseClient);
  ClientHold->setChecked(mapping.SendType & kPreventTimeouts);
  DNSDelivery->setChecked(mapping.SendType & kDnsDelivery);
  DisablePassThru->setChecked(mapping.SendType & kDisablePassThru);
  AdditionalSMTP->setText(Q(mapping.AdditionalSMTP));
  loading_ = false;
  // The controls now equal the stored mapping, so nothing is pending.
  SetProxyEditing(false);
}

void TLocalPage::LocalProxyChange() {
  if (!loading_) SetProxyEditing(true);
}

void TLocalPage::UpdateProxyClick() {
  TProxyMapping mapping;
  mapping.LocalProxy = S(LocalProxy->text());
  mapping.LocalPort = S(LocalPort->currentText());
  mapping.RemoteProxy = S(RemoteProxy->text());
  mapping.RemotePort = S(RemotePort->text());
  // Packs the boxes back into the flags that ProxyListClick unpacks; a new option has to be added
  // in both places. A hidden box still counts with its checked state.
  mapping.SendType =
      (SendType->isChecked() ? kInboundGateway : 0) | (ClientRelease->isChecked() ? kReleaseClient : 0) |
      (ClientHold->isChecked() ? kPreventTimeouts : 0) | (DNSDelivery->isChecked() ? kDnsDelivery : 0) |
      (DisablePassThru->isChecked() ? kDisablePassThru : 0);
  mapping.AdditionalSMTP = S(AdditionalSMTP->text());
  try {
    // Without a local address nothing is stored, and the remembered mapping stays: the edit stays pending.
    if (!settings_.StoreMapping(remembered_key_, mapping)) return;
  } catch (const std::exception& error) {
    ShowError(error);
    return;
  }
  SetProxyEditing(false);
  // Reads the list again, since the update may have added a mapping or changed the key of one.
  ProxyClick();
}

void TLocalPage::AddProxyClick() {
  // An enabled Update means unsaved edits, which clearing the fields would lose.
  if (UpdateProxy->isEnabled()) {
    ui_.MessageBox(kFinishUpdateFirst, kTitle, TMsgButtons::OK);
    return;
  }
  // An empty key tells StoreMapping that no listed mapping is being edited. Nothing is stored
  // until the user presses Update.
  remembered_key_.clear();
  // Keeps the clearing itself from counting as an edit, so Update stays disabled until the user
  // enters something.
  loading_ = true;
  RemoteProxy->clear();
  RemotePort->clear();
  LocalProxy->clear();
  LocalPort->setEditText("");
  loading_ = false;
  LocalProxy->setFocus();
}

void TLocalPage::DeleteProxyClick() {
  if (QListWidgetItem* item = ProxyList->currentItem()) {
    // Copied before the question is asked, because the item may be gone by the time the user
    // answers. That is also why the current item is tested again afterwards.
    const std::string key = S(item->text());
    const std::string question = "Do you want to remove the connection " + key + "\r\n" +
                                 "You will no longer be able to connect to TesserMail on this connection";
    if (ui_.AskYesNo(question, kTitle) && ProxyList->currentItem()) {
      try {
        settings_.DeleteProxyMapping(key);
      } catch (const std::exception& error) {
        ShowError(error);
      }
    }
  }
  // Runs whatever the answer, so a refused or failed delete also reloads the page and selects the
  // first row.
  ProxyClick();
}

// Rebuilds the port choices from the given settings without losing the port now in the edit field,
// because clearing and filling the box would change its text.
void TLocalPage::FillLocalPorts(const TPortSettings& ports) {
  const QString current = LocalPort->currentText();
  // Saved and restored rather than set to false at the end, so a caller that is itself loading
  // keeps its flag.
  const bool was_loading = loading_;
  loading_ = true;
  LocalPort->clear();
  for (const std::string& choice : TCommSettings::LocalPortChoices(ports)) LocalPort->addItem(Q(choice));
  LocalPort->setEditText(current);
  loading_ = was_loading;
}

void TLocalPage::ResetPortClick() {
  // If loading fails, the controls below show the values of a freshly made TPortSettings.
  TPortSettings ports;
  try {
    ports = settings_.LoadPorts();
  } catch (const std::exception& error) {
    ShowError(error);
  }
  const bool was_loading = loading_;
  loading_ = true;
  SMTPPort->setText(Q(ports.SMTPPort));
  POP3Port->setText(Q(ports.POP3Port));
  IMAP4Port->setText(Q(ports.IMAP4Port));
  EnableSMTP->setChecked(ports.EnableSMTP);
  SMTPGateway->setChecked(ports.SMTPGateway);
  EnablePOP3->setChecked(ports.EnablePOP3);
  EnableIMAP->setChecked(ports.EnableIMAP);
  DNS1->setText(Q(ports.DNS1));
  DNS2->setText(Q(ports.DNS2));
  DNStimeout->setValue(ports.DNSTimeout);
  loading_ = was_loading;
  // The choices depend on the port settings, so they are rebuilt whenever those are loaded or
  // stored.
  FillLocalPorts(ports);
  GatewayOptions->setVisible(true);
  // The inbound gateway option is offered only while the loaded settings decrypt inbound
  // connections.
  SendType->setVisible(ports.SMTPGateway);
  SetPortEditing(false);
}

// Takes the port texts just as typed; no check of their range or form is made here.
TPortSettings TLocalPage::PortControls() const {
  TPortSettings ports;
  ports.SMTPPort = S(SMTPPort->text());
  ports.POP3Port = S(POP3Port->text());
  ports.IMAP4Port = S(IMAP4Port->text());
  ports.EnableSMTP = EnableSMTP->isChecked();
  ports.SMTPGateway = SMTPGateway->isChecked();
  ports.EnablePOP3 = EnablePOP3->isChecked();
  ports.EnableIMAP = EnableIMAP->isChecked();
  ports.DNS1 = S(DNS1->text());
  ports.DNS2 = S(DNS2->text());
  ports.DNSTimeout = DNStimeout->value();
  return ports;
}

void TLocalPage::SMTPPortChange() {
  if (!loading_) SetPortEditing(true);
}

void TLocalPage::UpdatePortClick() {
  // Read once, so that what is stored and what the port choices are built from are the same
  // values.
  const TPortSettings ports = PortControls();
  try {
    settings_.StorePorts(ports);
  } catch (const std::exception& error) {
    ShowError(error);
    // Returning here leaves Update enabled, so the user's edits stay pending and can be stored
    // again.
    return;
  }
  FillLocalPorts(ports);
  GatewayOptions->setVisible(ports.SMTPGateway);
  SetPortEditing(false);
}

void TLocalPage::AllowedClick() {
  try {
    // The dialog is kept between uses, so the lists are loaded each time; edits from a cancelled
    // run are overwritten.
    access_control_->SetLists(settings_.LoadAccess());
    // Only an accepted dialog reaches StoreAccess. A failed load skips the dialog altogether, as
    // both steps share one handler.
    if (access_control_->exec() != QDialog::Accepted) return;
    settings_.StoreAccess(access_control_->Lists());
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

}  // namespace tesser
