/*
 * Fills and searches the key trees, shows expiry dates and writes key blocks out to files. A
 * listing travels from the caller's function into the TKeyTree model and from there into the
 * widget, which is rebuilt whole each time, so node pointers from an earlier search die with the
 * next load or clear. The engine calls open the session first and give up quietly when that is
 * refused.
 */
#include "manager/ui/KeyDetails.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <fstream>

namespace tesser {
namespace {

// The node is tested before its children, which gives the depth-first order. Both comparisons are
// case-sensitive, and an empty text is contained in every node.
void Collect(QTreeWidgetItem* node, const QString& text, bool exact, std::vector<QTreeWidgetItem*>& found) {
  if (exact ? node->text(0) == text : node->text(0).contains(text)) found.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) Collect(node->child(i), text, exact, found);
}

std::vector<QTreeWidgetItem*> Find(const QTreeWidget& widget, const QString& text, bool exact) {
  std::vector<QTreeWidgetItem*> found;
  for (int i = 0; i < widget.topLevelItemCount(); ++i) Collect(widget.topLevelItem(i), text, exact, found);
  return found;
}

}  // namespace

// clear() deletes the old nodes. Each new node is owned by the parent given to its constructor, so
// nothing here has to free them.
void ShowKeyTree(QTreeWidget& widget, const TKeyTree& tree) {
  widget.clear();
  for (const TKeyTree::TGroup& group : tree.Groups()) {
    auto* group_node = new QTreeWidgetItem(&widget, QStringList(QString::fromStdString(group.Text)));
    for (const TKeyTree::TOwner& owner : group.Owners) {
      auto* owner_node = new QTreeWidgetItem(group_node, QStringList(QString::fromStdString(owner.Text)));
      for (const std::string& name : owner.Names)
        new QTreeWidgetItem(owner_node, QStringList(QString::fromStdString(name)));
      owner_node->setExpanded(true);
    }
    group_node->setExpanded(true);
  }
}

std::vector<QTreeWidgetItem*> NodesContaining(const QTreeWidget& widget, const QString& text) {
  return Find(widget, text, false);
}

QTreeWidgetItem* NodeWithText(const QTreeWidget& widget, const QString& text) {
  const auto found = Find(widget, text, true);
  // When several nodes carry the same text the first in depth-first order wins, so a group is
  // found before a name inside it.
  return found.empty() ? nullptr : found.front();
}

void ShowExpiry(QLabel& label, TDateTime expires, TDateTime today) {
  const QString date = QString::fromStdString(FormatDateTime("dd/mm/yyyy", expires));
  // Whole days are compared: with expires 45000.75 and today 45000.25 both floors are 45000, and
  // the key shows as expired although its hour has not come.
  if (std::floor(today) >= std::floor(expires)) {
    label.setText(kExpiredOn + date);
    label.setStyleSheet("color: red; font-weight: bold");
  } else {
    label.setText(date);
    // The style is set in this branch too, because the same label may still be red from the key
    // shown before.
    label.setStyleSheet("color: black; font-weight: normal");
  }
}

std::string LastModifiedText(TDateTime stamp) {
  return kLastModifiedAt + FormatDateTime("hh:mm:ss ddd, dd mmm yyyy", stamp);
}

void LoadKeyList(QLabel& banner, QTreeWidget& widget, TKeyTree& tree, const std::string& table,
                 const std::function<std::vector<std::string>()>& listing,
                 const std::function<void(const std::string&)>& tell) {
  const QString name = QString::fromStdString(table);
  // The banner doubles as the record of which table the model holds. If listing() throws, the
  // model keeps what it had: nothing for a new table, the former listing for the same one.
  if (banner.text() != name) tree.Clear();
  banner.setText("Loading " + name);
  // Lets the "Loading" text paint before the read blocks the thread; other pending events are
  // handled here as well.
  QApplication::processEvents();
  try {
    tree.Load(listing());
  } catch (const std::exception& e) {
    tell(e.what());
  }
  {
    // Without the blocker, slots connected to the tree would run on selection changes while it is
    // only half rebuilt.
    const QSignalBlocker quiet(&widget);
    ShowKeyTree(widget, tree);
  }
  banner.setText(name);
}

void ClearKeyList(QLabel& banner, QTreeWidget& widget, TKeyTree& tree) {
  tree.Clear();
  {
    const QSignalBlocker quiet(&widget);
    widget.clear();
  }
  banner.clear();
}

QVBoxLayout* KeyListColumn(QLabel*& banner, QTreeWidget*& tree) {
  auto* column = new QVBoxLayout;
  banner = new QLabel;
  banner->setStyleSheet("font-weight: bold");
  tree = new QTreeWidget;
  tree->setHeaderHidden(true);
  tree->setMinimumWidth(220);
  // A long name (an address, a key reference and a group) scrolls sideways rather than being cut.
  tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree->header()->setStretchLastSection(false);
  column->addWidget(banner);
  column->addWidget(tree, 1);
  return column;
}

QScrollArea* Scrolling(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  return scroll;
}

void ExportKeyFile(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs& dialogs,
                   const std::string& key_id, bool own) {
  if (key_id.empty()) return;
  const std::optional<std::string> file = dialogs.SaveKeyFile();
  // The file is asked for before the session is opened, so a cancelled dialog never causes a
  // logon.
  if (!file || !engine.OpenSession(session)) return;
  std::vector<std::string> lines;
  // Cleared so that a text left by an earlier call is not shown as the reason for this refusal.
  engine.LastError.clear();
  if (!(own ? engine.ExportPublicKey(lines, key_id) : engine.ExportRecipientKey(lines, key_id))) {
    if (!engine.LastError.empty()) engine.Ui().MessageBox(engine.LastError, "", TMsgButtons::OK);
    return;
  }
  // Opened only after the export succeeded, so a refusal leaves an existing file untouched. Binary
  // mode keeps the CR LF written below from becoming CR CR LF on Windows.
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
  out.close();
  // Tested after close() because the last bytes are flushed there; a failed open ends up here as
  // well.
  if (!out) engine.Ui().MessageBox("The key file " + *file + " could not be written.", "", TMsgButtons::OK);
}

std::vector<std::string> OwnAddressChoices(TTesserMGR& engine, TSessionRecord& session) {
  if (!engine.OpenSession(session)) return {};
  try {
    return engine.GetOwnAddresses(true);
  } catch (const std::exception&) {
    return {};
  }
}

QLabel* AddDetailRow(QGridLayout& grid, int row, const char* caption) {
  grid.addWidget(new QLabel(caption), row, 0);
  auto* value = new QLabel;
  value->setFrameShape(QFrame::Panel);
  value->setFrameShadow(QFrame::Sunken);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Ignored makes the layout disregard the text's length, so a long value cannot push the column
  // wider.
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  value->setMinimumWidth(220);
  grid.addWidget(value, row, 1);
  return value;
}

}  // namespace tesser
