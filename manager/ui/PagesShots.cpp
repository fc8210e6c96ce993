/*
 * Makes a throwaway installation in a temporary folder, opens the real manager window on it and
 * walks through its pages by clicking the tool buttons, taking a picture after each. The
 * environment must point at the folder before the installation is made, and the installation must
 * exist before the window is. The access-list dialog comes last and is filled directly, without
 * the window. The shared memory object is removed in between, once the window is gone.
 */
#include "manager/ui/PagesShots.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <array>
#include <filesystem>
#include <fstream>

#include "engine/ui/QtTesserMGR.h"
#include "manager/WarningCodec.h"
#include "manager/ui/AllowFrm.h"
#include "manager/ui/KeyManager.h"
#include "manager/ui/PolicyPage.h"
#include "manager/ui/TrustPage.h"
#include "platform/Exception.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SharedBlock.h"
#include "platform/testing/EnvScope.h"
#include "proxy/EncryptedIniWriter.h"

namespace tesser {
namespace {

using C = TMgrCommand;

// WS.INI after its [WORKSTATION] header.
constexpr char kSettings[] =
    "COMMTYPE=3\nDEBUG=1\nSMTPGateway=1\nEnableIMAP=1\n"
    "[POSTGLASSER]\nUseMAPI=1\n"
    "[DNS]\nServer1=192.168.0.53\nTimeout=20\n"
    "[OutMapServer]\n127.0.1.3:2525=smtp.example.test:25\n127.0.2.1=pop.example.test\n"
    "127.0.1.1:25=smtp.example.test:2525\n"
    "[InMapServer]\nsmtp.example.test:25=127.0.1.3:2525\npop.example.test=127.0.2.1\n"
    "smtp.example.test:2525=127.0.1.1:25\n"
    "[SendType]\n127.0.1.3:2525=5\n[ETRNString]\n127.0.1.3:2525=ETRN example.test\n"
    "[ACCESS ALLOWED]\n127.0.1.0:255.255.255.0=ALLOW\n192.168.0.0:255.255.0.0=ALLOW\n"
    "[ACCESS DENY]\n192.168.7.7=DENY\n"
    "[UNINSTALL1]\nSoftware=Eudora Pro and Light\nName=Alice Example\nDetectType=3\n"
    "OrgPOP3=pop.example.test\nOrgSMTP=smtp.example.test\nOrgSMTPPort=2525\nActive=1\n"
    "[UNINSTALL2]\nSoftware=Netscape Navigator\nName=Alice at home\nDetectType=1\n"
    "OrgPOP3=mail.home.test\nOrgSMTP=mail.home.test\nActive=0\n";

// An installation with an Administrator without a password, a policy and the settings above.
void MakeInstallation(const std::filesystem::path& root) {
  // The registry entry and WS.INI are written before the engine is constructed, so it starts on a
  // complete installation. Any step that reports failure raises, which stops the pictures instead
  // of showing a half-made setup.
  Registry registry;
  if (!registry.OpenKey(kCurrentVersionKey, true)) throw Exception("Cannot write the pictures' registry");
  registry.WriteString("exePath", root.string() + "/");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement.
  std::ofstream(root / "WS.INI", std::ios::binary)
      << "[WORKSTATION]\nMSGFOLDER=" << (root / "msgs").string() << "/\n"
      << kSettings;
  TQtTesserMGR engine;
  TUserRec user = engine.ReadUser(kAdministrator);
  // 255 sets the low eight bits, among them the 0x40 that the policy page asks for before it lists
  // or edits anything.
  user.Level = 255;
  // AddUser runs only when WriteUser succeeded, so LastError belongs to the step that failed.
  if (!engine.WriteUser(user) || !engine.AddUser(user, ""))
    throw Exception("Cannot make the pictures' user: " + engine.LastError);
  engine.UserLevel = 255;
  TPolicy policy;
  policy.SendRules = 1;
  policy.AddWarning = true;
  const std::vector<std::string> warning{"This message was sent without encryption.",
                                         "Ask the sender for a TesserMail key."};
  // Both forms are made from the same lines, as the policy page does when it stores a warning.
  policy.WarningPlain = EncodeWarningPlain(warning);
  policy.WarningHTML = EncodeWarningHTML(warning);
  engine.SavePolicy(policy, "Standard");
  // A policy with default values gives the page's list a second row.
  engine.SavePolicy(TPolicy{}, "Gateway");
}

// The window shows each page laid out where it sits before a picture is taken.
void Settle() { QCoreApplication::processEvents(); }

}  // namespace

std::vector<TShot> RenderPagesShots(const std::string& folder) {
  TShooter shooter(folder);
  // An installation of the pictures' own: a person's own is never touched.
  QTemporaryDir scratch;
  if (!scratch.isValid()) throw Exception("Cannot make a folder for the pictures");
  const std::filesystem::path root = scratch.path().toStdString();
  testing::EnvScope env;
  // The variables are set before the first Registry is opened. The process id in the prefix keeps
  // two runs at the same time from using the same shared memory names.
  env.Set("TESSERMAIL_REGISTRY", (root / "registry").string());
  env.Set("TESSERMAIL_SHM_PREFIX", "tmpagesshots-" + std::to_string(::getpid()) + "-");
  MakeInstallation(root);
  {
    // The block ends the window's life before the shared memory object it may use is unlinked
    // below.
    TKeyManager window({});
    if (window.Ended()) throw Exception("The manager window did not start on the pictures' installation");
    window.resize(900, 640);
    window.show();
    window.ApplyView(false);
    // A stack lays out only the page it shows: each is shown once so that its captions are measured
    // where they really sit.
    for (int i = 0; i < window.Pages->count(); ++i) {
      window.Pages->setCurrentIndex(i);
      Settle();
    }
    TQtTesserMGR& engine = *window.Engine();
    const std::array<std::uint8_t, 20> random{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
    // The two entries swap the addresses, so each appears once in either position. They are
    // written before the trust button is clicked, so that the page has something to list.
    WriteEncryptedIniValue(engine.TrustFile, engine.DatabaseSecret(), "7F3A-11C0", "alice@example.test",
                           "bob@example.test", random);
    WriteEncryptedIniValue(engine.TrustFile, engine.DatabaseSecret(), "0B52-9E44", "bob@example.test",
                           "alice@example.test", random);

    window.Button(C::ViewPoliciesButton)->click();
    Settle();
    shooter.Shoot(window, "manager_policy_page");

    window.Button(C::TrustButton)->click();
    // Setting the current row does not count as a click, so the handler is called by hand to fill
    // in the details of the chosen entry.
    window.TrustPage->SenderAuthList->setCurrentRow(0);
    window.TrustPage->SenderAuthListClick();
    window.TrustPage->RecipAuthList->setCurrentRow(0);
    window.TrustPage->RecipAuthListClick();
    Settle();
    shooter.Shoot(window, "manager_trust_page");

    window.Button(C::ProxyButton)->click();
    Settle();
    shooter.Shoot(window, "manager_communication_page");

    window.Button(C::EmailsoftButton)->click();
    Settle();
    shooter.Shoot(window, "manager_software_page");

    window.Button(C::ToolsButton)->click();
    Settle();
    shooter.Shoot(window, "manager_tools_page");
  }
  ::shm_unlink(SharedBlock::ObjectName(TTesserCrypto::SharedBlockName).c_str());
  {
    TAccessControl access;
    // The same networks and address as in the WS.INI text, given straight to the dialog.
    access.SetLists(TAccessLists{{"127.0.1.0:255.255.255.0", "192.168.0.0:255.255.0.0"}, {"192.168.7.7"}});
    shooter.Shoot(access, "access_control");
  }
  return shooter.Take();
}

}  // namespace tesser
