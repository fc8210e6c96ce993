#pragma once
// TSetupController: the wizard without its windows. It starts the set-up (product settings, an earlier
// installation, the default folders, the page list), walks the pages with Next and Previous, runs each
// page's enter and exit handlers, and answers the pages' buttons. The page handlers run only from the
// walk; a form binds its widgets to Model() before and after each call. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CryptoMGR.h"
#include "setup/InstallSettings.h"
#include "setup/SetupEnv.h"
#include "setup/SetupModel.h"
#include "setup/SetupPages.h"
#include "setup/SetupScript.h"

namespace tesser {

// The instance name an uninstaller of the previous generation holds while it runs.
inline constexpr char kAutoSetupName[] = "TesserMail Auto Setup";
// Where the previous generation and this one record their installation (HKEY_CURRENT_USER).
inline constexpr char kOldVersionKey[] = "\\Software\\QOR\\TesserMail\\Version\\";
inline constexpr char kPrevSettingsKey[] = "\\Software\\TesserMail\\Current Version\\";
// A service installation: the instance name its wrapper holds and the service it runs as.
inline constexpr char kServiceWrapperName[] = "TesserSrv.exe";
inline constexpr char kRootServiceName[] = "Tessermail Root Service";
// What finishing shows when the proxy does not start.
inline constexpr char kProxyNotStartedText[] =
    "Tessermail Could Not be Started.\r\nAfter installation restart your machine to activate TesserMail ";

class TSetupController {
 public:
  explicit TSetupController(SetupEnv& env);
  ~TSetupController();
  TSetupController(const TSetupController&) = delete;
  TSetupController& operator=(const TSetupController&) = delete;

  TSetupModel& Model() { return model_; }
  const TSetupModel& Model() const { return model_; }
  const SetupEnv& Env() const { return env_; }

  // --- Start --------------------------------------------------------------------------------------
  // The start of the program; false when it is to end at once (Halted()).
  bool FormCreate();
  // An installation of the previous generation: true when the set-up is to end.
  bool OldVersion();
  // After the page lists: reads this generation's earlier installation.
  void LoadPrevSettings();

  // --- Page lists ---------------------------------------------------------------------------------
  void Standardpages();
  void BEDesktopPages();
  void Networkpages();
  void Gatewaypages();
  void Overwritepages();
  void OldVersionpages();
  const TPageList& PageList() const { return page_list_; }

  // --- The walk -----------------------------------------------------------------------------------
  TPage ActivePage() const { return active_; }
  // Shows the page as the page control does when told to, running none of its handlers.
  void SetActivePage(TPage page) { active_ = page; }
  // The active page's index in the page list; -1 when it is not in it.
  int GetPageNo() const;
  void NextClick();
  void PrevClick();
  // Asks for confirmation; true (and Halted()) when the set-up is to end.
  bool ExitSetupClick();
  bool Halted() const { return halted_; }
  // True once finishing started the proxy as a program (the connection test may look at it then).
  bool ProxyStarted() const { return proxy_started_; }
  // True when the installation on page 15 ran to its end.
  bool Installed() const { return installed_; }

  // --- Buttons ------------------------------------------------------------------------------------
  // Browse on pages 5, 6 and 6a.
  void Button1Click();
  void Button2Click();
  void Button6Click();
  void AddEmailClick();
  // Delete Address.
  void Button4Click();
  void SetPrimeClick();
  void EmailAddrsClick(int index);
  void OkMigrateClick();
  void NewInstallClick();
  void MouseScribbleMouseMove(int x, int y);
  // "&Do it Now" and "&No I will Do it Later" on page 16.
  void StartSTFClick();
  void NoSTFClick();
  // "&Finished!" on page 19: starts the proxy and ends the set-up.
  void Button3Click();

  // --- Buttons of the network and gateway pages ---------------------------------------------------
  // "Read Guide".
  void OpenNetGuideClick();
  // "Internet Server" and "Internet Gateway".
  void StndNetClick();
  void InsGateClick();
  // "Load from File", and what it does with the chosen file.
  void BitBtn1Click();
  void LoadAccountFile(const std::string& path);
  // Page 32's "Add", "Test" and "Remove".
  void ADDTesIPClick();
  void TestTesserIPClick();
  void RemoveTesserIPClick();
  // Page 33's "Test " and "Multiple Internal Servers >>".
  void TestInternalClick();
  void RemoveInternalClick();
  // Page 34's "Add" and "Remove".
  void SendiPAddClick();
  void SendIPRemoveClick();
  // "Test Relay Server".
  void Button7Click();

