/*
 * Puts the address selection on the screen with Qt widgets, while a TSelectAddresses controller
 * holds the lists, the selections and the result. User actions go to the controller as calls, and
 * StateChanged copies its whole state back into the widgets. The flag showing_ breaks the circle
 * between the two, since filling a list also raises selection signals. Closing takes the same way:
 * the buttons only tell the controller, and StateChanged ends the dialog once a result is set.
 */
#include "viewer/ui/SelectAddressesForm.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesser {
namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// "Any File|*.*" as a Qt filter: "Any File (*)".
QString QtFilter(const std::string& filter) {
  const std::size_t bar = filter.find('|');
  if (bar == std::string::npos) return Q(filter);
  // "Text|*.txt" becomes "Text (*.txt)"; a filter without a bar passes unchanged. As a wildcard
  // "*.*" would demand a dot in the name, so it is turned into "*", which also takes names without
  // one.
  std::string patterns = filter.substr(bar + 1);
  if (patterns == "*.*") patterns = "*";
  return Q(filter.substr(0, bar) + " (" + patterns + ")");
}

QListWidget* NewList(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // whichever has the focus. With this off, Enter goes to the default button, OK.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// Leaves controller_ empty. Each public constructor creates it before calling Build, which uses it
// at once.
TSelectAddressesForm::TSelectAddressesForm(IViewerMessages& messages, QWidget* parent)
    : QDialog(parent), messages_(messages) {}

TSelectAddressesForm::TSelectAddressesForm(IViewerMessages& messages, const std::string& book_path,
                                           QWidget* parent)
    : TSelectAddressesForm(messages, parent) {
  controller_ = std::make_unique<TSelectAddresses>(messages_, static_cast<ISelectAddressesView&>(*this), book_path);
  Build();
}

TSelectAddressesForm::TSelectAddressesForm(IViewerMessages& messages, std::vector<std::string> entries,
                                           QWidget* parent)
    : TSelectAddressesForm(messages, parent) {
  controller_ = std::make_unique<TSelectAddresses>(messages_, static_cast<ISelectAddressesView&>(*this), std::move(entries));
  Build();
}

TSelectAddressesForm::~TSelectAddressesForm() = default;

void TSelectAddressesForm::Build() {
  setObjectName(QStringLiteral("SelectAddresses"));
  Label1 = new QLabel(QStringLiteral("Type Name or Select from list:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  SelectAddr = new QLineEdit(this);
  SelectAddr->setObjectName(QStringLiteral("SelectAddr"));
  SelectAddrs = NewList(this, "SelectAddrs");
  SelectAddrs->setSortingEnabled(false);  // the controller keeps the book sorted
  BookMenu = new QMenu(this);
  QAction* remove = BookMenu->addAction(QStringLiteral("Remove From List"));
  ToAddr = NewButton(this, "ToAddr", "TO: >");
  CCAddr = NewButton(this, "CCAddr", "CC:>");
  BCCAddr = NewButton(this, "BCCAddr", "BCC:>");
  Label2 = new QLabel(QStringLiteral("Message Recipients"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  ToList = NewList(this, "ToList");
  CCList = NewList(this, "CCList");
  BCCList = NewList(this, "BCCList");
  OKAddr = NewButton(this, "OKAddr", "OK");
  OKAddr->setDefault(true);
  CanAddr = NewButton(this, "CanAddr", "Cancel");
  Button1 = NewButton(this, "Button1", "Get Addresses");
  Button1->setVisible(controller_->HasBookFile());
  Progress = new QLabel(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setFrameShape(QFrame::Panel);
  Progress->setFrameShadow(QFrame::Sunken);
  // Keeps room for one line of text, so the layout does not jump when the progress text comes and
  // goes.
  Progress->setMinimumHeight(Progress->fontMetrics().height() + 6);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(SelectAddr, 1, 0);
  grid->addWidget(SelectAddrs, 2, 0, 3, 1);
  grid->addWidget(Label2, 0, 2);
  const struct {
    QPushButton* button;
    QListWidget* list;
  } rows[] = {{ToAddr, ToList}, {CCAddr, CCList}, {BCCAddr, BCCList}};
  // The pairs take grid rows 2, 3 and 4, next to the book list, which spans those three rows in
  // column 0.
  for (int row = 0; row < 3; ++row) {
    grid->addWidget(rows[row].button, 2 + row, 1, Qt::AlignTop);
    grid->addWidget(rows[row].list, 2 + row, 2);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch();
  buttons->addWidget(OKAddr);
  buttons->addWidget(CanAddr);
  grid->addLayout(buttons, 5, 0, 1, 3);
  grid->addWidget(Progress, 6, 0, 1, 3);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  resize(520, 380);

  for (QListWidget* list : {SelectAddrs, ToList, CCList, BCCList}) {
    list->installEventFilter(this);
    const TAddressListId id = list == SelectAddrs ? TAddressListId::Book
                              : list == ToList    ? TAddressListId::To
                              : list == CCList    ? TAddressListId::CC
                                                  : TAddressListId::BCC;
    // The id is captured by value, one for each list. Selection changes made by StateChanged
    // itself are not sent back.
    connect(list, &QListWidget::itemSelectionChanged, this, [this, list, id] {
      if (!showing_) TakeSelection(*list, id);
    });
  }
  // Mouse presses in a list arrive at its viewport, not at the list widget, so the viewport needs
  // the filter too.
  SelectAddrs->viewport()->installEventFilter(this);
  // textEdited comes only from the user's typing, so the setText in StateChanged does not return
  // to the controller.
  connect(SelectAddr, &QLineEdit::textEdited, this,
          [this](const QString& text) { controller_->SetSelectAddr(text.toStdString()); });
  connect(ToAddr, &QPushButton::clicked, this, [this] { controller_->AddAddrs(TAddressListId::To); });
  connect(CCAddr, &QPushButton::clicked, this, [this] { controller_->AddAddrs(TAddressListId::CC); });
  connect(BCCAddr, &QPushButton::clicked, this, [this] { controller_->AddAddrs(TAddressListId::BCC); });
  connect(OKAddr, &QPushButton::clicked, this, [this] { controller_->Ok(); });
  connect(CanAddr, &QPushButton::clicked, this, [this] { controller_->Cancel(); });
  connect(Button1, &QPushButton::clicked, this, [this] { controller_->GetAddresses(); });
  connect(remove, &QAction::triggered, this, [this] { controller_->RemoveFromList(); });
  // Fills the widgets for the first time; it touches all of them, so it has to come after they are
  // created.
  StateChanged();
}

QListWidget* TSelectAddressesForm::Widget(TAddressListId id) const {
  switch (id) {
    case TAddressListId::To:
      return ToList;
    case TAddressListId::CC:
      return CCList;
    case TAddressListId::BCC:
      return BCCList;
    case TAddressListId::Book:
      break;
  }
  return SelectAddrs;
}

TSelectAddresses::TModalResult TSelectAddressesForm::Execute() {
  controller_->BeginModal();
  // The return value of exec() is not needed: StateChanged derived it from the controller's
  // result, which is returned below.
  exec();
  return controller_->ModalResult();
}

// Escape and the close box act like the Cancel button. The window itself closes through done() in
// StateChanged, which does not call reject() again.
void TSelectAddressesForm::reject() { controller_->Cancel(); }

bool TSelectAddressesForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    // Finds the list that has the key press. Returning true keeps the list widget from handling
    // Delete as well.
    for (const TAddressListId id : {TAddressListId::Book, TAddressListId::To, TAddressListId::CC, TAddressListId::BCC})
      if (watched == Widget(id)) {
        controller_->DeleteSelected(id);
        return true;
      }
  }
  // The controller hears of the press before the list does. The event is not consumed, so the list
  // still changes its selection as usual.
  if (watched == SelectAddrs->viewport() && event->type() == QEvent::MouseButtonPress)
    controller_->BookMousePress();
  // Without a book file the menu does not open. popup() returns at once, and a chosen entry
  // arrives later through the action's triggered signal.
  if (watched == SelectAddrs && event->type() == QEvent::ContextMenu && controller_->HasBookFile()) {
    BookMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TSelectAddressesForm::ShowList(QListWidget& widget, TAddressListId id) {
  const TAddressListBox& box = controller_->List(id);
  // The rows are rebuilt only when a text or the count differs, since clearing would lose the
  // current row and the scroll position.
  bool same = widget.count() == static_cast<int>(box.items.size());
  for (int i = 0; same && i < widget.count(); ++i) same = widget.item(i)->text() == Q(box.items[static_cast<std::size_t>(i)]);
  if (!same) {
    widget.clear();
    for (const std::string& item : box.items) widget.addItem(Q(item));
  }
  // Both counts agree by now; the controller must hold a selected flag for each item, because the
  // index is not checked.
  for (int i = 0; i < widget.count(); ++i) widget.item(i)->setSelected(box.selected[static_cast<std::size_t>(i)]);
}

void TSelectAddressesForm::TakeSelection(QListWidget& widget, TAddressListId id) {
  // Sends one flag per row for the whole list, not just the change: with the second of three rows
  // selected, false, true, false.
  std::vector<bool> selected(static_cast<std::size_t>(widget.count()));
  for (int i = 0; i < widget.count(); ++i) selected[static_cast<std::size_t>(i)] = widget.item(i)->isSelected();
  controller_->SetSelected(id, selected);
}

void TSelectAddressesForm::StateChanged() {
  // The calls below raise selection signals while the lists are half filled. Without the flag,
  // TakeSelection would write that passing state into the controller.
  showing_ = true;
  setWindowTitle(Q(controller_->Caption()));
  Progress->setText(Q(controller_->Progress()));
  // Set only when different, because setText moves the cursor to the end, which would disturb
  // someone typing in the middle.
  if (SelectAddr->text() != Q(controller_->SelectAddr())) SelectAddr->setText(Q(controller_->SelectAddr()));
  // The mode must be set before ShowList: in single selection, selecting a row clears the others,
  // so several selected rows would shrink to the last one.
  SelectAddrs->setSelectionMode(controller_->BookMultiSelect() ? QAbstractItemView::ExtendedSelection
                                                                : QAbstractItemView::SingleSelection);
  for (const TAddressListId id : {TAddressListId::Book, TAddressListId::To, TAddressListId::CC, TAddressListId::BCC})
    ShowList(*Widget(id), id);
  setEnabled(controller_->Enabled());
  showing_ = false;
  // None means that the window is still in use. After done() it is no longer visible, so a later
  // change of state does not end it twice.
  if (controller_->ModalResult() != TSelectAddresses::TModalResult::None && isVisible()) {
    done(controller_->ModalResult() == TSelectAddresses::TModalResult::Ok ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  if (controller_->Visible() && !isVisible()) show();
  // A modal window is left alone here, since hiding it would end exec() before the controller has
  // a result.
  if (!controller_->Visible() && isVisible() && !isModal()) hide();
}

void TSelectAddressesForm::ProcessMessages() { QApplication::processEvents(); }

std::optional<std::string> TSelectAddressesForm::ChooseFile(const std::string& title, const std::string& filter) {
  const QString file = QFileDialog::getOpenFileName(this, Q(title), QString(), QtFilter(filter));
  // Qt returns an empty name when the person cancels.
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

}  // namespace tesser
