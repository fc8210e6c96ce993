/*
 * Mirrors a key model as tree items, each carrying the address of its model node, and reports the
 * chosen node through OnNodeChosen. ShowTree rebuilds the items recursively with signals blocked,
 * while NodeOf and FindItem translate between items and the model.
 */
#include "desktop/ui/KeyTreeView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidgetItemIterator>

namespace tesser {
namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

}  // namespace

QIcon KeyLeafIcon() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.5));
  painter.setBrush(QColor(0xE8, 0xC0, 0x30));
  painter.drawEllipse(QRectF(1.5, 4.5, 7, 7));
  painter.drawLine(QPointF(8.5, 8), QPointF(15, 8));
  painter.drawLine(QPointF(12.5, 8), QPointF(12.5, 11));
  painter.drawLine(QPointF(14.5, 8), QPointF(14.5, 10.5));
  return QIcon(picture);
}

TKeyTreeView::TKeyTreeView(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("KeyTree"));
  setHeaderHidden(true);
  setColumnCount(1);
  // Long display lines scroll rather than end in "...".
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The only column is also the last one; stretched, it would be fitted to the view and long lines
  // could not scroll.
  header()->setStretchLastSection(false);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
    if (OnNodeChosen) OnNodeChosen(NodeOf(current));
  });
  // Clicking the node that is already current changes nothing, so it is reported from here. A
  // click on another node reports it twice, on the change and on the click, so handlers must
  // tolerate repeats.
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    if (OnNodeChosen && item == currentItem()) OnNodeChosen(NodeOf(item));
  });
}

void TKeyTreeView::ShowTree(const TKeyNodeTree& tree) {
  // Clearing and resetting the current item would otherwise call OnNodeChosen during the rebuild.
  const QSignalBlocker quiet(this);
  clear();
  AddItems(nullptr, tree.Roots());
  expandAll();
  // Leaves no node current, so the first one picked afterwards counts as a change.
  setCurrentItem(nullptr);
}

void TKeyTreeView::AddItems(QTreeWidgetItem* parent,
                            const std::vector<std::unique_ptr<TKeyTreeNode>>& nodes) {
  for (const auto& node : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(node->Text));
    // Stores a plain address without ownership: once the model's nodes are replaced, ShowTree must
    // run again before NodeOf results are used.
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node.get())));
    if (node->ImageIndex == kKeyLeafImage) item->setIcon(0, KeyLeafIcon());
    AddItems(item, node->Children);
  }
}

const TKeyTreeNode* TKeyTreeView::NodeOf(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  return reinterpret_cast<const TKeyTreeNode*>(item->data(0, kNodeRole).value<quintptr>());
}

// Compares the whole text, case included; when two nodes share a text, the upper one is returned.
// The cast is there because the iterator takes a non-const tree.
QTreeWidgetItem* TKeyTreeView::FindItem(const std::string& text) const {
  const QString wanted = QString::fromStdString(text);
  for (QTreeWidgetItemIterator it(const_cast<TKeyTreeView*>(this)); *it; ++it)
    if ((*it)->text(0) == wanted) return *it;
  return nullptr;
}

}  // namespace tesser
