/*
 * Builds the page once and refills it through ShowSystem, which gathers the engine's escrow names,
 * the service setting, whether the proxy runs and whether it has a run value. Escrow edits stay in
 * the text of the two panels until UpdateSystClick hands both to the engine, and ResetSystClick
 * drops them by filling the panels again. The service radio groups have no such step: a click
 * starts or stops the proxy, or writes or deletes the run value, at once. In both groups index 0
 * means yes and 1 means no, and the tags keep the same numbers.
 */
#include "manager/ui/SystemPage.h"

#include <sys/utsname.h>

#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "engine/CryptoMGR.h"
#include "manager/SystemControl.h"
#include "platform/AsciiText.h"
#include "platform/CommandRunner.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

namespace tesser {
namespace {

constexpr char kEscrowHint[] = "Left Click to Change, Right Click to Clear";
constexpr char kEscrowFilter[] = "*.INI;*.CFG;*.QOC";

std::optional<std::string> QtEscrowPicker(QWidget* parent, const std::string& title, const std::string& folder,
                                          const std::string& file) {
  QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(folder),
                     "TesserMail Data Files (*.INI *.CFG *.QOC *.ini *.cfg *.qoc);;All Files (*)");
  // AnyFile also accepts a name that does not exist yet, so an escrow file can be named before it
  // is there.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(QString::fromStdString(file));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

// Ids follow the order of the texts from 0, and they are the indexes the click handlers receive
// and Select takes. Reordering the texts of a group therefore swaps what its buttons do.
QButtonGroup* RadioGroup(QGroupBox* box, std::initializer_list<const char*> texts) {
  auto* group = new QButtonGroup(box);
  auto* column = new QVBoxLayout(box);
  int id = 0;
  for (const char* text : texts) {
    auto* button = new QRadioButton(text);
    group->addButton(button, id++);
    column->addWidget(button);
  }
  return group;
}

}  // namespace

std::string OperatingSystemName() {
  utsname name {};
  if (::uname(&name) != 0) return "Not Detected";
  const std::string release = name.release;
  // Keeps what stands before the first dot: "6.8.0" gives "6", so the result is "Linux 6". A
  // release without a dot is kept whole, because find then returns npos.
  return std::string(name.sysname) + " " + release.substr(0, release.find('.'));
}

TEscrowPanel::TEscrowPanel(QWidget* parent) : QLabel(parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setToolTip(kEscrowHint);
  setMinimumHeight(22);
}

void TEscrowPanel::mousePressEvent(QMouseEvent* event) {
  // A panel whose callback is not set ignores the click, as calling an empty std::function would
  // throw.
  if (event->button() == Qt::LeftButton && OnLeftClick) OnLeftClick();
  if (event->button() == Qt::RightButton && OnRightClick) OnRightClick();
}

TSystemPage::TSystemPage(TTesserMGR& engine, TEscrowFilePicker picker, QWidget* parent)
    : QWidget(parent), engine_(engine), picker_(std::move(picker)) {
  if (!picker_)
    picker_ = [this](const std::string& title, const std::string& folder, const std::string& file) {
      return QtEscrowPicker(this, title, folder, file);
    };
  auto* column = new QVBoxLayout(this);

  auto* files = new QGroupBox("System Files");
  auto* grid = new QGridLayout(files);
  SEscrowKey = new TEscrowPanel;
  SEscrowDir = new TEscrowPanel;
  // The object name is also the title of the file dialog, since EscrowPanelClick passes it to the
  // picker.
  SEscrowKey->setObjectName("Escrow Public Key");
  SEscrowDir->setObjectName("Escrow Directory");
  grid->addWidget(new QLabel("Escrow Public Key"), 0, 0);
  grid->addWidget(SEscrowKey, 0, 1);
  grid->addWidget(new QLabel("Escrow Directory"), 1, 0);
  grid->addWidget(SEscrowDir, 1, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  UpdateSyst = new QPushButton("&Update");
  ResetSyst = new QPushButton("Cancel");
  buttons->addStretch();
  buttons->addWidget(UpdateSyst);
  buttons->addWidget(ResetSyst);
  grid->addLayout(buttons, 2, 0, 1, 2);
  column->addWidget(files);
  for (TEscrowPanel* panel : {SEscrowKey, SEscrowDir}) {
    panel->OnLeftClick = [this, panel] { EscrowPanelClick(panel); };
    panel->OnRightClick = [this, panel] { EscrowPanelRightClick(panel); };
  }
  connect(UpdateSyst, &QPushButton::clicked, this, [this] { UpdateSystClick(); });
  connect(ResetSyst, &QPushButton::clicked, this, [this] { ResetSystClick(); });

  SystemPanel = new QGroupBox("TesserMail Software");
  auto* software = new QVBoxLayout(SystemPanel);
  auto* system_row = new QHBoxLayout;
  OpSys = new QLineEdit("Not Detected");
  OpSys->setReadOnly(true);
  system_row->addWidget(new QLabel("Operating System"));
  system_row->addWidget(OpSys);
  software->addLayout(system_row);
  ServStatGroup = new QGroupBox("Service Status");
  ServStat = RadioGroup(ServStatGroup, {"Service is Currently Running", "Service is NOT Running"});
  ServStartGroup = new QGroupBox("Service Startup");
  ServStart = RadioGroup(ServStartGroup, {"Automatically Start Service", "Do Not Start Service"});
  software->addWidget(ServStatGroup);
  software->addWidget(ServStartGroup);
  column->addWidget(SystemPanel);
  column->addStretch();
  connect(ServStat, &QButtonGroup::idClicked, this, [this](int index) { ServStatClick(index); });
  connect(ServStart, &QButtonGroup::idClicked, this, [this](int index) { ServStartClick(index); });
  EnableEscrowButtons(false);
}

// The low byte of UserLevel alone decides: 0x1FF passes because its low byte is 255, while 0x100
// fails with 0. The level does not count unless someone is logged on.
bool TSystemPage::Administrator() const { return engine_.LoggedOn && (engine_.UserLevel & 0xFF) == 255; }

void TSystemPage::Select(QButtonGroup* group, int index) {
  // The blocker silences the group until the end of this scope; the button itself still emits its
  // own signals.
  const QSignalBlocker quiet(group);
  group->button(index)->setChecked(true);
}

void TSystemPage::EnableEscrowButtons(bool enabled) {
  UpdateSyst->setEnabled(enabled);
  ResetSyst->setEnabled(enabled);
}

void TSystemPage::FillEscrowPanels() {
  SEscrowKey->setText(QString::fromStdString(engine_.EscrowKeyFile));
  SEscrowDir->setText(QString::fromStdString(engine_.EscrowDirFile));
  // The panels now match the engine, so there is nothing to update or cancel.
  EnableEscrowButtons(false);
}

void TSystemPage::ShowSystem() {
  OpSys->setText(QString::fromStdString(OperatingSystemName()));
  // With both tags at -1 the click handlers return at once. Each tag gets its real index after its
  // group has been set, so the first click is compared with the state shown.
  ServStatTag = ServStartTag = -1;
  // For anyone but an administrator the panels are left as they were, empty on a new page.
  if (Administrator()) FillEscrowPanels();

  const std::string service = IniFile(engine_.SettingsFile).ReadString("WORKSTATION", "SERVICE", "");
  // The comparison ignores ASCII case, so "nt" in the settings counts as well.
  const bool nt_service = UpperAscii(service) == "NT";
  if (nt_service) SystemPanel->setTitle(kServiceControlCaption);
  ServStatGroup->setVisible(!nt_service);
  ServStartGroup->setVisible(!nt_service);

  // Turned round to match the button ids: a running proxy gives 0, the first button. The run value
  // below is treated the same way.
  const int running = TaskRunning(ProgramFolder()) ? 0 : 1;
  Select(ServStat, running);
  ServStatTag = running;
  const int starts = HasRunValue(kRunValueName, false) ? 0 : 1;
  Select(ServStart, starts);
  ServStartTag = starts;
}

void TSystemPage::ServStatClick(int index) {
  // A click on the button that is already in force does nothing, so a running proxy is not started
  // a second time. The tag is compared because the group has already moved its check mark when
  // this is called.
  if (index == ServStatTag || ServStatTag == -1) return;
  if (index == 1) {
    StopProxy(ProgramFolder());
    // A proxy that would not stop within the wait shows as running still.
    const int now = TaskRunning(ProgramFolder()) ? 0 : 1;
    Select(ServStat, now);
    // The tag takes the state found after the stop, not the one asked for. If the proxy still
    // runs, both the tag and the button go back to 0, and a further click on 1 tries the stop
    // again.
    ServStatTag = now;
  } else {
    DefaultCommandRunner().Start({ProgramFolder() + "tesser"});
    ServStatTag = 0;
  }
}

void TSystemPage::ServStartClick(int index) {
  if (index == ServStartTag || ServStartTag == -1) return;
  if (index == 1) {
    DeleteRunValue(kRunValueName, false);
    ServStartTag = 1;
    return;
  }
  try {
    SetRunValue(kRunValueName, ProgramFolder() + "tesser", false);
    // Set after the write has succeeded, so a failure leaves the tag at the state last applied.
    ServStartTag = 0;
  } catch (const std::exception& error) {
    engine_.Ui().MessageBox(error.what(), "TesserMail Manager", TMsgButtons::OK);
    // The person has already moved the mark to 0, while the tag is still 1 here. Selecting the
    // tag's button shows again that the proxy does not start by itself.
    Select(ServStart, ServStartTag);
  }
}

void TSystemPage::EscrowPanelClick(TEscrowPanel* panel) {
  namespace fs = std::filesystem;
  const std::string current = panel->text().toStdString();
  std::error_code ec;
  std::string folder, file;
  // An existing file opens the dialog in its own folder with that file selected: "/srv/a/Key.INI"
  // gives the folder "/srv/a". An empty panel, or a name that is no regular file, falls back to
  // the folder of the users file with the filter text as the name. The error_code overload makes
  // an unreadable path count as no file instead of throwing.
  if (!current.empty() && fs::is_regular_file(current, ec)) {
    folder = fs::path(current).parent_path().string();
    file = current;
  } else {
    folder = engine_.UsersFile.empty() ? std::string() : fs::path(engine_.UsersFile).parent_path().string();
    file = kEscrowFilter;
  }
  if (const auto chosen = picker_(panel->objectName().toStdString(), folder, file)) {
    // The choice changes the panel's text alone; the engine keeps its old names until Update. A
    // cancelled dialog leaves the text and the buttons untouched.
    panel->setText(QString::fromStdString(*chosen));
    EnableEscrowButtons(true);
  }
}

void TSystemPage::EscrowPanelRightClick(TEscrowPanel* panel) {
  panel->clear();
  EnableEscrowButtons(true);
}

void TSystemPage::ResetSystClick() { FillEscrowPanels(); }

void TSystemPage::UpdateSystClick() {
  // Clicking a panel enables Update without asking who is logged on, so the right to change the
  // files is checked here.
  if (!Administrator()) return;
  // Both names go together even if one was edited, and a cleared panel is passed as an empty
  // string.
  engine_.SetGroupFiles(SEscrowKey->text().toStdString(), SEscrowDir->text().toStdString());
  EnableEscrowButtons(false);
}

}  // namespace tesser
