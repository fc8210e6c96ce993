/*
 * Lays out a fixed-size dialog with two key choices, a tree of the remote site and the archive
 * options, and fills it the first time it is shown. Prepare loads the keys and the account,
 * connects the client and lists the top folder; deeper folders are listed over the same connection
 * when double-clicked. Choosing a key node updates tree_key_ and clicking the site updates
 * target_, and Archive gathers both with the widget states into one request for StoreAtFTPSite.
 * Prepare has to come first, because listing and storing both use the client it creates.
 */
#include "desktop/ui/FTPEncryptForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "desktop/DesktopStrings.h"
#include "desktop/FtpBrowse.h"
#include "desktop/FtpListing.h"
#include "desktop/ui/DesktopBanner.h"
#include "desktop/ui/FTPKeyTree.h"

namespace tesser {
namespace {

constexpr int kLeft = 8;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;

// Reads back what Prepare and ListInto stored on column 0; a node added to the site tree needs
// both roles set, or clicks on it are misread.
TViewerItemKind KindOf(const QTreeWidgetItem* item) {
  return static_cast<TViewerItemKind>(item->data(0, TFTPEncryptForm::kKindRole).toInt());
}
std::string PathOf(const QTreeWidgetItem* item) {
  return item->data(0, TFTPEncryptForm::kPathRole).toString().toStdString();
}

}  // namespace

// Only builds and wires the widgets. Reading the account and connecting are left to Prepare, so
// creating the dialog touches no site.
TFTPEncryptForm::TFTPEncryptForm(TFTPEncryptContext context, const std::string& account,
                                 const std::string& caption, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), account_key_id_(KeyIdOfDisplayName(account)) {
  setObjectName(QStringLiteral("FTPEncryptForm"));
  setWindowTitle(QString::fromStdString(caption));
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);
  const int width = kWidth - 2 * kLeft;

  // y is the running top edge: each row is placed at y and then adds its height and gap, so moving
  // a block moves all that follows it.
  int y = kBannerHeight + 8;
  auto* keys = new QButtonGroup(this);
  default_radio_ = new QRadioButton(QStringLiteral("Encrypt using default key :"), this);
  default_radio_->setObjectName(QStringLiteral("DefaultKeyRadio"));
  default_radio_->setGeometry(kLeft, y, width, 22);
  y += 24;
  default_key_ = new QLineEdit(this);
  default_key_->setObjectName(QStringLiteral("DefaultKeyBox"));
  default_key_->setReadOnly(true);
  default_key_->setGeometry(kLeft + 18, y, width - 18, 22);
  y += 28;
  key_radio_ = new QRadioButton(QStringLiteral("Encrypt using key :"), this);
  key_radio_->setObjectName(QStringLiteral("ChosenKeyRadio"));
  key_radio_->setGeometry(kLeft, y, width, 22);
  // The group makes the two radio buttons exclude each other, which is why one toggled handler on
  // default_radio_ covers both.
  keys->addButton(default_radio_);
  keys->addButton(key_radio_);
  y += 24;
  key_tree_ = new TKeyTreeView(this);
  key_tree_->setGeometry(kLeft + 18, y, width - 18, 120);
  y += 128;

  (new QLabel(QStringLiteral("Save to :"), this))->setGeometry(kLeft, y, 60, 18);
  save_to_ = new QLabel(this);
  save_to_->setObjectName(QStringLiteral("SaveToLabel"));
  save_to_->setGeometry(kLeft + 64, y, width - 64, 18);
  y += 22;
  site_tree_ = new QTreeWidget(this);
  site_tree_->setObjectName(QStringLiteral("SiteTree"));
  site_tree_->setHeaderHidden(true);
  site_tree_->setColumnCount(1);
  site_tree_->setGeometry(kLeft, y, width, 150);
  y += 158;
  (new QLabel(QStringLiteral("File name :"), this))->setGeometry(kLeft, y + 3, 70, 18);
  // A starting name only: clicking a file in the site tree replaces it, and the user can type over
  // it.
  file_name_ =
      new QLineEdit(QString::fromStdString(std::string(kFTPArchiveStem) + TExtStrings{}.Encrypted), this);
  file_name_->setObjectName(QStringLiteral("FileNameBox"));
  file_name_->setGeometry(kLeft + 74, y, width - 74, 22);
  y += 30;
  // Captures y by reference, so the order of the calls is the order on screen; each box moves y
  // down by 24.
  const auto check = [&](const char* text, const char* name) {
    auto* box = new QCheckBox(QString::fromUtf8(text), this);
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(kLeft, y, width, 22);
    y += 24;
    return box;
  };
  set_default_ = check("Set as new default key", "SetDefaultBox");
  shred_sources_ = check("Shred source files", "ShredSourcesBox");
  decrypt_first_ = check("Decrypt files before encrypting", "DecryptFirstBox");

