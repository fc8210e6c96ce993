// The compose window's header panel and its commands: the recipient fields laid out by their heights,
// the address selection, the clipboard, and the mail client's part when the settings say Simple MAPI.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <exception>

#include "mail/Email.h"
#include "mail/MapiLibrary.h"
#include "mail/SMTPFile.h"
#include "platform/ProgramFolder.h"
#include "viewer/ComposeFields.h"
#include "viewer/MessageTexts.h"
#include "viewer/SelectAddresses.h"
#include "viewer/SendHeadLayout.h"
#include "viewer/ui/MapiDialogs.h"
#include "viewer/ui/SelectAddressesForm.h"
#include "viewer/ui/SendField.h"
#include "viewer/ui/ViewerForm.h"

namespace tesser {
namespace {

constexpr int kSendLabelWidth = 60;
constexpr int kSpeedButtonHeight = 14;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Text(const TSendField* field) { return field->text().toStdString(); }

std::vector<std::string> BodyLines(const QPlainTextEdit& body) {
  std::vector<std::string> lines;
  // Empty lines are kept: "a\n" gives "a" and "", and an empty body gives one empty line.
  for (const QString& line : body.toPlainText().split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return lines;
}

}  // namespace

void TForm1::BuildSendHeaders(QWidget* central) {
  SendHeaders = new QWidget(central);
  SendHeaders->setObjectName(QStringLiteral("SendHeaders"));
  int i = 0;
  for (const char* text : {"To:", "CC:", "BCC:", "Subject:"}) {
    SendLabels[i] = new QLabel(QString::fromLatin1(text), SendHeaders);
    SendLabels[i]->setObjectName(QStringLiteral("SendLabel%1").arg(i));
    ++i;
  }
  SendTo = new TSendField(SendHeaders, "SendTo");
  SendCC = new TSendField(SendHeaders, "SendCC");
  SendBCC = new TSendField(SendHeaders, "SendBCC");
  SendSubject = new QLineEdit(SendHeaders);
  SendSubject->setObjectName(QStringLiteral("SendSubject"));
  QToolButton** buttons[] = {&SpeedTo, &SpeedCC, &SpeedBCC};
  const char* names[] = {"SpeedTo", "SpeedCC", "SpeedBCC"};
  for (int b = 0; b < 3; ++b) {
    *buttons[b] = new QToolButton(SendHeaders);
    (*buttons[b])->setText(QStringLiteral("..."));
    (*buttons[b])->setObjectName(QString::fromLatin1(names[b]));
    (*buttons[b])->setFocusPolicy(Qt::NoFocus);
    // The three buttons do the same, because one address selection serves all three fields.
    connect(*buttons[b], &QToolButton::clicked, this, [this] { SpeedToClick(); });
  }
  for (TSendField* field : {SendTo, SendCC, SendBCC})
    connect(field, &QPlainTextEdit::textChanged, this, [this] { SendHeadDraw(); });
  // Only typing raises textEdited; code that sets the subject has to set the window title itself.
  connect(SendSubject, &QLineEdit::textEdited, this,
          [this](const QString& subject) { setWindowTitle(Q(MessageCaption(subject.toStdString()))); });
  SendHeaders->installEventFilter(this);
  // Reads the labels, fields and buttons together, so it can run only once all of them exist.
  SendHeadDraw();
}

// Lays out the panel from its current width; it runs again at each change of a recipient's text,
// as wrapping may alter the heights. With a width of 400 and buttons 20 wide, the fields get 400 -
// 60 - 20 - 8 = 312, the buttons start at 376, and the subject, having no button, takes 336 and
// ends at 396 like the buttons.
void TForm1::SendHeadDraw() {
  const int width = SendHeaders->width();
  const int button_width = SpeedTo->sizeHint().width();
  // The lower limit keeps the width positive while the panel is still very narrow.
  const int field_width = std::max(20, width - kSendLabelWidth - button_width - 8);
  const int heights[4] = {SendFieldHeight(Text(SendTo), SendTo->ShownLines(field_width)),
                          SendFieldHeight(Text(SendCC), SendCC->ShownLines(field_width)),
                          SendFieldHeight(Text(SendBCC), SendBCC->ShownLines(field_width)), kSendFieldHeight};
  // The qualifier picks the free function, which works out the positions; the bare name would find
  // this method.
  const TSendHeadLayout layout = tesser::SendHeadDraw(heights);
  QWidget* const fields[4] = {SendTo, SendCC, SendBCC, SendSubject};
  QToolButton* const buttons[3] = {SpeedTo, SpeedCC, SpeedBCC};
  for (int i = 0; i < 4; ++i) {
    SendLabels[i]->setGeometry(5, layout.LabelTop[i], kSendLabelWidth - 5, kSendFieldHeight - 2);
    const int span = i < 3 ? field_width : field_width + button_width + 4;
    fields[i]->setGeometry(kSendLabelWidth, layout.FieldTop[i], span, heights[i]);
    if (i < 3)
      buttons[i]->setGeometry(kSendLabelWidth + field_width + 4, layout.ButtonTop[i], button_width,
                              kSpeedButtonHeight);
  }
  SendHeaders->setFixedHeight(layout.PanelHeight);
}

void TForm1::ClearComposeFields() {
  // Clearing a recipient field also lays the panel out again through textChanged. The window title
  // stays, since clear() raises no textEdited.
  for (TSendField* field : {SendTo, SendCC, SendBCC}) field->clear();
  SendSubject->clear();
  BodyText->clear();
}

void TForm1::SpeedToClick() {
  if (!compose_mode_) return;
  if (settings_.UseMAPI) {
    try {
      UseMapi();
      TEmail mail;
      mail.SetRecipient(FieldLines(Text(SendTo)));
      mail.SetCC(FieldLines(Text(SendCC)));
      mail.SetBcc(FieldLines(Text(SendBCC)));
      // With any other result, the fields keep their text.
      if (mail.MapiAddressBook() != SUCCESS_SUCCESS) return;
      SendTo->setText(Q(JoinedItems(mail.Recipient())));
      SendCC->setText(Q(JoinedItems(mail.CC())));
      SendBCC->setText(Q(JoinedItems(mail.Bcc())));
    } catch (const std::exception& e) {
      Messages().ShowError(e.what());
    }
    // The mail client's address book has no fallback: after an error the program's own selection
    // window does not open.
    return;
  }
  TSelectAddressesForm form(Messages(), ProgramFolder() + kAddressBookFileName, this);
  TSelectAddresses& addresses = form.Controller();
  addresses.Populate();
  // The window starts with the recipients already in the fields, so on OK its lists replace the
  // three texts whole instead of adding to them.
  addresses.SetRecipients(DisplayItems(Text(SendTo)), DisplayItems(Text(SendCC)), DisplayItems(Text(SendBCC)));
  if (form.Execute() != TSelectAddresses::TModalResult::Ok) return;
  SendTo->setText(Q(JoinedItems(addresses.List(TAddressListId::To).items)));
  SendCC->setText(Q(JoinedItems(addresses.List(TAddressListId::CC).items)));
  SendBCC->setText(Q(JoinedItems(addresses.List(TAddressListId::BCC).items)));
}

void TForm1::ComposeClipboardClick(const char* operation) {
  // The operation is the name of a slot without arguments, such as "copy", which line edits and
  // plain text edits both have, though they share no base class with it. When none of the five
  // fields has the focus, nothing happens.
  QWidget* focused = focusWidget();
  for (QWidget* field : std::initializer_list<QWidget*>{SendTo, SendBCC, SendCC, SendSubject, BodyText})
    if (focused == field) QMetaObject::invokeMethod(field, operation);
}

// Can be called before each use: the library is loaded only while it is not available, and the
// dialogs are installed once for this window. The callers run it inside a try, so that a failure
// ends as a shown message.
void TForm1::UseMapi() {
  if (!MapiAvailable()) LoadMapiLibrary();
  if (!mapi_dialogs_) {
    mapi_dialogs_ = std::make_unique<TViewerMapiDialogs>(Messages(), this);
    mapi_dialogs_->Install();
  }
}

void TForm1::HandOverToMailClient() {
  hide();
  try {
    UseMapi();
    TSMTPFile smtp;
    smtp.SetHdrSubject(SendSubject->text().toStdString());
    smtp.BodyLines = BodyLines(*BodyText);
    // A send that fails with an empty LastError is passed over without a message; only one with a
    // text is shown.
    if (!smtp.SendByMapi(FieldLines(Text(SendTo)), FieldLines(Text(SendCC)), FieldLines(Text(SendBCC)),
                         attachment_files_, true) &&
        !smtp.LastError().empty())
      Messages().ShowError(smtp.LastError());
  } catch (const std::exception& e) {
    Messages().ShowError(e.what());
  }
  // Sent or not, the program's work is done.
  EndProgram();
}

// The exit code is 0 whether or not a message went out.
void TForm1::EndProgram() {
  CleanUp();
  close();
  // A hidden window's close does not end the event loop by itself.
  QCoreApplication::exit(0);
}

}  // namespace tesser
