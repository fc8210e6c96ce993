#include "manager/ui/KeyDetails.h"

#include <QGridLayout>
#include <QLabel>
#include <QTreeWidget>
#include <cmath>

namespace tesser {
namespace {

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
  return found.empty() ? nullptr : found.front();
}

void ShowExpiry(QLabel& label, TDateTime expires, TDateTime today) {
  const QString date = QString::fromStdString(FormatDateTime("dd/mm/yyyy", expires));
  if (std::floor(today) >= std::floor(expires)) {
    label.setText(kExpiredOn + date);
    label.setStyleSheet("color: red; font-weight: bold");
  } else {
    label.setText(date);
    label.setStyleSheet("color: black; font-weight: normal");
  }
}

std::string LastModifiedText(TDateTime stamp) {
  return kLastModifiedAt + FormatDateTime("hh:mm:ss ddd, dd mmm yyyy", stamp);
}

QLabel* AddDetailRow(QGridLayout& grid, int row, const char* caption) {
  grid.addWidget(new QLabel(caption), row, 0);
  auto* value = new QLabel;
  value->setFrameShape(QFrame::Panel);
  value->setFrameShadow(QFrame::Sunken);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  value->setMinimumWidth(220);
  grid.addWidget(value, row, 1);
  return value;
}

}  // namespace tesser
