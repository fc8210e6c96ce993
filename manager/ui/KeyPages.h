#pragma once
// The key pages of the manager window, made and wired in one place: the keys and recipients pages, the
// synchronisation page, the key items of the tools page, the certificate request form and the bulk
// key dialog, bound to the window's tool buttons, menu items and session events. Main thread only.
#include <QObject>
#include <memory>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"
#include "manager/SignatureRequest.h"
#include "manager/ui/KeyFileDialogs.h"

namespace tesser {

class TCertRequestForm;
class TCreateKeys;
class TKeyManager;
class TKeyTools;
class TKeysPage;
class TRecipPage;
class TRemoteFileSyncPage;

class TKeyPages : public QObject {
 public:
  // Places the pages into the window's stack and binds them. dialogs: nullptr gives the Qt file dialogs.
  // The engine and the session record outlive the window.
  TKeyPages(TKeyManager& window, TTesserMGR& engine, TSessionRecord& session,
            IKeyFileDialogs* dialogs = nullptr);
  ~TKeyPages() override;

  // "Load Keys From File".
  void LoadKeysFromFile1Click();

  TKeysPage* Keys;
  TRecipPage* Recipients;
  TRemoteFileSyncPage* Sync;
  TKeyTools* Tools;
  TCertRequestForm* CertRequestForm;
  TCreateKeys* CreateKeys;
  TCertRequester& Requester() { return *requester_; }

 private:
  TTesserMGR& engine_;
  TSessionRecord& session_;
  TKeyFileDialogsChoice dialogs_;
  std::unique_ptr<TCertRequester> requester_;
};

}  // namespace tesser
