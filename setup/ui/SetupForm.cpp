/*
 * Builds the wizard's window and keeps it in step with the model that the controller owns. A click
 * goes through Run, which copies the fields into the model with Pull, calls the controller and
 * shows the result with Refresh, so the controller works on the model and not on the widgets.
 * During a long call the controller can report a change, which refreshes and repaints at once. The
 * pages must exist before the network widgets are built into them, and both before the first
 * Refresh. The refreshing_ flag keeps Run from starting while Refresh is writing.
 */
#include "setup/ui/SetupForm.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "manager/ui/CheckLB.h"
#include "setup/ui/NetworkPages.h"

namespace tesser {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Writes only when the text differs, because setText moves the cursor to the end and drops the
// undo history even if the text is the same. Refresh runs after each action, so an untouched field
// would otherwise lose its cursor position.
void SetText(QLineEdit* edit, const std::string& text) {
  if (edit->text() != Q(text)) edit->setText(Q(text));
}

QLabel* Text(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  return label;
}

// The image the person scribbles over: each move is a sample, each sample a dot.
class TMouseScribble : public QWidget {
 public:
  TMouseScribble(TSetupForm& form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("MouseScribble"));
    // Without tracking, Qt reports moves only while a mouse button is held down.
    setMouseTracking(true);
    setMinimumSize(360, 150);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    // Each move makes the full round of Pull, controller call and Refresh; the update() in Refresh
    // then schedules the repaint that shows the new dot.
    form_.Run([&] { form_.Controller().MouseScribbleMouseMove(at.x(), at.y()); });
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    // The dots are drawn afresh from the model on each paint, so this widget keeps no samples of
    // its own and clearing the model's Dots clears the picture.
    for (const TScribbleDot& dot : form_.Controller().Model().Dots) p.drawEllipse(QRect(dot.x, dot.y, 2, 2));
  }

 private:
  TSetupForm& form_;
};

// Makes the list match the items while disturbing it as little as possible. It is rebuilt only if
// the count or a text differs, since clear() loses the selection and scroll position; the ticks
// are set in either case. With "A", "B" shown and "A", "B" given, only ticks change; with "A", "C"
// given, the list is emptied and filled again.
void FillCheckList(TCheckListBox* list, const std::vector<std::pair<std::string, bool>>& items) {
  bool same = list->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < list->count(); ++i)
    same = list->item(i)->text() == Q(items[static_cast<std::size_t>(i)].first);
  if (!same) {
    list->clear();
    for (const auto& item : items) list->addItem(Q(item.first));
  }
  for (std::size_t i = 0; i < items.size(); ++i) list->SetChecked(static_cast<int>(i), items[i].second);
}

}  // namespace

