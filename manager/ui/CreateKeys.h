#pragma once
// TCreateKeys ("Create Keys From File"): the grid of people read from a list (name, addresses, key
// type), the key strength, "Create" and Abort; and "Load Keys From File", which reads the list, shows
// the grid and makes a personal key pair for each row with a name and addresses. Main thread only.
#include <QDialog>
#include <functional>

#include "engine/CryptoMGR.h"
#include "engine/SessionRecord.h"
#include "manager/BulkKeys.h"
#include "manager/ui/KeyFileDialogs.h"

class QButtonGroup;
class QPushButton;
class QTableWidget;

namespace tesser {

class TCreateKeys : public QDialog {
 public:
  explicit TCreateKeys(QWidget* parent = nullptr);

  // The clock whose day the keys' expiry counts from.
  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }
  void SetRows(const std::vector<TBulkKeyRow>& rows);
  // The grid's rows as edited, the header row left out.
  std::vector<TBulkKeyRow> Rows() const;
  // 0 Strong, 1 Extreme.
  int Strength() const;

  // LoadKeysFromFile1Click: the file chosen and read, the grid shown; on "Create" the keys made, and the
  // rows whose key was not made named in one message.
  void LoadKeysFromFile(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs& dialogs);

  QTableWidget* TesserAccounts;
  QButtonGroup* KeyStrength;
  QPushButton* Create;
  QPushButton* Abort;

 private:
  std::function<TDateTime()> clock_;
};

}  // namespace tesser