  // The buttons are placed from the bottom right corner, apart from y: top is 600 - 26 - 10 = 564,
  // Cancel starts at 440 - 8 - 84 = 348 and Archive at 258, which leaves 6 pixels between them.
  const int top = kHeight - kButtonHeight - 10;
  archive_ = new QPushButton(QStringLiteral("&Archive"), this);
  archive_->setObjectName(QStringLiteral("ArchiveButton"));
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setGeometry(kWidth - kLeft - kButtonWidth, top, kButtonWidth, kButtonHeight);
  archive_->setGeometry(kWidth - kLeft - 2 * kButtonWidth - 6, top, kButtonWidth, kButtonHeight);
  // Without auto-default, focus on Cancel does not make it the default button, so Enter keeps
  // meaning Archive.
  archive_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  archive_->setDefault(true);

  // A group heading yields an empty line and is ignored, so the last real key stays chosen while
  // the user moves through the headings.
  key_tree_->OnNodeChosen = [this](const TKeyTreeNode* node) {
    const std::string line = FTPKeyOfNode(node);
    if (!line.empty()) tree_key_ = line;
  };
  connect(default_radio_, &QRadioButton::toggled, this, [this] { KeyChoiceChanged(); });
  connect(site_tree_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int) { SiteClicked(item); });
  connect(site_tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { SiteDoubleClicked(item); });
  connect(archive_, &QPushButton::clicked, this, [this] { Archive(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The client is null when the dialog was never prepared or no client could be made.
TFTPEncryptForm::~TFTPEncryptForm() {
  if (client_) client_->Quit();
}

// A caller may run Prepare before showing the dialog; the flag keeps a later or repeated show from
// doing it again.
void TFTPEncryptForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!prepared_) Prepare();
}

// Shows the message at once but queues the closing, so Prepare can return its False first.
void TFTPEncryptForm::Fail() {
  prepared_ = true;
  context_.Messages->ShowError(kFTPAccountUnreadable);
  // The dialog may not be running yet: it closes once it is.
  QTimer::singleShot(0, this, [this] { reject(); });
}

bool TFTPEncryptForm::Prepare() {
  if (prepared_) return true;
  // Set before any work, since an error message may run an event loop and a show event arriving
  // then must not start a second pass.
  prepared_ = true;
  // Loading the tree does not call OnNodeChosen, so the first key is taken from the return value.
  tree_key_ = ShowFTPKeyTree(*context_.Files, keys_, *key_tree_);
  TKeyRecord record;
  TFTPAccount account;
  if (!context_.Accounts->ReadFTPAccount(account_key_id_, record, account)) {
    Fail();
    return false;
  }
  default_key_line_ = FTPKeyLineOf(*context_.Files, account.DefaultKeyId);
  default_key_->setText(QString::fromStdString(default_key_line_));
  // With no line for the default key, that choice is disabled and the key tree becomes the
  // selected one.
  default_radio_->setEnabled(!default_key_line_.empty());
  (default_key_line_.empty() ? key_radio_ : default_radio_)->setChecked(true);
  // Needed even after setChecked: when key_radio_ is the one checked, default_radio_ was off all
  // along, emits no toggled signal, and the default key box would stay enabled.
  KeyChoiceChanged();

  client_ = context_.MakeClient ? context_.MakeClient() : nullptr;
  if (!client_ || !context_.Accounts->ConnectFTPAccount(account_key_id_, *client_)) {
    Fail();
    return false;
  }
  auto* root = new QTreeWidgetItem(site_tree_);
  root->setText(0, QString::fromStdString(account.Name));
  root->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
  root->setData(0, kKindRole, static_cast<int>(vkFTPSite));
  // The empty path stands for the account's root folder, both here and in target_.
  root->setData(0, kPathRole, QString());
  ListInto(*root, "");
  root->setExpanded(true);
  // A site with nothing listed falls back to the root node, so there is a current item in either
  // case.
  QTreeWidgetItem* first = root->childCount() > 0 ? root->child(0) : root;
  site_tree_->setCurrentItem(first);
  save_to_->setText(first->text(0));
  // setCurrentItem does not emit itemClicked, so the target is set by hand. A first child that is
  // a file means the top level holds no folders, and the target is the root.
  target_ = KindOf(first) == vkFTPFolder ? PathOf(first) : "";
  return true;
}

// Adds one level of children under parent. If the folder cannot be entered the node simply stays
// childless, and a later double click on a folder tries again.
void TFTPEncryptForm::ListInto(QTreeWidgetItem& parent, const std::string& path) {
  const std::string& listing = context_.Accounts->Settings().ListingFile;
  if (!ChangeFTPFolder(path, listing, *client_)) return;
  // Reads the same listing file that was handed to the folder change above, so the two calls must
  // stay paired and in this order.
  std::vector<TFTPListingEntry> entries = ReadFTPListing(listing, path);
  // Folders before files, as their icons sort.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TFTPListingEntry& a, const TFTPListingEntry& b) { return a.Kind < b.Kind; });
  for (const TFTPListingEntry& entry : entries) {
    auto* item = new QTreeWidgetItem(&parent);
    item->setText(0, QString::fromStdString(entry.Shown));
    item->setIcon(
        0, style()->standardIcon(entry.Kind == vkFTPFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    item->setData(0, kKindRole, static_cast<int>(entry.Kind));
    item->setData(0, kPathRole, QString::fromStdString(entry.FullPath));
  }
}

// Turns a click into a target folder; a file also renames the archive, whereas a folder or the
// site leaves the typed name alone.
void TFTPEncryptForm::SiteClicked(QTreeWidgetItem* item) {
  if (!item) return;
  const std::string path = PathOf(item);
  if (KindOf(item) == vkFTPFile) {
    file_name_->setText(QString::fromStdString(FTPArchiveNameOf(item->text(0).toStdString())));
    target_ = FTPFolderOf(path);
  } else {
    target_ = path;
  }
  // The site's own folder shows as the site.
  save_to_->setText(target_.empty() ? site_tree_->topLevelItem(0)->text(0) : QString::fromStdString(target_));
}

void TFTPEncryptForm::SiteDoubleClicked(QTreeWidgetItem* item) {
  // Existing children mean the folder was already listed, and listing it again would duplicate
  // them. An empty folder is asked for again on each double click. The site node is skipped
  // because Prepare has filled it.
  if (!item || KindOf(item) != vkFTPFolder || item->childCount() > 0) return;
  ListInto(*item, PathOf(item));
  item->setExpanded(true);
}

// Enables only the control that belongs to the chosen radio button; the other keeps its content,
// so switching back loses nothing.
void TFTPEncryptForm::KeyChoiceChanged() {
  const bool by_default = default_radio_->isChecked();
  default_key_->setEnabled(by_default);
  key_tree_->setEnabled(!by_default);
}

// Can be empty when the tree choice is active and no key was found.
std::string TFTPEncryptForm::ChosenKey() const {
  return default_radio_->isChecked() ? default_key_line_ : tree_key_;
}

// Returns True only after the store succeeded and the dialog was accepted. On failure the dialog
// stays open with its inputs and connection, so the user can change something and try again.
bool TFTPEncryptForm::Archive() {
  if (!client_) return false;
  TFTPStoreRequest request;
  request.KeyLine = ChosenKey();
  request.TargetFolder = target_;
  request.FileName = file_name_->text().trimmed().toStdString();
  request.SetAsDefaultKey = set_default_->isChecked();
  request.ShredSources = shred_sources_->isChecked();
  request.ShredTimes = context_.ShredTimes;
  // The decrypt-first choice acts here, while the jobs are collected, and is not part of the
  // request. Without a collector the job list is empty.
  const std::vector<TEncryptJob> jobs =
      context_.CollectJobs ? context_.CollectJobs(decrypt_first_->isChecked()) : std::vector<TEncryptJob>();
  if (!StoreAtFTPSite(*context_.Accounts, *context_.Files, *client_, account_key_id_, jobs, request,
                      *context_.Messages))
    return false;
  accept();
  return true;
}

}  // namespace tesser