TSetupForm::TSetupForm(TSetupController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("SetupForm"));
  setWindowTitle(QStringLiteral("TesserMail Setup"));
  auto* layout = new QVBoxLayout(this);

  auto* header = new QHBoxLayout;
  Header = new QLabel(this);
  Header->setObjectName(QStringLiteral("Header"));
  QFont bold = Header->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  Header->setFont(bold);
  ReleaseLabel = new QLabel(this);
  ReleaseLabel->setObjectName(QStringLiteral("ReleaseLabel"));
  header->addWidget(Header, 1);
  header->addWidget(ReleaseLabel);
  layout->addLayout(header);

  // Has to exist before BuildPages, as AddPage makes each sheet a child of this stack and adds it
  // there.
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(PageControl, 1);
  BuildPages();
  // Comes after BuildPages because the network widgets go into page boxes made there, and before
  // the first Refresh because Refresh and Pull both use Network.
  Network = std::make_unique<TNetworkPages>(*this);

  auto* buttons = new QHBoxLayout;
  ExitSetup = new QPushButton(QStringLiteral("E&xit Setup"), this);
  ExitSetup->setObjectName(QStringLiteral("ExitSetup"));
  PrevBtn = new QPushButton(QStringLiteral("< &Previous"), this);
  PrevBtn->setObjectName(QStringLiteral("PrevBtn"));
  NextBtn = new QPushButton(this);
  NextBtn->setObjectName(QStringLiteral("NextBtn"));
  NextBtn->setDefault(true);
  buttons->addWidget(ExitSetup);
  buttons->addStretch(1);
  buttons->addWidget(PrevBtn);
  buttons->addWidget(NextBtn);
  layout->addLayout(buttons);

  // The buttons hold no logic here: each one hands its controller call to Run, so the call sees
  // what was typed and its outcome is shown. A new button that skips Run would work on stale
  // fields.
  connect(NextBtn, &QPushButton::clicked, this, [this] { Run([this] { controller_.NextClick(); }); });
  connect(PrevBtn, &QPushButton::clicked, this, [this] { Run([this] { controller_.PrevClick(); }); });
  connect(ExitSetup, &QPushButton::clicked, this, [this] { Run([this] { controller_.ExitSetupClick(); }); });
  connect(Button1, &QPushButton::clicked, this, [this] { Run([this] { controller_.Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Run([this] { controller_.Button2Click(); }); });
  connect(Button6, &QPushButton::clicked, this, [this] { Run([this] { controller_.Button6Click(); }); });
  connect(AddEmail, &QPushButton::clicked, this, [this] { Run([this] { controller_.AddEmailClick(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Run([this] { controller_.Button4Click(); }); });
  connect(SetPrime, &QPushButton::clicked, this, [this] { Run([this] { controller_.SetPrimeClick(); }); });
  connect(OkMigrate, &QPushButton::clicked, this, [this] { Run([this] { controller_.OkMigrateClick(); }); });
  connect(NewInstall, &QPushButton::clicked, this, [this] { Run([this] { controller_.NewInstallClick(); }); });
  connect(StartSTF, &QPushButton::clicked, this, [this] { Run([this] { controller_.StartSTFClick(); }); });
  connect(NoSTF, &QPushButton::clicked, this, [this] { Run([this] { controller_.NoSTFClick(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] {
    // The wait window stands in for the wizard while the proxy starts.
    hide();
    Run([this] { controller_.Button3Click(); });
  });
  connect(EmailAddrs, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // The row is taken as a number before the call, because a Refresh during it may clear the list
    // and delete the item.
    const int row = EmailAddrs->row(item);
    Run([this, row] { controller_.EmailAddrsClick(row); });
  });
  // Lets the controller show progress from inside a long call. repaint() draws immediately, while
  // an ordinary update would wait for the event loop, which does not run until the call returns.
  // There is no Pull here, so the model's values win over the fields.
  controller_.SetOnChange([this] {
    Refresh();
    Detect->repaint();
    if (QWidget* page = Page(controller_.ActivePage())) page->repaint();
  });
  // Fills the widgets from the model before the first click. Otherwise the first Pull would
  // overwrite the model's starting values with empty fields.
  Refresh();
}

// The callback captures this form, and the controller is only referenced, not owned, so it may
// live on. Clearing the callback keeps it from calling into a destroyed form.
TSetupForm::~TSetupForm() { controller_.SetOnChange({}); }

// Makes a sheet in the stack with a captioned box inside and records both under the page's key:
// the sheet is what gets shown, the box is where widgets go. The order in which pages are added
// does not matter, because Refresh picks the sheet by key and not by index. Each page should be
// added once, since a second call would replace the recorded sheet and leave the first in the
// stack.
QGroupBox* TSetupForm::AddPage(TPage page, const char* caption) {
  auto* sheet = new QWidget(PageControl);
  sheet->setObjectName(QStringLiteral("TabSheet") + Q(PageName(page)));
  auto* layout = new QVBoxLayout(sheet);
  auto* box = new QGroupBox(QString::fromUtf8(caption), sheet);
  layout->addWidget(box);
  PageControl->addWidget(sheet);
  pages_[page] = sheet;
  boxes_[page] = box;
  return box;
}

// Creates the widgets of the form's own pages and sets the members that Pull, Refresh and the
// constructor's connections use without a null check. A widget that one of them uses must
// therefore be created here. The network pages get only empty boxes at the end, which
// TNetworkPages fills.
void TSetupForm::BuildPages() {
  using P = TPage;
  {
    QGroupBox* box = AddPage(P::Page1, "Welcome to TesserMail Setup");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box,
                      "This program installs TesserMail on your computer. TesserMail encrypts and signs the mail "
                      "you send and decrypts the mail you receive, working with the mail program you already "
                      "use:"));
    l->addWidget(Text(box,
                      "Netscape Navigator and Communicator, MS Exchange, Eudora Pro and Light, Pegasus Mail, "
                      "MS Internet Mail, Outlook Express and Outlook, Calypso and Letterbox, TurnPike."));
    l->addStretch(1);
  }
  {
    QGroupBox* box = AddPage(P::Page25, "Welcome to TesserMail Setup");
    auto* l = new QVBoxLayout(box);
    InstallerTitle = new QLabel(box);
    InstallerTitle->setObjectName(QStringLiteral("InstallerTitle"));
    QFont font = InstallerTitle->font();
    font.setBold(true);
    InstallerTitle->setFont(font);
    l->addWidget(InstallerTitle);
    l->addWidget(Text(box, "This program installs TesserMail for the users of this computer."));
    l->addStretch(1);
  }
  {
    QGroupBox* box = AddPage(P::Page2, "License Agreement");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box, "Please read the license agreement. Click Accept to agree to it."));
    License = new QPlainTextEdit(box);
    License->setObjectName(QStringLiteral("License"));
    License->setReadOnly(true);
    l->addWidget(License, 1);
  }
  {
    QGroupBox* box = AddPage(P::Page3, "Close Windows");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box,
                      "Please close every mail program that is running, and any window showing a floppy disk, "
                      "before you continue."));
    l->addStretch(1);
  }
  // Builds a page with one line of input. The edit comes in as a reference to the member pointer,
  // so the new widget lands in the form's own field. browse is the address of a button member, or
  // null for a page without a button, as with the program group, which is a name and not a folder.
  const auto folder_page = [this](P page, const char* caption, const char* text, QLineEdit*& edit,
                                  const char* name, QPushButton** browse) {
    QGroupBox* box = AddPage(page, caption);
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box, text));
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(box);
    edit->setObjectName(QString::fromUtf8(name));
    row->addWidget(edit, 1);
    if (browse != nullptr) {
      *browse = new QPushButton(QStringLiteral("&Browse..."), box);
      row->addWidget(*browse);
    }
    l->addLayout(row);
    l->addStretch(1);
  };
  folder_page(P::Page4, "TesserMail Program Group", "The program group TesserMail's programs are listed in:",
              ProgGroupName, "ProgGroupName", nullptr);
  folder_page(P::Page5, "TesserMail Program Files", "The folder TesserMail's programs are installed in:",
              SoftwareLocation, "SoftwareLocation", &Button1);
  folder_page(P::Page6, "TesserMail Personal Data Files", "The folder that holds your keys and settings:",
              DataLocation, "DataLocation", &Button2);
  folder_page(P::Page6a, "TesserMail Shared Data Files", "The folder that holds the keys your group shares:",
              SharedDataLocation, "SharedDataLocation", &Button6);
  {
    QGroupBox* box = AddPage(P::Page28, "Multiple Hard Disk and Network Drives Found");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box, "Tick the drives to search for mail programs:"));
    DriveCheck = new TCheckListBox(box);
    DriveCheck->setObjectName(QStringLiteral("DriveCheck"));
    l->addWidget(DriveCheck, 1);
  }
  {
    QGroupBox* box = AddPage(P::Page7, "Detect Email Software");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box, "TesserMail is looking for the mail programs on this computer."));
    Detect = new QLabel(box);
    Detect->setObjectName(QStringLiteral("Detect"));
    Detect->setFrameShape(QFrame::Panel);
    Detect->setFrameShadow(QFrame::Sunken);
    Detect->setAlignment(Qt::AlignCenter);
    l->addWidget(Detect);
    l->addStretch(1);
  }
  {
    QGroupBox* box = AddPage(P::Page8, "Select Detected Software");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box, "TesserMail will protect the ticked mail accounts:"));
    SoftwareList = new TCheckListBox(box);
    SoftwareList->setObjectName(QStringLiteral("SoftwareList"));
    l->addWidget(SoftwareList, 1);
  }
  {
    QGroupBox* box = AddPage(P::Page9, "Select Security Level");
    auto* l = new QVBoxLayout(box);
    Strong = new QRadioButton(QStringLiteral("STRONG  (607 bit encryption)"), box);
    Strong->setObjectName(QStringLiteral("Strong"));
    Extreme = new QRadioButton(QStringLiteral("EXTREME (1279 bit encryption)"), box);
    Extreme->setObjectName(QStringLiteral("Extreme"));
    l->addWidget(Strong);
    l->addWidget(Extreme);
    l->addStretch(1);
  }
  {
    QGroupBox* box = AddPage(P::Page10, "TesserMail Gather Random Data");
    auto* l = new QVBoxLayout(box);
    ScribblePanel = new QLabel(QStringLiteral("Move the mouse over the white area below."), box);
    ScribblePanel->setObjectName(QStringLiteral("Panel1"));
    l->addWidget(ScribblePanel);
    MouseScribble = new TMouseScribble(*this, box);
    l->addWidget(MouseScribble, 1);
    ProgressBar = new QProgressBar(box);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar counts samples, not percent. It ignores a value outside 0 to kSampleCount and stays
    // where it was, so the model's Progress has to keep within that range to be seen.
    ProgressBar->setRange(0, kSampleCount);
    l->addWidget(ProgressBar);
    Percent = new QLabel(box);
    Percent->setObjectName(QStringLiteral("Percent"));
    l->addWidget(Percent);
  }
  {
    QGroupBox* box = AddPage(P::Page11, "Select Detected Email Address");
    auto* grid = new QGridLayout(box);
    EmailAddrs = new QListWidget(box);
    EmailAddrs->setObjectName(QStringLiteral("EmailAddrs"));
    // The list spans rows 0 to 3, beside the three buttons in rows 0 to 2; the default address
    // follows in rows 4 and 5 across both columns.
    grid->addWidget(EmailAddrs, 0, 0, 4, 1);
    AddEmail = new QPushButton(QStringLiteral("&Add Address"), box);
    Button4 = new QPushButton(QStringLiteral("&Delete Address"), box);
    SetPrime = new QPushButton(QStringLiteral("&Set as Default"), box);
    grid->addWidget(AddEmail, 0, 1);
    grid->addWidget(Button4, 1, 1);
    grid->addWidget(SetPrime, 2, 1);
    grid->addWidget(Text(box, "Default address:"), 4, 0, 1, 2);
    PrimeEmail = new QLineEdit(box);
    PrimeEmail->setObjectName(QStringLiteral("PrimeEmail"));
    // Shows the model's choice only. Pull does not read this field, so the default address changes
    // through the controller and not by typing.
    PrimeEmail->setReadOnly(true);
    grid->addWidget(PrimeEmail, 5, 0, 1, 2);
  }
  {
    QGroupBox* box = AddPage(P::Page12, "TesserMail Password");
    auto* grid = new QGridLayout(box);
    // Adds a label and its edit in one grid row and stores the edit in the member passed by
    // reference. A masked edit shows placeholders on screen, but text() still gives the real
    // characters, which is what Pull reads.
    const auto row = [&](int at, const char* label, QLineEdit*& edit, const char* name, bool masked) {
      grid->addWidget(Text(box, label), at, 0);
      edit = new QLineEdit(box);
      edit->setObjectName(QString::fromUtf8(name));
      if (masked) edit->setEchoMode(QLineEdit::Password);
      grid->addWidget(edit, at, 1);
    };
    row(0, "User Name:", UserName, "UserName", false);
    row(1, "New Password:", NewPass, "NewPass", true);
    row(2, "Confirm Password:", ConfirmPass, "ConfirmPass", true);
    grid->setRowStretch(3, 1);
  }
  {
    QGroupBox* box = AddPage(P::Page13, "TesserMail Communication Ports");
    auto* grid = new QGridLayout(box);
    const auto row = [&](int at, const char* label, QLineEdit*& edit, const char* name, const char* hint) {
      grid->addWidget(Text(box, label), at, 0);
      edit = new QLineEdit(box);
      edit->setObjectName(QString::fromUtf8(name));
      grid->addWidget(edit, at, 1);
      grid->addWidget(Text(box, hint), at, 2);
    };
    row(0, "SMTP port:", SMTPPort, "SMTPPort", "(default 25)");
    row(1, "POP3 port:", POP3Port, "POP3Port", "(default 110)");
    row(2, "IMAP port:", IMAPPort, "IMAPPort", "(default 143)");
    grid->setRowStretch(3, 1);
  }
  {
    QGroupBox* box = AddPage(P::Page14, "TesserMail Ready to Install");
    auto* l = new QVBoxLayout(box);
    InstallSet = new QPlainTextEdit(box);
    InstallSet->setObjectName(QStringLiteral("InstallSet"));
    InstallSet->setReadOnly(true);
    l->addWidget(InstallSet, 1);
  }
  {
    QGroupBox* box = AddPage(P::Page15, "TesserMail Installation Progress");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box, "TesserMail is being installed. Each step is ticked when it is done."));
    Progress = new TCheckListBox(box);
    Progress->setObjectName(QStringLiteral("Progress"));
    // The person cannot change the ticks, while SetChecked from Refresh can still show each step
    // as done.
    Progress->setEnabled(false);
    l->addWidget(Progress, 1);
    CurrentTask = new QLabel(box);
    CurrentTask->setObjectName(QStringLiteral("CurrentTask"));
    CurrentTask->setFrameShape(QFrame::Panel);
    CurrentTask->setFrameShadow(QFrame::Sunken);
    l->addWidget(CurrentTask);
  }
  {
    QGroupBox* box = AddPage(P::Page16, "TesserMail distribute your Public Key");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box,
                      "Your correspondents need your public key to send you encrypted mail. TesserMail can "
                      "send it to them now: a message with your key opens, addressed as you choose."));
    StartSTF = new QPushButton(QStringLiteral("&Do it Now"), box);
    StartSTF->setObjectName(QStringLiteral("StartSTF"));
    NoSTF = new QPushButton(QStringLiteral("&No I will Do it Later"), box);
    NoSTF->setObjectName(QStringLiteral("NoSTF"));
    l->addWidget(StartSTF);
    l->addWidget(NoSTF);
    l->addStretch(1);
  }
  {
    QGroupBox* box = AddPage(P::Page19, "TesserMail Install Complete");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box,
                      "TesserMail is installed. Click Finished to start it; from now on it also starts when "
                      "you log on."));
    Button3 = new QPushButton(QStringLiteral("&Finished!"), box);
    Button3->setObjectName(QStringLiteral("Button3"));
    l->addWidget(Button3);
    l->addStretch(1);
  }
  {
    QGroupBox* box = AddPage(P::OverWrite, "TesserMail Migration Tools");
    auto* l = new QVBoxLayout(box);
    l->addWidget(Text(box, "TesserMail is installed on this computer already."));
    OkMigrate = new QPushButton(QStringLiteral("Use information from the previous version"), box);
    OkMigrate->setObjectName(QStringLiteral("OkMigrate"));
    NewInstall = new QPushButton(QStringLiteral("Create new keys for this Installation"), box);
    NewInstall->setObjectName(QStringLiteral("NewInstall"));
    l->addWidget(OkMigrate);
    l->addWidget(NewInstall);
    l->addStretch(1);
  }
  // The pages of the network and gateway installations: their widgets are TNetworkPages'.
  for (P page : {P::Page20, P::Page21, P::Page22, P::Page23, P::Page24, P::Page26, P::Page27, P::Page31, P::Page32,
                 P::Page33, P::Page34, P::Page35, P::Page36})
    AddPage(page, "");
}

