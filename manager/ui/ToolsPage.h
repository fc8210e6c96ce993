#pragma once
// The manager's tools page: the line type of the proxy's dialogues, the communication log switch and
// the log viewer, the viewer's MAPI options, the standard-view box and the connection test. Each box
// writes its key of WS.INI at once. Other commands of the page are added below these with AddTool.
// Main thread only.
#include <QWidget>
#include <string>

#include "engine/EngineUi.h"
#include "manager/CommSettings.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace tesser {

inline constexpr char kTestConnectionsText[] = "Test your TesserMail communicatoin settings. ";
inline constexpr char kCommLogsNote[] = "Note: Communicaltion Logs require large ammounts of disk space";

class TToolsPage : public QWidget {
 public:
  // settings_file: the WS.INI the proxy and the viewer read; ui: the person who sees messages.
  TToolsPage(std::string settings_file, IEngineUi& ui, QWidget* parent = nullptr);

  // Puts another command of the page (a button, a row, a group) in the page's column of tools.
  void AddTool(QWidget* tool);

  // The page's handlers.
  void ToolsButtonClick();
  void CommsTypeClick();
  void DebugCommsClick();
  void UseMapiClick();
  void MAPIProtocolClick();
  void StandardViewClick();
  void ViewlogsClick();
  void TestConnectionsClick();

  QButtonGroup* CommsType;
  QCheckBox* DebugComms;
  QPushButton* Viewlogs;
  QCheckBox* UseMapi;
  QCheckBox* MAPIProtocol;
  QCheckBox* StandardView;
  QPushButton* TestConnections;

 private:
  // Runs a write of one key; a refusal is shown.
  template <class Write>
  void Store(const Write& write);

  TCommSettings settings_;
  IEngineUi& ui_;
  QVBoxLayout* tools_;
};

}  // namespace tesser
