/*
 * Builds the network and gateway pages of the set-up form and moves their contents to and from the
 * set-up model. The constructor fills the boxes that the form supplies and routes button clicks to
 * controller methods through the form's Run. Pull copies the user's entries into the model, and
 * Refresh writes the model back into the widgets, so a new field has to be added to both. The two
 * address lists go one way only: their items come from the model, and Pull reads back just the
 * selected row. Widgets belong to their boxes through Qt's parent links.
 */
#include "setup/ui/NetworkPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "manager/ui/CheckLB.h"
#include "setup/ui/SetupForm.h"

namespace tesser {
namespace {

// fromStdString reads the text as UTF-8, and toStdString in Pull writes UTF-8, so text passes both
// ways unchanged.
QString Q(const std::string& text) { return QString::fromStdString(text); }

QLabel* Text(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  return label;
}

// The object name lets the field be found with findChild; it does not appear on screen.
QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  return edit;
}

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromUtf8(name));
  return button;
}

// QLineEdit::setText moves the cursor to the end and clears the undo history even for equal text.
// Comparing first keeps both intact when a refresh leaves the field as it was.
void SetText(QLineEdit* edit, const std::string& text) {
  if (edit->text() != Q(text)) edit->setText(Q(text));
}

// Rebuilds the list only when its texts differ from the wanted ones, so an unchanged list keeps
// its items and scroll position.
void ShowList(QListWidget* list, const std::vector<std::string>& items, int index) {
  QStringList wanted;
  for (const std::string& item : items) wanted << Q(item);
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  if (shown != wanted) {
    list->clear();
    list->addItems(wanted);
  }
  // Must follow the rebuild, because clear() drops the current row. An index of -1 leaves no row
  // current.
  list->setCurrentRow(index);
}

// A box with the list, the field below it and the buttons beside it.
QGroupBox* ListPage(TSetupForm& form, TPage page, const char* caption, const char* text) {
  QGroupBox* box = form.PageBox(page);
  box->setTitle(QString::fromUtf8(caption));
  // Callers cast box->layout() back to QVBoxLayout to add stretches and nested layouts, so the
  // layout has to stay of this type.
  auto* l = new QVBoxLayout(box);
  l->addWidget(Text(box, text));
  return box;
}

}  // namespace

