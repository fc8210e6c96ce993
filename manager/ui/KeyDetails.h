#pragma once
// Pieces both key pages use: the tree of a key listing, the expiry text with its colouring, the notes'
// time stamp, and a detail row. Main thread only.
#include <QString>
#include <functional>
#include <string>

#include "manager/KeyTree.h"
#include "platform/DateTime.h"

class QGridLayout;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tesser {

inline constexpr char kExpiredOn[] = "EXPIRED ON ";
inline constexpr char kLastModifiedAt[] = "Last modified at: ";

// The tree widget made again from the model, groups and owners expanded; no images.
void ShowKeyTree(QTreeWidget& widget, const TKeyTree& tree);
// Every node whose text contains the text, depth first.
std::vector<QTreeWidgetItem*> NodesContaining(const QTreeWidget& widget, const QString& text);
// The node with exactly this text, or nullptr.
QTreeWidgetItem* NodeWithText(const QTreeWidget& widget, const QString& text);

// "dd/mm/yyyy" in black, or "EXPIRED ON " + it in red bold when today is on or after the expiry day.
void ShowExpiry(QLabel& label, TDateTime expires, TDateTime today);
// "Last modified at: " + the stamp as "hh:mm:ss ddd, dd mmm yyyy".
std::string LastModifiedText(TDateTime stamp);

// A caption in the left column and the value label (selectable, cut rather than widened) at the row.
QLabel* AddDetailRow(QGridLayout& grid, int row, const char* caption);

}  // namespace tesser
