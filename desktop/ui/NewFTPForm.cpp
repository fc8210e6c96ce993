/*
 * Lays out the account form, keeps its buttons in step with what is typed, and hands the finished
 * fields to the account operations. Edits lead to Check(), which takes a snapshot through Fields()
 * and offers OK if that is complete; Accept() takes a new snapshot and passes it to
 * AcceptNewFTPAccount(). The chosen key lives in key_line_, which the key tree updates and the
 * read-only box merely displays. The result of the account step decides whether the dialog stays
 * open, is accepted or is rejected.
 */
#include "desktop/ui/NewFTPForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "desktop/ui/DesktopBanner.h"
#include "desktop/ui/FTPKeyTree.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

constexpr int kLeft = 8;
constexpr int kLabelWidth = 130;
constexpr int kRow = 26;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;

}  // namespace

TNewFTPForm::TNewFTPForm(TFTPAccounts& accounts, TDesktopFileSet& files, IDesktopMessages& messages,
                         const std::string& caption, QWidget* parent)
    : QDialog(parent), accounts_(accounts), files_(files), messages_(messages) {
  setObjectName(QStringLiteral("NewFTPForm"));
  setWindowTitle(QString::fromStdString(caption));
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);

  // y is the running top edge of the next control. The row lambda captures it by reference and
  // moves it down, so the order of the calls below is the order on screen.
  int y = kBannerHeight + 8;
  const int box_left = kLeft + kLabelWidth;
  const int box_width = kWidth - box_left - kLeft;
  const auto row = [&](const char* label, int max_length, const char* name) {
    (new QLabel(QString::fromUtf8(label), this))->setGeometry(kLeft, y + 3, kLabelWidth, 18);
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromUtf8(name));
    box->setMaxLength(max_length);
    box->setGeometry(box_left, y, box_width, 22);
    y += kRow;
    return box;
  };
  name_ = row("Account name :", kFTPLongBox, "NameBox");
  server_ = row("FTP server :", kFTPLongBox, "ServerBox");
  root_ = row("Root folder :", kFTPLongBox, "RootBox");
  login_ = row("Login :", kFTPShortBox, "LoginBox");
  password_ = row("Password :", kFTPShortBox, "PasswordBox");
  password_->setEchoMode(QLineEdit::Password);

  secure_files_ = new QCheckBox(QStringLiteral("Secure files at this site"), this);
  secure_files_->setGeometry(box_left, y, box_width, 22);
  y += kRow;

  (new QLabel(QStringLiteral("Default encryption key :"), this))->setGeometry(kLeft, y + 3, box_width, 18);
  y += 22;
  default_key_ = new QLineEdit(this);
  default_key_->setObjectName(QStringLiteral("DefaultKeyBox"));
  default_key_->setReadOnly(true);
  default_key_->setGeometry(kLeft, y, kWidth - 2 * kLeft, 22);
  y += kRow;
  key_tree_ = new TKeyTreeView(this);
  key_tree_->setGeometry(kLeft, y, kWidth - 2 * kLeft, 150);
  y += 158;

  (new QLabel(QStringLiteral("Connect via :"), this))->setGeometry(kLeft, y, kLabelWidth, 18);
  y += 22;
  auto* choice = new QButtonGroup(this);
  network_ = new QRadioButton(QStringLiteral("Local Area Network server"), this);
  network_->setObjectName(QStringLiteral("NetworkRadio"));
  network_->setGeometry(kLeft + 8, y, 200, 22);
  proxy_ = new QLineEdit(this);
  proxy_->setObjectName(QStringLiteral("ProxyBox"));
  proxy_->setToolTip(QStringLiteral("LAN FTP proxy server IP address"));
  proxy_->setMaxLength(kFTPShortBox);
  // The proxy box runs from 218 to 420 - 8 - 50 = 362, exactly where the port box begins; the 58
  // is the port's width plus the right margin.
  proxy_->setGeometry(kLeft + 210, y, kWidth - kLeft - 210 - 58, 22);
  port_ = new QLineEdit(QStringLiteral("21"), this);
  port_->setObjectName(QStringLiteral("PortBox"));
  port_->setMaxLength(kFTPPortBox);
  port_->setGeometry(kWidth - kLeft - 50, y, 50, 22);
  y += kRow;
  dial_up_ = new QRadioButton(QStringLiteral("Dial up networking profile"), this);
  dial_up_->setObjectName(QStringLiteral("DialUpRadio"));
  dial_up_->setGeometry(kLeft + 8, y, 200, 22);
  profile_ = new QComboBox(this);  // no dial-up networking here: no profiles
  profile_->setObjectName(QStringLiteral("ProfileList"));
  profile_->setGeometry(kLeft + 210, y, kWidth - 2 * kLeft - 210, 22);
  choice->addButton(network_);
  choice->addButton(dial_up_);
  network_->setChecked(true);
  // Set by hand because network_ was checked before its toggled signal was connected, so
  // ChoiceChanged() has not run yet.
  profile_->setEnabled(false);

  const int top = kHeight - kButtonHeight - 10;
  ok_ = new QPushButton(QStringLiteral("&OK"), this);
  ok_->setObjectName(QStringLiteral("OkButton"));
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setGeometry(kWidth - kLeft - kButtonWidth, top, kButtonWidth, kButtonHeight);
  ok_->setGeometry(kWidth - kLeft - 2 * kButtonWidth - 6, top, kButtonWidth, kButtonHeight);
  // Qt makes buttons in a dialog auto-default, which lets a focused button take over Enter.
  // Turning that off leaves the choice to Check(); until the form is complete, Enter means Cancel.
  ok_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  cancel_->setDefault(true);
  ok_->setEnabled(false);

  // The tree is filled from keys_, which is a member so that the nodes last as long as the view
  // that reports them. The returned line is the key used if the user never picks a node.
  key_line_ = ShowFTPKeyTree(files_, keys_, *key_tree_);
  default_key_->setText(QString::fromStdString(key_line_));
  key_tree_->OnNodeChosen = [this](const TKeyTreeNode* node) {
    const std::string line = FTPKeyOfNode(node);
    // A node that yields no key line leaves the earlier choice standing, so clicking such a node
    // does not clear the key.
    if (line.empty()) return;
    key_line_ = line;
    default_key_->setText(QString::fromStdString(line));
  };

  // Connected last, so filling in the controls above, such as the port's "21", does not run
  // Check() on a half-built form.
  for (QLineEdit* box : {name_, server_, login_, password_, proxy_, port_})
    connect(box, &QLineEdit::textChanged, this, [this] { Check(); });
  connect(profile_, &QComboBox::currentTextChanged, this, [this] { Check(); });
  // One connection is enough for both radio buttons: they share an exclusive group, so network_
  // toggles whenever the choice changes either way.
  connect(network_, &QRadioButton::toggled, this, [this] { ChoiceChanged(); });
  connect(ok_, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Server, root folder, proxy and port lose their outer spaces, so " 21 " becomes "21". Name, login
// and password are taken exactly as typed, since a space may belong to them. The result holds a
// plain copy of the password, which the caller has to wipe.
TNewFTPFields TNewFTPForm::Fields() const {
  TNewFTPFields fields;
  fields.Name = name_->text().toStdString();
  fields.Server = server_->text().trimmed().toStdString();
  fields.RootFolder = root_->text().trimmed().toStdString();
  fields.Login = login_->text().toStdString();
  fields.Password = password_->text().toStdString();
  fields.ViaNetwork = network_->isChecked();
  fields.Proxy = proxy_->text().trimmed().toStdString();
  fields.Port = port_->text().trimmed().toStdString();
  fields.Profile = profile_->currentText().toStdString();
  fields.KeyLine = key_line_;
  return fields;
}

void TNewFTPForm::Check() {
  TNewFTPFields fields = Fields();
  const bool complete = NewFTPFieldsComplete(fields);
  // Check() runs on each edit of the connected boxes, so its password copy is wiped as soon as the
  // test is done.
  WipeString(fields.Password);
  ok_->setEnabled(complete);
  // The default moves together with the enabled state: exactly one of the two buttons answers
  // Enter.
  ok_->setDefault(complete);
  cancel_->setDefault(!complete);
}

// Disabled boxes keep their text, so switching to dial-up and back brings the proxy and port back
// as they were. Check() comes last because the choice itself is one of the fields it tests.
void TNewFTPForm::ChoiceChanged() {
  proxy_->setEnabled(network_->isChecked());
  port_->setEnabled(network_->isChecked());
  profile_->setEnabled(dial_up_->isChecked());
  Check();
}

void TNewFTPForm::Accept() {
  TNewFTPFields fields = Fields();
  // Accept() is public and can be called without the button, so it cannot rely on OK having been
  // enabled.
  if (!NewFTPFieldsComplete(fields)) return;
  const TNewFTPResult result = AcceptNewFTPAccount(accounts_, messages_, fields);
  WipeString(fields.Password);
  // Stay leaves the dialog open with its contents, password included, for the user to correct. The
  // other results close it.
  if (result == TNewFTPResult::Stay) return;
  // Clearing a filled box fires textChanged, so Check() runs once more before the dialog closes.
  password_->clear();
  if (result == TNewFTPResult::Added)
    accept();
  else
    reject();
}

}  // namespace tesser
