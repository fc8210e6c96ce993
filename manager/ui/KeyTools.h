#pragma once
// The key items of the manager's tools page: "Load Key" (a DSA signing key file), the imports of the
// previous version's recipients and keys through its logon dialog, "Optimize" (the key databases,
// under a please-wait box) and "Send Public Keys" (the viewer's key distribution). One widget that the
// tools page places. Every handler first opens the session. Main thread only.
#include <QWidget>
#include <memory>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"
#include "manager/ui/KeyFileDialogs.h"

class QPushButton;

namespace tesser {

class TOldLogonController;

// The installation of the previous version, looked up on the drives.
inline constexpr char kOldInstallationSettings[] = "C:\\Program Files\\TesserMail\\SAB.ini";

// Starts the viewer in its key distribution mode: the program folder's "Postglass" with "DIST". A
// program that cannot be started is told through the engine's person.
void StartKeyDistribution(TTesserMGR& engine);

// Whether the old logon dialog must ask for the old folder: when kOldInstallationSettings is not there.
bool OldInstallationMissing();

class TKeyTools : public QWidget {
 public:
  TKeyTools(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs* dialogs = nullptr,
            QWidget* parent = nullptr);
  ~TKeyTools() override;

  void LoadDSAPubClick();
  void ImportOldBookClick();
  void ImportOldKeysClick();
  void Button2Click();
  void SendTFClick();

  QPushButton* LoadDSAPub;
  QPushButton* ImportOldBook;
  QPushButton* ImportOldKeys;
  QPushButton* Button2;
  QPushButton* SendTF;

 private:
  // The old logon dialog; on OK with an open session, the call with the user's folder and password.
  void ImportOld(const char* file, void (TTesserMGR::*import)(const std::string&, std::string_view));

  TTesserMGR& engine_;
  TSessionRecord& session_;
  TKeyFileDialogsChoice dialogs_;
};

}  // namespace tesser
