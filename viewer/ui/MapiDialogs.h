#pragma once
// The dialogs of our Simple MAPI provider in the mail viewer: logon (profile and password), resolve (pick
// one of several entries), send (the recipients editable, the rest shown) and the address book (the
// address window over the provider's entries). Install registers them for the calling thread, which
// must be the thread of the viewer's windows; they are removed when the object goes.
#include <QDialog>
#include <string>
#include <vector>

#include "platform/MapiDialogHooks.h"
#include "viewer/ViewerMessages.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tesser {

class TMapiLogonDialog : public QDialog {
 public:
  TMapiLogonDialog(const std::string& suggested, QWidget* parent = nullptr);
  QLineEdit* ProfileEdit;
  QLineEdit* PasswordEdit;
  QPushButton* OKButton;
  QPushButton* CancelButton;
};

class TMapiResolveDialog : public QDialog {
 public:
  // candidates: name and address of each entry.
  TMapiResolveDialog(const std::string& name, const std::vector<std::pair<std::string, std::string>>& candidates,
                     QWidget* parent = nullptr);
  QListWidget* Candidates;
  QPushButton* OKButton;
  QPushButton* CancelButton;
};

class TMapiSendDialog : public QDialog {
 public:
  explicit TMapiSendDialog(const MapiMessage& message, QWidget* parent = nullptr);
  QLineEdit* ToEdit;
  QLineEdit* CCEdit;
  QLineEdit* BCCEdit;
  QLineEdit* SubjectEdit;
  QPlainTextEdit* BodyText;
  QListWidget* Attachments;
  QPushButton* SendButton;
  QPushButton* CancelButton;
};

// Recipients as the hooks hand them back: kept alive until the next dialog.
struct TMapiChosenRecipient {
  MAPI_ULONG recipClass;
  std::string name;
  std::string address;
};

class TViewerMapiDialogs {
 public:
  TViewerMapiDialogs(IViewerMessages& messages, QWidget* parent = nullptr)
      : messages_(messages), parent_(parent) {}
  ~TViewerMapiDialogs();
  TViewerMapiDialogs(const TViewerMapiDialogs&) = delete;
  TViewerMapiDialogs& operator=(const TViewerMapiDialogs&) = delete;

  TesserMapiDialogHooks Hooks();
  // Registers the hooks with the loaded provider (SetMapiDialogHooks); false when it offers none.
  bool Install();

  // The recipients of the fields' texts, as the send and address dialogs hand them back.
  static std::vector<TMapiChosenRecipient> RecipientsOf(const std::string& to, const std::string& cc,
                                                        const std::string& bcc);

 private:
  static MAPI_ULONG Logon(void* context, const char* suggested, char* profile, MAPI_ULONG profileSize,
                          char* password, MAPI_ULONG passwordSize);
  static MAPI_ULONG ResolveName(void* context, const char* name, MAPI_ULONG nCandidates,
                                const MapiRecipDesc* candidates, MAPI_ULONG* chosen);
  static MAPI_ULONG SendMail(void* context, const MapiMessage* message, MAPI_ULONG* nNewRecips,
                             const MapiRecipDesc** newRecips);
  static MAPI_ULONG Address(void* context, const char* caption, MAPI_ULONG nEditFields, const char* labels,
                            MAPI_ULONG nEntries, const MapiRecipDesc* entries, MAPI_ULONG nRecips,
                            const MapiRecipDesc* recips, MAPI_ULONG* nNewRecips, const MapiRecipDesc** newRecips);
  MAPI_ULONG HandBack(std::vector<TMapiChosenRecipient> recipients, MAPI_ULONG* nNewRecips,
                      const MapiRecipDesc** newRecips);

  IViewerMessages& messages_;
  QWidget* parent_;
  bool installed_ = false;
  std::vector<TMapiChosenRecipient> handed_;
  std::vector<MapiRecipDesc> descs_;
};

}  // namespace tesser
