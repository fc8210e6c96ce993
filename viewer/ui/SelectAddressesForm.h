#pragma once
// TSelectAddressesForm: the address window in Qt6 Widgets over TSelectAddresses (viewer/SelectAddresses.h).
// It shows the controller's state and passes the user's actions on; nothing is decided here.
#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/SelectAddresses.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace tesser {

class TSelectAddressesForm : public QDialog, private ISelectAddressesView {
 public:
  // Over the book file (the viewer's addlist.txt).
  TSelectAddressesForm(IViewerMessages& messages, const std::string& book_path, QWidget* parent = nullptr);
  // Over fixed entries without a file ("Get Addresses" and "Remove From List" are not offered).
  TSelectAddressesForm(IViewerMessages& messages, std::vector<std::string> entries, QWidget* parent = nullptr);
  ~TSelectAddressesForm() override;

  TSelectAddresses& Controller() { return *controller_; }
  // Shows the window modally; the result the user closed it with.
  TSelectAddresses::TModalResult Execute();

  QLabel* Label1;
  QLineEdit* SelectAddr;
  QListWidget* SelectAddrs;
  QMenu* BookMenu;
  QPushButton* ToAddr;
  QPushButton* CCAddr;
  QPushButton* BCCAddr;
  QLabel* Label2;
  QListWidget* ToList;
  QListWidget* CCList;
  QListWidget* BCCList;
  QPushButton* OKAddr;
  QPushButton* CanAddr;
  QPushButton* Button1;
  QLabel* Progress;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  TSelectAddressesForm(IViewerMessages& messages, QWidget* parent);
  void Build();
  void StateChanged() override;
  void ProcessMessages() override;
  std::optional<std::string> ChooseFile(const std::string& title, const std::string& filter) override;
  void ShowList(QListWidget& widget, TAddressListId id);
  void TakeSelection(QListWidget& widget, TAddressListId id);
  QListWidget* Widget(TAddressListId id) const;

  IViewerMessages& messages_;
  std::unique_ptr<TSelectAddresses> controller_;
  bool showing_ = false;  // inside StateChanged: selection signals are the form's own
};

}  // namespace tesser