// Gives null for a page that was never added, which callers have to check; Refresh then leaves the
// present page showing.
QWidget* TSetupForm::Page(TPage page) const {
  const auto found = pages_.find(page);
  return found == pages_.end() ? nullptr : found->second;
}

QGroupBox* TSetupForm::PageBox(TPage page) const {
  const auto found = boxes_.find(page);
  return found == boxes_.end() ? nullptr : found->second;
}

// Copies what can be edited into the model. It has to run before each controller call, because the
// Refresh afterwards writes the model back and would wipe out typed text that was not taken over.
// The address list and the default address are left out, as the controller alone changes them.
void TSetupForm::Pull() {
  TSetupModel& m = controller_.Model();
  m.ProgGroupName = ProgGroupName->text().toStdString();
  m.SoftwareLocation = SoftwareLocation->text().toStdString();
  m.DataLocation = DataLocation->text().toStdString();
  m.SharedDataLocation = SharedDataLocation->text().toStdString();
  // Stops at the shorter of the two lists, since the model's list may have changed length since
  // the last Refresh. With 3 drives in the model and 2 shown, the third keeps its tick as it was.
  for (std::size_t i = 0; i < m.DriveCheck.size() && static_cast<int>(i) < DriveCheck->count(); ++i)
    m.DriveCheck[i].ticked = DriveCheck->Checked(static_cast<int>(i));
  for (std::size_t i = 0; i < m.SoftwareList.size() && static_cast<int>(i) < SoftwareList->count(); ++i)
    m.SoftwareList[i].ticked = SoftwareList->Checked(static_cast<int>(i));
  // Derived from Extreme, so if neither button is checked the level is Strong.
  m.Strong = !Extreme->isChecked();
  m.UserName = UserName->text().toStdString();
  m.NewPass = NewPass->text().toStdString();
  m.ConfirmPass = ConfirmPass->text().toStdString();
  m.SMTPPort = SMTPPort->text().toStdString();
  m.POP3Port = POP3Port->text().toStdString();
  m.IMAPPort = IMAPPort->text().toStdString();
  Network->Pull(m);
}

