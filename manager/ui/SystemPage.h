#pragma once
// The manager's system page: the escrow files of the installation, the operating system, and whether
// the proxy runs now and starts at logon. The two radio groups act only on a person's change: their tags
// hold the state last applied and are -1 while the page fills, so showing the stored state starts or
// stops nothing. A service installation ([WORKSTATION] SERVICE = NT) leaves the proxy to the system's
// service control and hides both groups. Main thread only.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tesser {

class TTesserMGR;

// The escrow file dialog: title, start folder and file name; the chosen full path or nothing.
using TEscrowFilePicker =
    std::function<std::optional<std::string>(const std::string& title, const std::string& folder, const std::string& file)>;

// A panel that names a file: a left click changes it, a right click clears it.
class TEscrowPanel : public QLabel {
 public:
  explicit TEscrowPanel(QWidget* parent = nullptr);
  std::function<void()> OnLeftClick;
  std::function<void()> OnRightClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

inline constexpr char kServiceControlCaption[] = "USE THE WINDOWS NT CONTROL PANEL, SERVICES";

class TSystemPage : public QWidget {
 public:
  // picker: nullptr gives the Qt file dialog.
  explicit TSystemPage(TTesserMGR& engine, TEscrowFilePicker picker = nullptr, QWidget* parent = nullptr);

  // Fills the page from the engine, the settings and the running proxy (SystFilesClick).
  void ShowSystem();
  void EscrowPanelClick(TEscrowPanel* panel);
  void EscrowPanelRightClick(TEscrowPanel* panel);
  void ResetSystClick();
  void UpdateSystClick();
  void ServStatClick(int index);
  void ServStartClick(int index);

  TEscrowPanel* SEscrowKey;
  TEscrowPanel* SEscrowDir;
  QPushButton* UpdateSyst;
  QPushButton* ResetSyst;
  QGroupBox* SystemPanel;
  QLineEdit* OpSys;
  QGroupBox* ServStatGroup;
  QButtonGroup* ServStat;
  QGroupBox* ServStartGroup;
  QButtonGroup* ServStart;
  int ServStatTag = -1;
  int ServStartTag = -1;

 private:
  bool Administrator() const;
  void FillEscrowPanels();
  void EnableEscrowButtons(bool enabled);
  // Checks the button of the group without running its click handler.
  static void Select(QButtonGroup* group, int index);

  TTesserMGR& engine_;
  TEscrowFilePicker picker_;
};

// The operating system as the page names it: the kernel's name and its major release ("Linux 6").
std::string OperatingSystemName();

}  // namespace tesser
