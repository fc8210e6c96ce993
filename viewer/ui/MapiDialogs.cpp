/*
 * Puts Qt dialogs behind the callbacks of the Simple MAPI provider. Install registers a table of
 * static functions with the object as their context; each callback turns the context back into the
 * object, runs its dialog modally and reports a cancelled one as MAPI_USER_ABORT. Logon and
 * ResolveName write their answers to the caller's memory, while SendMail and Address pass
 * recipients through RecipientsOf and HandBack. The recipients handed out point into the object
 * and hold until the next successful HandBack or the end of the object.
 */
#include "viewer/ui/MapiDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "mail/MapiLibrary.h"
#include "viewer/AddressText.h"
#include "viewer/ui/SelectAddressesForm.h"

namespace tesser {
namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// MAPI text fields may be null, and building a std::string from a null pointer is undefined, so
// null becomes an empty text here.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// OK and Cancel at the foot of a dialog.
std::pair<QPushButton*, QPushButton*> AddButtons(QDialog& dialog, QLayout& layout, const char* ok_text) {
  auto* box = new QDialogButtonBox(&dialog);
  QPushButton* ok = box->addButton(QString::fromUtf8(ok_text), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout.addWidget(box);
  return {ok, cancel};
}

QLineEdit* NewEdit(QWidget* parent, const char* name, const std::string& text) {
  auto* edit = new QLineEdit(Q(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// The recipients of one class in display form, joined by ", ".
std::string JoinRecipients(const MapiMessage& message, MAPI_ULONG recipClass) {
  std::string joined;
  // A null array yields no recipients, whatever the count says.
  for (MAPI_ULONG i = 0; message.lpRecips && i < message.nRecipCount; ++i) {
    const MapiRecipDesc& r = message.lpRecips[i];
    if (r.ulRecipClass != recipClass) continue;
    if (!joined.empty()) joined += ", ";
    joined += RecipientDisplayText(Text(r.lpszName), Text(r.lpszAddress));
  }
  return joined;
}

// Cuts the text to the buffer and always terminates it: with size 5, "Profile" is stored as "Prof"
// and a zero byte. A size of 0 has to leave early, since size - 1 would wrap round to a huge
// number.
void CopyOut(const QString& text, char* buffer, MAPI_ULONG size) {
  if (!buffer || size == 0) return;
  const QByteArray bytes = text.toUtf8();
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), size - 1);
  std::memcpy(buffer, bytes.constData(), n);
  buffer[n] = '\0';
}

}  // namespace

TMapiLogonDialog::TMapiLogonDialog(const std::string& suggested, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MapiLogon"));
  setWindowTitle(QStringLiteral("Mail Logon"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ProfileEdit = NewEdit(this, "ProfileEdit", suggested);
  PasswordEdit = NewEdit(this, "PasswordEdit", "");
  PasswordEdit->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Profile:"), ProfileEdit);
  form->addRow(QStringLiteral("Password:"), PasswordEdit);
  layout->addLayout(form);
  std::tie(OKButton, CancelButton) = AddButtons(*this, *layout, "OK");
  // With a profile already filled in, the password is the next thing to type.
  if (!suggested.empty()) PasswordEdit->setFocus();
}

TMapiResolveDialog::TMapiResolveDialog(const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& candidates,
                                       QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("MapiResolve"));
  setWindowTitle(QStringLiteral("Check Names"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q("Choose the recipient for \"" + name + "\":"), this));
  Candidates = new QListWidget(this);
  Candidates->setObjectName(QStringLiteral("Candidates"));
  // Rows are added in the order of the candidates and must stay so, because ResolveName returns
  // the row number as the candidate's index.
  for (const auto& [entry_name, address] : candidates) Candidates->addItem(Q(RecipientDisplayText(entry_name, address)));
  // Pressing OK at once therefore picks candidate 0. An empty list keeps row -1, which ResolveName
  // treats as a cancel.
  if (Candidates->count() > 0) Candidates->setCurrentRow(0);
  layout->addWidget(Candidates);
  std::tie(OKButton, CancelButton) = AddButtons(*this, *layout, "OK");
  connect(Candidates, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

TMapiSendDialog::TMapiSendDialog(const MapiMessage& message, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MapiSend"));
  setWindowTitle(Q("Message: " + Text(message.lpszSubject)));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The three recipient fields can be edited and the rest is for reading, which is why SendMail
  // hands back recipients and nothing else.
  ToEdit = NewEdit(this, "ToEdit", JoinRecipients(message, MAPI_TO));
  CCEdit = NewEdit(this, "CCEdit", JoinRecipients(message, MAPI_CC));
  BCCEdit = NewEdit(this, "BCCEdit", JoinRecipients(message, MAPI_BCC));
  SubjectEdit = NewEdit(this, "SubjectEdit", Text(message.lpszSubject));
  SubjectEdit->setReadOnly(true);
  form->addRow(QStringLiteral("To:"), ToEdit);
  form->addRow(QStringLiteral("CC:"), CCEdit);
  form->addRow(QStringLiteral("BCC:"), BCCEdit);
  form->addRow(QStringLiteral("Subject:"), SubjectEdit);
  layout->addLayout(form);
  BodyText = new QPlainTextEdit(Q(Text(message.lpszNoteText)), this);
  BodyText->setObjectName(QStringLiteral("BodyText"));
  BodyText->setReadOnly(true);
  layout->addWidget(BodyText, 1);
  Attachments = new QListWidget(this);
  Attachments->setObjectName(QStringLiteral("Attachments"));
  for (MAPI_ULONG i = 0; message.lpFiles && i < message.nFileCount; ++i) {
    const MapiFileDesc& f = message.lpFiles[i];
    // A missing or empty file name falls back to the full path, so an attachment with just
    // "/tmp/minutes.pdf" as its path is listed as that.
    Attachments->addItem(Q(f.lpszFileName && *f.lpszFileName ? f.lpszFileName : Text(f.lpszPathName)));
  }
  Attachments->setVisible(Attachments->count() > 0);
  Attachments->setMaximumHeight(80);
  layout->addWidget(Attachments);
  std::tie(SendButton, CancelButton) = AddButtons(*this, *layout, "Send");
  // AddButtons has named this button "OKButton"; the new name matches the member.
  SendButton->setObjectName(QStringLiteral("SendButton"));
  resize(480, 360);
}

TViewerMapiDialogs::~TViewerMapiDialogs() {
  // The registered table holds this object's address, so it must be withdrawn before the object is
  // gone. An object whose Install failed or was never called leaves the current registration
  // alone.
  if (installed_) SetMapiDialogHooks(nullptr);
}

// The context is the object's own address, so the object must stay where it is while the table is
// in use.
TesserMapiDialogHooks TViewerMapiDialogs::Hooks() {
  TesserMapiDialogHooks hooks{};
  hooks.context = this;
  hooks.Logon = &Logon;
  hooks.ResolveName = &ResolveName;
  hooks.SendMail = &SendMail;
  hooks.Address = &Address;
  return hooks;
}

bool TViewerMapiDialogs::Install() {
  const TesserMapiDialogHooks hooks = Hooks();
  installed_ = SetMapiDialogHooks(&hooks);
  return installed_;
}

// Turns the texts of the three fields into one list, To before CC before BCC, each entry carrying
// the class of its field.
std::vector<TMapiChosenRecipient> TViewerMapiDialogs::RecipientsOf(const std::string& to, const std::string& cc,
                                                                   const std::string& bcc) {
  std::vector<TMapiChosenRecipient> recipients;
  // MAPI_ULONG is spelled out so that the three pairs have one type, as a braced list in a range
  // loop requires. The texts are passed as pointers to spare copies.
  for (const auto& [recipClass, text] : {std::pair{MAPI_ULONG{MAPI_TO}, &to}, std::pair{MAPI_ULONG{MAPI_CC}, &cc},
                                         std::pair{MAPI_ULONG{MAPI_BCC}, &bcc}}) {
    std::vector<std::string> items;
    SplitAddressText(*text, items, TAddressForm::NameAddress);
    for (const std::string& item : items) {
      TMapiChosenRecipient r{recipClass, RecipientNamePart(item), RecipientAddressPart(item)};
      // One part is enough, so a recipient with a name and no address is kept; an item that yields
      // neither is dropped.
      if (!r.name.empty() || !r.address.empty()) recipients.push_back(std::move(r));
    }
  }
  return recipients;
}

MAPI_ULONG TViewerMapiDialogs::HandBack(std::vector<TMapiChosenRecipient> recipients, MAPI_ULONG* nNewRecips,
                                        const MapiRecipDesc** newRecips) {
  // This test comes before any change, so a call without output pointers leaves the recipients of
  // the previous dialog intact.
  if (!nNewRecips || !newRecips) return MAPI_USER_ABORT;
  // The strings must be in their final place before the descriptors are built, because those hold
  // pointers into them. Adding to or moving the entries of handed_ afterwards could leave the
  // pointers dangling.
  handed_ = std::move(recipients);
  descs_.clear();
  for (TMapiChosenRecipient& r : handed_) descs_.push_back({0, r.recipClass, r.name.data(), r.address.data(), 0, nullptr});
  *nNewRecips = static_cast<MAPI_ULONG>(descs_.size());
  *newRecips = descs_.empty() ? nullptr : descs_.data();
  // An empty list is a success too: the caller then gets a count of 0 and a null pointer.
  return SUCCESS_SUCCESS;
}

MAPI_ULONG TViewerMapiDialogs::Logon(void* context, const char* suggested, char* profile, MAPI_ULONG profileSize,
                                     char* password, MAPI_ULONG passwordSize) {
  auto& self = *static_cast<TViewerMapiDialogs*>(context);
  TMapiLogonDialog dialog(Text(suggested), self.parent_);
  // Cancelling leaves both of the caller's buffers as they were.
  if (dialog.exec() != QDialog::Accepted) return MAPI_USER_ABORT;
  CopyOut(dialog.ProfileEdit->text(), profile, profileSize);
  CopyOut(dialog.PasswordEdit->text(), password, passwordSize);
  dialog.PasswordEdit->clear();
  return SUCCESS_SUCCESS;
}

MAPI_ULONG TViewerMapiDialogs::ResolveName(void* context, const char* name, MAPI_ULONG nCandidates,
                                           const MapiRecipDesc* candidates, MAPI_ULONG* chosen) {
  auto& self = *static_cast<TViewerMapiDialogs*>(context);
  std::vector<std::pair<std::string, std::string>> shown;
  for (MAPI_ULONG i = 0; candidates && i < nCandidates; ++i)
    shown.emplace_back(Text(candidates[i].lpszName), Text(candidates[i].lpszAddress));
  TMapiResolveDialog dialog(Text(name), shown, self.parent_);
  if (dialog.exec() != QDialog::Accepted || !chosen) return MAPI_USER_ABORT;
  const int row = dialog.Candidates->currentRow();
  // With a null candidates array the list is empty and the row is -1, so the call ends here even
  // if nCandidates is 3.
  if (row < 0 || static_cast<MAPI_ULONG>(row) >= nCandidates) return MAPI_USER_ABORT;
  *chosen = static_cast<MAPI_ULONG>(row);
  return SUCCESS_SUCCESS;
}

MAPI_ULONG TViewerMapiDialogs::SendMail(void* context, const MapiMessage* message, MAPI_ULONG* nNewRecips,
                                        const MapiRecipDesc** newRecips) {
  auto& self = *static_cast<TViewerMapiDialogs*>(context);
  // The dialog takes the message by reference, so null has to be turned away first.
  if (!message) return MAPI_USER_ABORT;
  TMapiSendDialog dialog(*message, self.parent_);
  if (dialog.exec() != QDialog::Accepted) return MAPI_USER_ABORT;
  return self.HandBack(RecipientsOf(dialog.ToEdit->text().toStdString(), dialog.CCEdit->text().toStdString(),
                                    dialog.BCCEdit->text().toStdString()),
                       nNewRecips, newRecips);
}

// The caption, the number of edit fields and the labels are ignored: the address window is used
// with its To, CC and BCC lists whatever the caller asked for.
MAPI_ULONG TViewerMapiDialogs::Address(void* context, const char*, MAPI_ULONG, const char*,
                                       MAPI_ULONG nEntries, const MapiRecipDesc* entries, MAPI_ULONG nRecips,
                                       const MapiRecipDesc* recips, MAPI_ULONG* nNewRecips,
                                       const MapiRecipDesc** newRecips) {
  auto& self = *static_cast<TViewerMapiDialogs*>(context);
  std::vector<std::string> book;
  for (MAPI_ULONG i = 0; entries && i < nEntries; ++i)
    book.push_back(RecipientDisplayText(Text(entries[i].lpszName), Text(entries[i].lpszAddress)));
  // One list for each class, indexed by its distance from MAPI_TO: MAPI_TO is 1 and MAPI_CC is 2,
  // so a CC recipient goes to start[1]. Classes outside To to BCC, such as the originator's 0, are
  // skipped and never index the array.
  std::vector<std::string> start[3];
  for (MAPI_ULONG i = 0; recips && i < nRecips; ++i)
    if (recips[i].ulRecipClass >= MAPI_TO && recips[i].ulRecipClass <= MAPI_BCC)
      start[recips[i].ulRecipClass - MAPI_TO].push_back(
          RecipientDisplayText(Text(recips[i].lpszName), Text(recips[i].lpszAddress)));
  TSelectAddressesForm form(self.messages_, std::move(book), self.parent_);
  form.Controller().SetRecipients(start[0], start[1], start[2]);
  if (form.Execute() != TSelectAddresses::TModalResult::Ok) return MAPI_USER_ABORT;
  // Ends each item of a list with ";", so two items become "a;b;". In this form the lists can go
  // through RecipientsOf, the same route as the typed fields of the send dialog.
  const auto joined = [&](TAddressListId id) {
    std::string text;
    for (const std::string& item : form.Controller().List(id).items) text += item + ";";
    return text;
  };
  std::vector<TMapiChosenRecipient> chosen =
      RecipientsOf(joined(TAddressListId::To), joined(TAddressListId::CC), joined(TAddressListId::BCC));
  return self.HandBack(std::move(chosen), nNewRecips, newRecips);
}

}  // namespace tesser
