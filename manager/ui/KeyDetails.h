#pragma once
// Pieces both key pages use: the tree of a key listing, the expiry text with its colouring, the notes'
// time stamp, and a detail row. Main thread only.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"
#include "manager/KeyTree.h"
#include "manager/ui/KeyFileDialogs.h"
#include "platform/DateTime.h"

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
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

// A key list shown: the banner says "Loading " + the table while the listing is read, then the table;
// the model is emptied first when the banner named another table. An exception of the listing is told.
void LoadKeyList(QLabel& banner, QTreeWidget& widget, TKeyTree& tree, const std::string& table,
                 const std::function<std::vector<std::string>()>& listing,
                 const std::function<void(const std::string&)>& tell);
// The banner, the tree and its model emptied.
void ClearKeyList(QLabel& banner, QTreeWidget& widget, TKeyTree& tree);

// A column of a bold banner over a key tree.
QVBoxLayout* KeyListColumn(QLabel*& banner, QTreeWidget*& tree);
// The content in a frameless scroll area, so that it never makes the window taller than designed.
QScrollArea* Scrolling(QWidget* content);

// "&Export Public Key" (own) and "&Export Recipient Key": the key's block saved to the file chosen, each
// line ended by CR LF. A refusal of the engine or a file that cannot be written is told.
void ExportKeyFile(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs& dialogs,
                   const std::string& key_id, bool own);
// The choices of the alias editor: the user's own addresses, personal and shared; none when the session
// cannot be opened or the tables read.
std::vector<std::string> OwnAddressChoices(TTesserMGR& engine, TSessionRecord& session);

// A caption in the left column and the value label (selectable, cut rather than widened) at the row.
QLabel* AddDetailRow(QGridLayout& grid, int row, const char* caption);

}  // namespace tesser
