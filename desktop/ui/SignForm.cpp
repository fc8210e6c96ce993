/*
 * Shows the DSA keys as a tree, lets the user pick one and, in Sign mode, signs the collected
 * files with it. LoadKeys() fills keys_ from the file set and copies its texts into the widget;
 * KeyClicked() turns the current item into chosen_key_, which is empty while no key is picked.
 * Sign() works from that string. In the other mode it just accepts the dialog, so that the choice
 * of a key is the whole outcome.
 */
#include "desktop/ui/SignForm.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "desktop/DesktopFileSet.h"
#include "desktop/SignatureFormat.h"
#include "desktop/ui/DesktopBanner.h"

namespace tesser {
namespace {

constexpr int kLeft = 8;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;
constexpr int kDSAKeys = 2;  // the type bit of DSA keys in the key tables' type list
constexpr int kOwnTables = 1;

// Copies one level of nodes and calls itself for their children, keeping the order. A null parent
// means the top level, where items belong to the tree itself. Items take just the text, so nothing
// in the widget points back to the nodes.
void AddNodes(QTreeWidgetItem* parent, QTreeWidget* tree,
              const std::vector<std::unique_ptr<TKeyTreeNode>>& nodes) {
  for (const auto& node : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, QString::fromStdString(node->Text));
    AddNodes(item, tree, node->Children);
  }
}

}  // namespace

TSignForm::TSignForm(TDesktopFileSet& files, const std::string& caption, TSignMode mode,
                     TSignFileSource source, QWidget* parent)
    : QDialog(parent), files_(files), mode_(mode), source_(std::move(source)) {
  setObjectName(QStringLiteral("SignForm"));
  setWindowTitle(QString::fromStdString(caption));
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);

  int y = kBannerHeight + 8;
  auto* key_label = new QLabel(QStringLiteral("Sign files using key :"), this);
  key_label->setGeometry(kLeft, y, kWidth - 2 * kLeft, 18);
  y += 20;
  key_tree_ = new QTreeWidget(this);
  key_tree_->setObjectName(QStringLiteral("KeyTree"));
  key_tree_->setHeaderHidden(true);
  key_tree_->setColumnCount(1);
  key_tree_->setGeometry(kLeft, y, kWidth - 2 * kLeft, 200);
  y += 208;

  auto* group = new QButtonGroup(this);
  all_files_ = new QRadioButton(QStringLiteral("All files"), this);
  all_files_->setObjectName(QStringLiteral("AllFilesRadio"));
  selected_files_ = new QRadioButton(QStringLiteral("Selected files"), this);
  selected_files_->setObjectName(QStringLiteral("SelectedFilesRadio"));
  group->addButton(all_files_);
  group->addButton(selected_files_);
  all_files_->setGeometry(kLeft, y, 150, 22);
  selected_files_->setGeometry(kLeft, y + 24, 150, 22);
  selected_files_->setChecked(true);
  // Paths from a command line are already the selection, so "All files" is greyed and "Selected
  // files" stays checked.
  if (source_.CommandLine) all_files_->setEnabled(false);
  // Choosing a key is all the encryption dialog asks for.
  all_files_->setVisible(mode_ == TSignMode::Sign);
  selected_files_->setVisible(mode_ == TSignMode::Sign);

  const int top = kHeight - kButtonHeight - 10;
  sign_ = new QPushButton(QStringLiteral("Sig&n"), this);
  sign_->setObjectName(QStringLiteral("SignButton"));
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setGeometry(kWidth - kLeft - kButtonWidth, top, kButtonWidth, kButtonHeight);
  sign_->setGeometry(kWidth - kLeft - 2 * kButtonWidth - 6, top, kButtonWidth, kButtonHeight);
  sign_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  cancel_->setDefault(true);
  connect(sign_, &QPushButton::clicked, this, [this] { Sign(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Two signals are needed: currentItemChanged follows the arrow keys too, while itemClicked
  // catches a click on the item that is already current, which changes nothing and so sends no
  // first signal.
  connect(key_tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { KeyClicked(item); });
  connect(key_tree_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int) { KeyClicked(item); });

  // Filling the tree can set off KeyClicked(), which uses sign_, so the buttons must exist by now.
  LoadKeys();
  sign_->setEnabled(false);
}

// Can be run again: both the node tree and the widget are emptied before they are filled. keys_
// has to be filled first, as AddNodes() reads from it.
void TSignForm::LoadKeys() {
  std::vector<std::string> lines;
  files_.ListKeysByType(kDSAKeys, lines, kOwnTables);
  keys_.Clear();
  FillKeyTree(keys_, lines);
  key_tree_->clear();
  AddNodes(nullptr, key_tree_, keys_.Roots());
  key_tree_->expandAll();
  // Leaves no current item, so a key has to be picked by the user and is not taken from wherever
  // the tree happened to start.
  key_tree_->setCurrentItem(nullptr);
}

// An item counts if it has a parent and no children. A top-level group without keys has no
// children either, but it fails for want of a parent. A null item, as when the tree is cleared,
// also resets the choice.
void TSignForm::KeyClicked(QTreeWidgetItem* item) {
  // Only a key, never a group or an owner, can sign.
  const bool leaf = item && item->parent() && item->childCount() == 0;
  // The text shown in the tree is itself what SignFiles() later receives as the key, so changing
  // how items are labelled would change which key is asked for.
  chosen_key_ = leaf ? item->text(0).toStdString() : std::string();
  sign_->setEnabled(leaf);
  sign_->setDefault(leaf);
}

void TSignForm::Sign() {
  if (chosen_key_.empty()) return;
  if (mode_ == TSignMode::Sign) {
    // Collect may be unset, in which case the list of paths is empty. It is called now and not
    // when the dialog opens, so it sees the radio button as the user left it.
    const std::vector<std::string> paths =
        source_.Collect ? source_.Collect(all_files_->isChecked()) : std::vector<std::string>();
    std::vector<std::string> made;
    // SignFiles() must stay on the left of the &&: with the operands swapped, a form without
    // Messages would skip the signing and not just the report.
    if (!files_.SignFiles(paths, made, SignatureHeaderLines(), kSignatureExtension, chosen_key_) &&
        Messages) {
      const std::string& reason = files_.Engine().LastError;
      // The engine's reason is added after a colon if it gave one; otherwise the general text
      // stands alone.
      Messages->ShowError(reason.empty() ? kSignError : std::string(kSignError) + ": " + reason);
    }
  }
  // Reached after a failure as well, so an accepted dialog does not prove that the files were
  // signed.
  accept();
}

// Every way of closing ends here. The base call comes first, so the dialog is already hidden and
// its result set when OnClosed runs.
void TSignForm::done(int result) {
  QDialog::done(result);
  if (OnClosed) OnClosed();
}

}  // namespace tesser