  // --- State for the later steps ------------------------------------------------------------------
  const TProductSettings& Product() const { return product_; }
  bool ServiceInstall() const { return service_install_; }
  bool BusinessDesktop() const { return business_desktop_; }
  bool OldVersionFound() const { return old_version_found_; }
  bool SameLineUpdate() const { return same_line_update_; }
  const std::string& InstalledVersion() const { return installed_version_; }
  bool NewKeys() const { return new_keys_; }
  bool Gateway() const { return gateway_; }
  const std::vector<std::string>& ReplyAddresses() const { return reply_addresses_; }
  const std::vector<std::string>& SearchDrives() const { return search_drives_; }
  // The start menu's programs folder, ending in "/".
  const std::string& ProgramsFolder() const { return programs_folder_; }
  TTesserMGR* Engine() { return engine_.get(); }

  // The summary lines of page 14 for the current choices.
  std::vector<std::string> SummaryLines() const;

  // Called when a long step changed the model midway (detection's captions), so a form can show it.
  void SetOnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  void Step(int direction);
  void Enter(TPage page);
  void Exit(TPage page);
  void Activate(TPage page) { active_ = page; }
  void SetButtons(bool enabled);
  void SetDefaultFolders(std::string_view folder, std::string_view group, bool with_separator);
  void ReadNameServer();

  void TabSheet1Exit();
  void TabSheet2Enter();
  void TabSheet2Exit();
  void TabSheet5Exit();
  void TabSheet6Exit();
  void TabSheet6aExit();
  void TabSheet28Enter();
  void TabSheet28Exit();
  void TabSheet7Enter();
  void TabSheet8Enter();
  void TabSheet9Exit();
  void TabSheet10Exit();
  void TabSheet11Enter();
  void TabSheet11Exit();
  void TabSheet12Enter();
  void TabSheet12Exit();
  void TabSheetOVERWriteEnter();
  void TabSheet15Enter();
  void TabSheet16Enter();
  void TabSheet19Enter();
  // The steps of the installation (Installation.cpp).
  void Install();
  void StopRunningProxy();
  bool CreateBaseFile();
  bool LogOnForUpdate();
  void LogOnAfresh();
  void ProtectClients();
  void Tick(int item, std::string_view task);
  TInstallSettings InstallSettings() const;
  std::string ProgramFolder() const;
  void TabSheet25Exit();
  // The pages of the network and gateway installations (NetworkPageHandlers.cpp).
  void EnterNetworkPage(TPage page);
  void ExitNetworkPage(TPage page);
  void TabSheet27Exit();
  void TabSheet23Exit();
  void TabSheet24Enter();
  void TabSheet32Enter();
  void TabSheet32Exit();
  void TabSheet33Exit();
  void TabSheet34Enter();
  void TabSheet34Exit();
  void TabSheet35Exit();
  void TabSheet36Enter();
  void NetworkSummaryLines(std::vector<std::string>& lines) const;
  // The installation of the network and gateway kinds (NetworkInstallation.cpp).
  void TabSheet26Enter();
  void InstallNetwork();
  void NetTick(int item, std::string_view task);
  void Browse(std::string& folder, std::string_view title, std::string_view file_name);
  bool HasCalypsoAccount() const;

  SetupEnv& env_;
  TSetupModel model_;
  TProductSettings product_;
  TPageList page_list_;
  TPage active_ = TPage::End;
  bool move_allowed_ = false;
  bool pass_on_ = false;  // a page asked to be passed on once its handlers are done
  bool halted_ = false;
  bool proxy_started_ = false;
  bool installed_ = false;
  bool service_install_ = false;
  bool business_desktop_ = false;
  bool old_version_found_ = false;
  bool same_line_update_ = false;
  std::string installed_version_;
  bool new_keys_ = false;
  bool gateway_ = false;
  std::string drive_folder_;
  std::string programs_folder_;
  std::vector<std::string> reply_addresses_;
  std::vector<std::string> search_drives_;
  std::unique_ptr<TTesserMGR> engine_;
  std::function<void()> on_change_;
};

}  // namespace tesser
