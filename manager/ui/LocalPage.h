#pragma once
// The manager's communication page over one WS.INI (TCommSettings): on the left the loopback mappings
// with their gateway options and extra SMTP command, on the right the proxy's listening ports, protocol
// switches and DNS servers, and the access-list dialog. Each editor is clean after a load or store and
// dirty after an edit. A store WS.INI refuses is shown through the person and loses nothing. Main thread
// only.
#include <QWidget>
#include <memory>
#include <string>

#include "engine/EngineUi.h"
#include "manager/CommSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tesser {

class TAccessControl;

inline constexpr char kFinishUpdateFirst[] =
    "You must complete updating the current settings before adding a new address";

class TLocalPage : public QWidget {
 public:
  // settings_file: the WS.INI the proxy reads; ui: the person who sees messages and questions.
  TLocalPage(std::string settings_file, IEngineUi& ui, QWidget* parent = nullptr);
  ~TLocalPage() override;

  // The page's handlers.
  void ProxyClick();
  void ProxyListClick();
  void LocalProxyChange();
  void UpdateProxyClick();
  void AddProxyClick();
  void DeleteProxyClick();
  void ResetPortClick();
  void SMTPPortChange();
  void UpdatePortClick();
  void AllowedClick();

  // The key of the mapping in the editor; empty after "Add Proxy".
  const std::string& RememberedKey() const { return remembered_key_; }
  TAccessControl& AccessControl() { return *access_control_; }

  QListWidget* ProxyList;
  QLineEdit* LocalProxy;
  QComboBox* LocalPort;
  QLineEdit* RemoteProxy;
  QLineEdit* RemotePort;
  QLineEdit* AdditionalSMTP;
  QGroupBox* GatewayOptions;
  QCheckBox* SendType;
  QCheckBox* ClientRelease;
  QCheckBox* ClientHold;
  QCheckBox* DNSDelivery;
  QCheckBox* DisablePassThru;
  QPushButton* UpdateProxy;
  QPushButton* ResetProxy;
  QPushButton* AddProxy;
  QPushButton* DeleteProxy;
  QPushButton* AllowedList;

  QLineEdit* SMTPPort;
  QCheckBox* EnableSMTP;
  QCheckBox* SMTPGateway;
  QLineEdit* POP3Port;
  QCheckBox* EnablePOP3;
  QLineEdit* IMAP4Port;
  QCheckBox* EnableIMAP;
  QLineEdit* DNS1;
  QLineEdit* DNS2;
  QSpinBox* DNStimeout;
  QPushButton* UpdatePort;
  QPushButton* ResetPort;

 private:
  QWidget* BuildMappingEditor();
  QWidget* BuildPortEditor();
  void SetProxyEditing(bool on);
  void SetPortEditing(bool on);
  void FillLocalPorts(const TPortSettings& ports);
  TPortSettings PortControls() const;
  void ShowError(const std::exception& error);

  TCommSettings settings_;
  IEngineUi& ui_;
  std::unique_ptr<TAccessControl> access_control_;
  std::string remembered_key_;
  bool loading_ = false;
};

}  // namespace tesser