TNetworkPages::TNetworkPages(TSetupForm& form) : form_(form) {
  using P = TPage;
  TSetupController& c = form.Controller();
  // Connects a button to a controller method given as a member pointer. The button is also the
  // context object, so the connection ends with it. The inner lambdas refer to the form's
  // controller, not to a local object, and use this, so both the controller and these pages must
  // outlive the clicks.
  const auto on = [this, &c](QPushButton* button, void (TSetupController::*click)()) {
    QObject::connect(button, &QPushButton::clicked, button,
                     [this, &c, click] { form_.Run([&c, click] { (c.*click)(); }); });
  };
  {
    QGroupBox* box =
        ListPage(form, P::Page21, "TesserMail Network Installation Guide",
                 "Before you go on, read the guide to installing TesserMail on a network server: it "
                 "explains the choices of the pages that follow.");
    OpenNetGuide = Button(box, "Read Guide", "OpenNetGuide");
    box->layout()->addWidget(OpenNetGuide);
    static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
    on(OpenNetGuide, &TSetupController::OpenNetGuideClick);
  }
  {
    QGroupBox* box = form.PageBox(P::Page27);
    box->setTitle(QStringLiteral("Registration Details"));
    auto* grid = new QGridLayout(box);
    RegName = Edit(box, "RegName");
    ServerName = Edit(box, "ServerName");
    RegAddress = Edit(box, "RegAddress");
    grid->addWidget(Text(box, "Company Name:"), 0, 0);
    grid->addWidget(RegName, 0, 1);
    grid->addWidget(Text(box, "Server Name:"), 1, 0);
    grid->addWidget(ServerName, 1, 1);
    grid->addWidget(Text(box, "Administration Email Address:"), 2, 0);
    grid->addWidget(RegAddress, 2, 1);
    // Row 3 is empty and takes the spare height, which keeps the three fields together at the top.
    grid->setRowStretch(3, 1);
  }
  {
    QGroupBox* box =
        ListPage(form, P::Page31, "Installation Type", "Choose how TesserMail serves your network:");
    StndNet = Button(box, "Internet Server", "StndNet");
    InsGate = Button(box, "Internet Gateway", "InsGate");
    box->layout()->addWidget(StndNet);
    box->layout()->addWidget(Text(box, "TesserMail stands in front of your SMTP, POP3 and IMAP servers."));
    box->layout()->addWidget(InsGate);
    box->layout()->addWidget(
        Text(box,
             "TesserMail relays SMTP between your internal mail server, the machines that send "
             "mail and the Internet."));
    static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
    on(StndNet, &TSetupController::StndNetClick);
    on(InsGate, &TSetupController::InsGateClick);
  }
  // This order fixes the index used throughout: 0 is SMTP, 1 is POP3 and 2 is IMAP. The pointer
  // tables in Pull and Refresh follow it, so a change here has to be made there too.
  const char* protocols[] = {"SMTP", "POP3", "IMAP"};
  {
    QGroupBox* box = form.PageBox(P::Page22);
    box->setTitle(QStringLiteral("Protected Email Servers"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(Text(box, "Server address"), 0, 1);
    grid->addWidget(Text(box, "Port"), 0, 2);
    for (int i = 0; i < 3; ++i) {
      Protocols[i] = new QCheckBox(QString::fromUtf8(protocols[i]), box);
      Protocols[i]->setObjectName(QString::fromUtf8(protocols[i]));
      // Object names are put together from the protocol: index 0 gives NetSMTP and NetSMTPPort.
      // The temporary string lasts until Edit returns, and Edit makes its own copy as a QString.
      NetServer[i] = Edit(box, (std::string("Net") + protocols[i]).c_str());
      NetPort[i] = Edit(box, (std::string("Net") + protocols[i] + "Port").c_str());
      // Row 0 holds the column headings, so protocol i sits in row i + 1, and row 4 is the first
      // free one for the stretch.
      grid->addWidget(Protocols[i], i + 1, 0);
      grid->addWidget(NetServer[i], i + 1, 1);
      grid->addWidget(NetPort[i], i + 1, 2);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
  }
  {
    QGroupBox* box = form.PageBox(P::Page23);
    box->setTitle(QStringLiteral("TesserMail Proxy Connections"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(Text(box, "Listening address"), 0, 1);
    grid->addWidget(Text(box, "Port"), 0, 2);
    for (int i = 0; i < 3; ++i) {
      // The same naming with another prefix: index 1 gives TesPOP3 and TesPOP3Port.
      TesAddress[i] = Edit(box, (std::string("Tes") + protocols[i]).c_str());
      TesPort[i] = Edit(box, (std::string("Tes") + protocols[i] + "Port").c_str());
      grid->addWidget(Text(box, protocols[i]), i + 1, 0);
      grid->addWidget(TesAddress[i], i + 1, 1);
      grid->addWidget(TesPort[i], i + 1, 2);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
  }
  {
    QGroupBox* box = ListPage(form, P::Page24, "User Accounts",
                              "A key pair is made for each account with a name and addresses:");
    // Starts with one row; Refresh later sets the row count from the model. The three columns are
    // name, addresses and key type, and the middle one takes the spare width.
    TesserAccounts = new QTableWidget(1, 3, box);
    TesserAccounts->setObjectName(QStringLiteral("TesserAccounts"));
    TesserAccounts->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    TesserAccounts->verticalHeader()->hide();
    BitBtn1 = Button(box, "Load from File", "BitBtn1");
    box->layout()->addWidget(TesserAccounts);
    box->layout()->addWidget(BitBtn1);
    on(BitBtn1, &TSetupController::BitBtn1Click);
  }
  {
    QGroupBox* box =
        ListPage(form, P::Page20, "TesserMail Gateway: Step 1",
                 "The gateway stands between your internal mail server, the machines that send mail "
                 "and the Internet.");
    gwFirewall = new QCheckBox(QStringLiteral("Please check if your network uses a Firewall"), box);
    gwFirewall->setObjectName(QStringLiteral("gwFirewall"));
    box->layout()->addWidget(gwFirewall);
    static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
  }
  // Lays out a list with its field below and the buttons at the right. The list and field are
  // passed as references to pointers because this lambda creates both widgets and stores them in
  // the members. The buttons must exist beforehand, since they are only placed here.
  const auto list_with_buttons = [](QGroupBox* box, QListWidget*& list, const char* name, QLineEdit*& field,
                                    const char* field_name, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    list = new QListWidget(box);
    list->setObjectName(QString::fromUtf8(name));
    field = Edit(box, field_name);
    left->addWidget(list, 1);
    left->addWidget(field);
    auto* right = new QVBoxLayout;
    for (QPushButton* button : buttons) right->addWidget(button);
    right->addStretch(1);
    row->addLayout(left, 1);
    row->addLayout(right);
    // Adding the row to the box's layout gives the nested layouts their owner. The stretch of 1
    // lets the list grow with the page.
    static_cast<QVBoxLayout*>(box->layout())->addLayout(row, 1);
  };
  {
    QGroupBox* box = ListPage(form, P::Page32, "TesserMail Gateway: Step 2",
                              "The addresses of this server on which TesserMail accepts mail:");
    ADDTesIP = Button(box, "Add", "ADDTesIP");
    TestTesserIP = Button(box, "Test", "TestTesserIP");
    RemoveTesserIP = Button(box, "Remove", "RemoveTesserIP");
    list_with_buttons(box, TES_IPList, "TES_IPList", TestIP, "TestIP",
                      {ADDTesIP, TestTesserIP, RemoveTesserIP});
    on(ADDTesIP, &TSetupController::ADDTesIPClick);
    on(TestTesserIP, &TSetupController::TestTesserIPClick);
    on(RemoveTesserIP, &TSetupController::RemoveTesserIPClick);
  }
  {
    QGroupBox* box = ListPage(form, P::Page33, "TesserMail Gateway: Step 3",
                              "The internal email server that receives the mail from the Internet:");
    // Made without a parent because the box already has a layout, and a widget can hold only one.
    // The addLayout call below hands it over.
    auto* grid = new QGridLayout;
    InternalIP = Edit(box, "InternalIP");
    InternalPort = Edit(box, "InternalPort");
    TestInternal = Button(box, "Test ", "TestInternal");
    // The caption differs from the name: this button offers multiple internal servers, while its
    // object name and click method say RemoveInternal.
    RemoveInternal = Button(box, "Multiple Internal Servers >>", "RemoveInternal");
    grid->addWidget(Text(box, "Address:"), 0, 0);
    grid->addWidget(InternalIP, 0, 1);
    grid->addWidget(Text(box, "Port:"), 1, 0);
    grid->addWidget(InternalPort, 1, 1);
    grid->addWidget(TestInternal, 2, 1);
    grid->addWidget(RemoveInternal, 3, 1);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(grid);
    static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
    on(TestInternal, &TSetupController::TestInternalClick);
    on(RemoveInternal, &TSetupController::RemoveInternalClick);
  }
  {
    QGroupBox* box = ListPage(form, P::Page34, "TesserMail Gateway: Step 4",
                              "The machines of your network that send Internet mail:");
    SendiPAdd = Button(box, "Add", "SendiPAdd");
    SendIPRemove = Button(box, "Remove", "SendIPRemove");
    list_with_buttons(box, SendIP, "SendIP", AddSendIP, "AddSendIP", {SendiPAdd, SendIPRemove});
    on(SendiPAdd, &TSetupController::SendiPAddClick);
    on(SendIPRemove, &TSetupController::SendIPRemoveClick);
  }
  {
    QGroupBox* box =
        ListPage(form, P::Page35, "TesserMail Gateway: Step 5", "How mail leaves for the Internet:");
    // Radio buttons with the same parent exclude one another, so this inner box keeps the three
    // choices a group of their own.
    auto* choice = new QGroupBox(QStringLiteral("Send Email using"), box);
    choice->setObjectName(QStringLiteral("RelayType"));
    auto* choices = new QVBoxLayout(choice);
    // The position of a caption is its TRelayType value, because Pull and Refresh cast between
    // index and enum. Reordering the captions alone would store the wrong choice.
    const char* captions[] = {"Relay Server ONLY", "Relay Server and DNS", "DNS Only"};
    for (int i = 0; i < 3; ++i) {
      RelayType[i] = new QRadioButton(QString::fromUtf8(captions[i]), choice);
      choices->addWidget(RelayType[i]);
    }
    auto* grid = new QGridLayout;
    RelayIP = Edit(box, "RelayIP");
    RelayPort = Edit(box, "RelayPort");
    // The two DNS fields belong to the set-up model itself, not to its Net part as the relay
    // fields do.
    DNS1 = Edit(box, "DNS1");
    DNS2 = Edit(box, "DNS2");
    Button7 = Button(box, "Test Relay Server", "Button7");
    grid->addWidget(Text(box, "Relay Server:"), 0, 0);
    grid->addWidget(RelayIP, 0, 1);
    grid->addWidget(Text(box, "Port:"), 0, 2);
    grid->addWidget(RelayPort, 0, 3);
    grid->addWidget(Button7, 1, 1);
    grid->addWidget(Text(box, "Primary DNS:"), 2, 0);
    grid->addWidget(DNS1, 2, 1);
    grid->addWidget(Text(box, "Secondary DNS:"), 3, 0);
    grid->addWidget(DNS2, 3, 1);
    static_cast<QVBoxLayout*>(box->layout())->addWidget(choice);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(grid);
    static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
    on(Button7, &TSetupController::Button7Click);
  }
  {
    QGroupBox* box = ListPage(form, P::Page36, "TesserMail Gateway: Step 6",
                              "The changes to make on your network (saved as Gateway-Config.txt):");
    GateConfig = new QPlainTextEdit(box);
    GateConfig->setObjectName(QStringLiteral("GateConfig"));
    GateConfig->setReadOnly(true);
    // Without wrapping, each line of the report stays one line on screen, and long ones scroll
    // sideways.
    GateConfig->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->layout()->addWidget(GateConfig);
  }
  {
    QGroupBox* box = ListPage(form, P::Page26, "TesserMail Installation Progress", "");
    NetProgress = new TCheckListBox(box);
    NetProgress->setObjectName(QStringLiteral("NetProgress"));
    // The steps are added once, here. Refresh ticks them by position, so the model's NetProgress
    // must follow the order of kNetProgressItems.
    for (const char* item : kNetProgressItems) NetProgress->addItem(QString::fromUtf8(item));
    NetTask = new QLabel(box);
    NetTask->setObjectName(QStringLiteral("NetTask"));
    NetTask->setFrameShape(QFrame::Panel);
    NetTask->setFrameShadow(QFrame::Sunken);
    box->layout()->addWidget(NetProgress);
    box->layout()->addWidget(NetTask);
  }
}

void TNetworkPages::Pull(TSetupModel& model) const {
  TNetworkModel& net = model.Net;
  net.RegName = RegName->text().toStdString();
  net.ServerName = ServerName->text().toStdString();
  net.RegAddress = RegAddress->text().toStdString();
  // The tables of pointers line up with the widget arrays by index, so one loop can fill five
  // fields for each protocol. At i = 1 it writes POP3, NetPOP3, NetPOP3Port, TesPOP3 and
  // TesPOP3Port.
  bool* ticked[] = {&net.SMTP, &net.POP3, &net.IMAP};
  std::string* servers[] = {&net.NetSMTP, &net.NetPOP3, &net.NetIMAP};
  std::string* ports[] = {&net.NetSMTPPort, &net.NetPOP3Port, &net.NetIMAPPort};
  std::string* listens[] = {&net.TesSMTP, &net.TesPOP3, &net.TesIMAP};
  std::string* listen_ports[] = {&net.TesSMTPPort, &net.TesPOP3Port, &net.TesIMAPPort};
  for (int i = 0; i < 3; ++i) {
    *ticked[i] = Protocols[i]->isChecked();
    *servers[i] = NetServer[i]->text().toStdString();
    *ports[i] = NetPort[i]->text().toStdString();
    *listens[i] = TesAddress[i]->text().toStdString();
    *listen_ports[i] = TesPort[i]->text().toStdString();
  }
  // QTableWidget returns a null item for a cell that was not filled yet; such a cell counts as
  // empty text.
  const auto cell = [this](int row, int column) {
    const QTableWidgetItem* item = TesserAccounts->item(row, column);
    return item == nullptr ? std::string() : item->text().toStdString();
  };
  // Existing rows keep their other members through the resize. That matters for KeyType, which the
  // loop does not read back because its column cannot be edited.
  net.TesserAccounts.resize(static_cast<std::size_t>(TesserAccounts->rowCount()));
  for (int row = 0; row < TesserAccounts->rowCount(); ++row) {
    TBulkKeyRow& account = net.TesserAccounts[static_cast<std::size_t>(row)];
    account.Name = cell(row, 0);
    account.Addresses = cell(row, 1);
  }
  net.gwFirewall = gwFirewall->isChecked();
  // currentRow is -1 when nothing is selected, so the index in the model can be -1 as well.
  net.TesIPIndex = TES_IPList->currentRow();
  net.TestIP = TestIP->text().toStdString();
  net.InternalIP = InternalIP->text().toStdString();
  net.InternalPort = InternalPort->text().toStdString();
  net.SendIPIndex = SendIP->currentRow();
  net.AddSendIP = AddSendIP->text().toStdString();
  // When no button is checked, the model keeps the relay type it had.
  for (int i = 0; i < 3; ++i)
    if (RelayType[i]->isChecked()) net.RelayType = static_cast<TRelayType>(i);
  net.RelayIP = RelayIP->text().toStdString();
  net.RelayPort = RelayPort->text().toStdString();
  model.PrimaryDNS = DNS1->text().toStdString();
  model.SecondaryDNS = DNS2->text().toStdString();
}

void TNetworkPages::Refresh(const TSetupModel& model) {
  const TNetworkModel& net = model.Net;
  SetText(RegName, net.RegName);
  SetText(ServerName, net.ServerName);
  SetText(RegAddress, net.RegAddress);
  const bool ticked[] = {net.SMTP, net.POP3, net.IMAP};
  // Same order as the tables in Pull; if the two disagreed, a refresh would show one protocol's
  // values in another's fields.
  const std::string* servers[] = {&net.NetSMTP, &net.NetPOP3, &net.NetIMAP};
  const std::string* ports[] = {&net.NetSMTPPort, &net.NetPOP3Port, &net.NetIMAPPort};
  const std::string* listens[] = {&net.TesSMTP, &net.TesPOP3, &net.TesIMAP};
  const std::string* listen_ports[] = {&net.TesSMTPPort, &net.TesPOP3Port, &net.TesIMAPPort};
  for (int i = 0; i < 3; ++i) {
    Protocols[i]->setChecked(ticked[i]);
    SetText(NetServer[i], *servers[i]);
    SetText(NetPort[i], *ports[i]);
    SetText(TesAddress[i], *listens[i]);
    SetText(TesPort[i], *listen_ports[i]);
  }
  QStringList titles;
  for (const std::string& title : net.AccountTitles) titles << Q(title);
  TesserAccounts->setHorizontalHeaderLabels(titles);
  // With no titles the header is hidden altogether, so column numbers do not show in their place.
  TesserAccounts->horizontalHeader()->setVisible(!titles.isEmpty());
  // Shrinking deletes the surplus rows with their items. Rows that are added have no items yet,
  // which is why the loop checks for null.
  TesserAccounts->setRowCount(static_cast<int>(net.TesserAccounts.size()));
  for (int row = 0; row < TesserAccounts->rowCount(); ++row) {
    const TBulkKeyRow& account = net.TesserAccounts[static_cast<std::size_t>(row)];
    const std::string* texts[] = {&account.Name, &account.Addresses, &account.KeyType};
    for (int column = 0; column < 3; ++column) {
      QTableWidgetItem* item = TesserAccounts->item(row, column);
      // The table takes ownership of the new item, and the assignment inside the call keeps the
      // pointer for the lines below.
      if (item == nullptr) TesserAccounts->setItem(row, column, item = new QTableWidgetItem);
      // Writing only changed text spares the table needless change signals.
      if (item->text() != Q(*texts[column])) item->setText(Q(*texts[column]));
      // The key type is shown but cannot be typed over, in keeping with Pull, which reads only the
      // first two columns.
      if (column == 2) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
  }
  gwFirewall->setChecked(net.gwFirewall);
  ShowList(TES_IPList, net.TES_IPList, net.TesIPIndex);
  SetText(TestIP, net.TestIP);
  SetText(InternalIP, net.InternalIP);
  SetText(InternalPort, net.InternalPort);
  ShowList(SendIP, net.SendIP, net.SendIPIndex);
  SetText(AddSendIP, net.AddSendIP);
  // Checking one button unchecks the others. The value is used as an array index, so it must lie
  // between 0 and 2.
  RelayType[static_cast<int>(net.RelayType)]->setChecked(true);
  SetText(RelayIP, net.RelayIP);
  SetText(RelayPort, net.RelayPort);
  SetText(DNS1, model.PrimaryDNS);
  SetText(DNS2, model.SecondaryDNS);
  QString report;
  // Each line gets a line break, the last one too: lines a and b become two lines and an empty
  // third. The text is set only when it differs, because setPlainText would reset the cursor and
  // scroll position.
  for (const std::string& line : net.GateConfig) report += Q(line) + QLatin1Char('\n');
  if (GateConfig->toPlainText() != report) GateConfig->setPlainText(report);
  // The loop runs over the model's flags, not the list's items, so NetProgress must not hold more
  // entries than the list has steps.
  for (std::size_t i = 0; i < net.NetProgress.size(); ++i)
    NetProgress->SetChecked(static_cast<int>(i), net.NetProgress[i]);
  NetTask->setText(Q(net.NetTask));
}

}  // namespace tesser
