#pragma once
// TFTPEncryptForm (" Secure FTP"): stores the viewer's files, encrypted, at an account's site. It reads
// the account (an unreadable one, or a site that cannot be reached, gives "Corrupt or Irretrievable FTP
// account" and the dialog closes), offers the account's default key or a key of the two-root key tree,
// shows the site's folders (a double click lists a folder's own), and takes the target from a click: a
// folder is the target, a file names the archive after itself (up to its first ".") and its folder is
// the target. "&Archive" stores (see StoreAtFTPSite) and closes when the archive is at the site. Made for
// each use and shown modally; nothing here raises.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/FtpForms.h"
#include "desktop/FtpStore.h"
#include "desktop/KeyTree.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tesser {

class TKeyTreeView;

struct TFTPEncryptContext {
  TFTPAccounts* Accounts = nullptr;
  TDesktopFileSet* Files = nullptr;
  IDesktopMessages* Messages = nullptr;
  // A new client for the site; the dialog quits it when it closes.
  std::function<std::unique_ptr<IFtpClient>()> MakeClient;
  // The viewer's encryption jobs, extracted first when asked.
  std::function<std::vector<TEncryptJob>(bool decrypt_first)> CollectJobs;
  int ShredTimes = 1;
};

class TFTPEncryptForm final : public QDialog {
 public:
  static constexpr int kWidth = 440;
  static constexpr int kHeight = 600;
  static constexpr int kKindRole = Qt::UserRole + 1;  // vkFTPSite, vkFTPFolder or vkFTPFile
  static constexpr int kPathRole = Qt::UserRole + 2;  // the node path below the account's root folder

  // account: the key ID or display line of the store-at-site item.
  TFTPEncryptForm(TFTPEncryptContext context, const std::string& account, const std::string& caption,
                  QWidget* parent = nullptr);
  ~TFTPEncryptForm() override;

  // The steps of its showing: reading the account, the keys, connecting and listing. False (the message
  // shown, the dialog closing) for an unreadable account or an unreachable site.
  bool Prepare();
  // The "&Archive" step.
  bool Archive();
  // A click on a node of the site, and a double click.
  void SiteClicked(QTreeWidgetItem* item);
  void SiteDoubleClicked(QTreeWidgetItem* item);

  const std::string& TargetFolder() const { return target_; }
  // The key "&Archive" encrypts for.
  std::string ChosenKey() const;

  QRadioButton& DefaultKeyRadio() const { return *default_radio_; }
  QLineEdit& DefaultKeyBox() const { return *default_key_; }
  QRadioButton& ChosenKeyRadio() const { return *key_radio_; }
  TKeyTreeView& KeyTree() const { return *key_tree_; }
  QTreeWidget& SiteTree() const { return *site_tree_; }
  QLabel& SaveToLabel() const { return *save_to_; }
  QLineEdit& FileNameBox() const { return *file_name_; }
  QCheckBox& SetDefaultBox() const { return *set_default_; }
  QCheckBox& ShredSourcesBox() const { return *shred_sources_; }
  QCheckBox& DecryptFirstBox() const { return *decrypt_first_; }
  QPushButton& ArchiveButton() const { return *archive_; }
  QPushButton& CancelButton() const { return *cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ListInto(QTreeWidgetItem& parent, const std::string& path);
  void KeyChoiceChanged();
  void Fail();

  TFTPEncryptContext context_;
  std::string account_key_id_;
  std::unique_ptr<IFtpClient> client_;
  TKeyNodeTree keys_;
  std::string tree_key_;
  std::string default_key_line_;
  std::string target_;
  bool prepared_ = false;

  QRadioButton* default_radio_;
  QLineEdit* default_key_;
  QRadioButton* key_radio_;
  TKeyTreeView* key_tree_;
  QLabel* save_to_;
  QTreeWidget* site_tree_;
  QLineEdit* file_name_;
  QCheckBox* set_default_;
  QCheckBox* shred_sources_;
  QCheckBox* decrypt_first_;
  QPushButton* archive_;
  QPushButton* cancel_;
};

}  // namespace tesser