// Closing the window counts as a click on Exit Setup: the event is refused and the controller
// decides. Once the controller has halted, the event goes to the base class, which accepts it.
void TSetupForm::closeEvent(QCloseEvent* event) {
  if (controller_.Halted()) return QWidget::closeEvent(event);
  event->ignore();
  Run([this] { controller_.ExitSetupClick(); });
}

// The way from a widget's signal to the controller. If the person types 2525 as the SMTP port and
// clicks Next, Pull puts "2525" in the model, NextClick works with it, and Refresh shows the
// outcome. A call arriving while Refresh is writing is dropped, because Pull would then read a mix
// of old and new fields into the model.
void TSetupForm::Run(const std::function<void()>& call) {
  if (refreshing_) return;
  Pull();
  call();
  Refresh();
  // Checked last, after the final Refresh, so nothing here touches the widgets once the form is
  // told to go. An owner that sets OnHalt takes over the ending; without one the form closes
  // itself.
  if (controller_.Halted()) {
    if (OnHalt)
      OnHalt();
    else
      close();
  }
}

// Writes the whole model to the widgets, whichever page is showing, so the controller need not say
// what changed. A new model field that can be edited needs a line both here and in Pull, or the
// two sides drift apart.
void TSetupForm::Refresh() {
  refreshing_ = true;
  const TSetupModel& m = controller_.Model();
  Header->setText(Q(m.HeaderCaption.empty() ? "TesserMail Setup" : m.HeaderCaption));
  ReleaseLabel->setText(QStringLiteral("Version ") + Q(m.ReleaseLabel));
  if (QWidget* page = Page(controller_.ActivePage())) PageControl->setCurrentWidget(page);
  NextBtn->setText(Q(m.NextCaption));
  NextBtn->setEnabled(m.NextEnabled);
  PrevBtn->setEnabled(m.PrevEnabled);
  ExitSetup->setEnabled(m.ExitEnabled);

  InstallerTitle->setText(Q(m.InstallerTitle));
  // setPlainText scrolls back to the top, so the text is set only when it differs from what is
  // shown.
  if (License->toPlainText() != Q(m.License)) License->setPlainText(Q(m.License));
  SetText(ProgGroupName, m.ProgGroupName);
  SetText(SoftwareLocation, m.SoftwareLocation);
  SetText(DataLocation, m.DataLocation);
  SetText(SharedDataLocation, m.SharedDataLocation);
  std::vector<std::pair<std::string, bool>> items;
  for (const TDriveChoice& choice : m.DriveCheck) items.emplace_back(choice.text, choice.ticked);
  FillCheckList(DriveCheck, items);
  Detect->setText(Q(m.DetectCaption));
  items.clear();
  for (const TSoftwareItem& item : m.SoftwareList) items.emplace_back(item.text, item.ticked);
  FillCheckList(SoftwareList, items);
  // Both calls are needed. The two buttons share a parent and exclude each other, and Qt refuses
  // to uncheck the one that is checked. Going from Strong to Extreme, the first call has no effect
  // and the second checks Extreme, which unchecks Strong.
  Strong->setChecked(m.Strong);
  Extreme->setChecked(!m.Strong);

  MouseScribble->setVisible(m.ScribbleVisible);
  MouseScribble->setToolTip(Q(m.ScribbleHint));
  // The dots are not a property of the widget, so Qt does not notice new ones and the repaint has
  // to be asked for.
  MouseScribble->update();
  // An empty text means no change: the panel keeps the words it had.
  if (!m.ScribblePanel.empty()) ScribblePanel->setText(Q(m.ScribblePanel));
  ProgressBar->setVisible(m.ProgressVisible);
  ProgressBar->setValue(m.Progress);
  Percent->setVisible(m.PercentVisible);
  Percent->setText(Q(m.PercentLabel));

  QStringList addresses;
  for (const std::string& address : m.EmailAddrs) addresses << Q(address);
  QStringList shown;
  for (int i = 0; i < EmailAddrs->count(); ++i) shown << EmailAddrs->item(i)->text();
  // Compares the whole list first and rebuilds it only on a difference, so the scroll position
  // survives a Refresh that changes no address.
  if (shown != addresses) {
    EmailAddrs->clear();
    EmailAddrs->addItems(addresses);
  }
  // Comes after the fill, because clear() drops the current row. An index of -1 leaves no row
  // current.
  EmailAddrs->setCurrentRow(m.EmailIndex);
  SetPrime->setEnabled(m.SetPrimeEnabled);
  SetText(PrimeEmail, m.PrimeEmail);

  SetText(UserName, m.UserName);
  SetText(NewPass, m.NewPass);
  SetText(ConfirmPass, m.ConfirmPass);
  // The page is checked so that the focus is not asked for on a hidden field. While the flag stays
  // set, each Refresh on this page brings the focus back to the user name.
  if (m.UserNameFocus && controller_.ActivePage() == TPage::Page12) UserName->setFocus();
  SetText(SMTPPort, m.SMTPPort);
  SetText(POP3Port, m.POP3Port);
  SetText(IMAPPort, m.IMAPPort);

  QString summary;
  // Each line ends in a line break, the last one too, so "a" and "b" give "a", break, "b", break.
  // The comparison below uses this same form, and an unchanged summary keeps its scroll position.
  for (const std::string& line : m.InstallSet) summary += Q(line) + QLatin1Char('\n');
  if (InstallSet->toPlainText() != summary) InstallSet->setPlainText(summary);
  InstallSet->setVisible(m.InstallSetVisible);
  // Runs while refreshing_ is still set, so a signal from a network widget that leads to Run
  // during this call is dropped as well.
  Network->Refresh(m);

  items.clear();
  for (const TProgressItem& item : m.ProgressItems) items.emplace_back(item.text, item.ticked);
  FillCheckList(Progress, items);
  CurrentTask->setText(Q(m.CurrentTask));
  // Cleared only after the last widget is written. An early return added above would leave the
  // flag set, and Run would then ignore each click.
  refreshing_ = false;
}

}  // namespace tesser
