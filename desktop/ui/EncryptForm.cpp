/*
 * Collects a target folder, an archive name, the files and a key or password, then writes one
 * archive and cleans up behind it. The constructor builds the widgets, the first show fills in the
 * name and, in Encrypt mode, loads the key tree, and from then on key choices and typed text
 * decide whether the encrypt button is on. Encrypt and Zip follow the same path: settle the
 * target, gather the jobs, write, report, shred and sweep, and close through done(). Without a
 * target both stop early and leave the dialog open.
 */
#include "desktop/ui/EncryptForm.h"

#include <sys/stat.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "desktop/EncryptJobs.h"
#include "desktop/RecentFolders.h"
#include "desktop/ShredSelection.h"
#include "desktop/SignatureJobs.h"
#include "desktop/ui/DesktopBanner.h"
#include "desktop/ui/KeyTreeView.h"
#include "desktop/ui/SignForm.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

constexpr int kLeft = 8;
constexpr int kColumn = TEncryptForm::kZipWidth - 2 * kLeft;  // the files column, alone in Zip mode
constexpr int kPanelLeft = TEncryptForm::kZipWidth;
// 636 - 365 - 8 leaves 263 pixels: the panel starts where the Zip dialog ends, so the files column
// looks the same in both modes.
constexpr int kPanelWidth = TEncryptForm::kEncryptWidth - kPanelLeft - kLeft;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TEncryptForm::TEncryptForm(const TDialogContext& context, TEncryptMode mode, TSelectionSource source,
                           std::string default_name, QWidget* parent)
    : QDialog(parent),
      context_(context),
      mode_(mode),
      source_(std::move(source)),
      default_name_(std::move(default_name)) {
  setObjectName(QStringLiteral("EncryptForm"));
  const bool zip = mode_ == TEncryptMode::Zip;
  const int width = zip ? kZipWidth : kEncryptWidth;
  setWindowTitle(Q(zip ? context_.Forms.Zip : context_.Forms.Encrypt));
  setFixedSize(width, kHeight);
  MakeDesktopBanner(this, width)->move(0, 0);
  BuildFiles();
  BuildKeyPanel();

  const int top = kHeight - kButtonHeight - 10;
  encrypt_ = new QPushButton(QStringLiteral("&Encrypt"), this);
  encrypt_->setObjectName(QStringLiteral("EncryptButton"));
  zip_ = new QPushButton(QStringLiteral("&Zip"), this);
  zip_->setObjectName(QStringLiteral("ZipButton"));
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setGeometry(width - kLeft - kButtonWidth, top, kButtonWidth, kButtonHeight);
  encrypt_->setGeometry(width - kLeft - 2 * kButtonWidth - 6, top, kButtonWidth, kButtonHeight);
  zip_->setGeometry(encrypt_->geometry());
  encrypt_->setVisible(!zip);
  zip_->setVisible(zip);
  key_panel_->setVisible(!zip);
  // Otherwise Qt would make a focused button the default one, and Enter would no longer follow the
  // setDefault calls of this form.
  for (QPushButton* button : {encrypt_, zip_, cancel_}) button->setAutoDefault(false);
  connect(encrypt_, &QPushButton::clicked, this, [this] { Encrypt(); });
  connect(zip_, &QPushButton::clicked, this, [this] { Zip(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  if (source_.CommandLine) {
    all_files_->setEnabled(false);
    extract_first_->setEnabled(false);
  }
  // A standard archive always takes the archives' entries, never the archives themselves.
  if (zip) {
    extract_first_->setChecked(true);
    extract_first_->setEnabled(false);
  }
  encrypt_->setEnabled(false);
  cancel_->setDefault(true);
  ByKeyOrPassword();
}

TEncryptForm::~TEncryptForm() = default;

void TEncryptForm::BuildFiles() {
  int y = kBannerHeight + 8;
  target_ =
      std::make_unique<TTargetFolder>(this, kLeft, y, kColumn, 150, context_.Dirs.LocalListsFile,
                                      kEncryptFoldersSection, context_.Dirs.DesktopDir, "Target folder :");
  y += target_->Height() + 6;

  auto* name_label = new QLabel(QStringLiteral("Archive name :"), this);
  name_label->setGeometry(kLeft, y, kColumn, 18);
  name_edit_ = new QLineEdit(this);
  name_edit_->setObjectName(QStringLiteral("FileNameEdit"));
  name_edit_->setGeometry(kLeft, y + 18, kColumn, 24);
  y += 50;

  MakeFilesChoice(this, kLeft, y, all_files_, selected_files_);
  y += 26;

  shred_source_ = new QCheckBox(QStringLiteral("Shred source files"), this);
  shred_source_->setObjectName(QStringLiteral("ShredSource"));
  shred_source_->setGeometry(kLeft, y, 200, 22);
  extract_first_ = new QCheckBox(QStringLiteral("Extract files first"), this);
  extract_first_->setObjectName(QStringLiteral("ExtractFirst"));
  extract_first_->setGeometry(kLeft, y + 24, 200, 22);
  // Signing while encrypting: present in the form, not offered yet.
  sign_ = new QCheckBox(QStringLiteral("Sign files using key :"), this);
  sign_->setObjectName(QStringLiteral("SignFiles"));
  sign_->setGeometry(kLeft + 190, y, 160, 22);
  sign_->setVisible(false);
  sign_key_ = new QPushButton(QStringLiteral("..."), this);
  sign_key_->setObjectName(QStringLiteral("SignKeyButton"));
  sign_key_->setGeometry(kLeft + 190, y + 24, sign_key_->sizeHint().width(), 24);
  sign_key_->setEnabled(false);
  sign_key_->setVisible(false);
  connect(sign_, &QCheckBox::toggled, this, [this](bool on) {
    sign_key_->setEnabled(on);
    if (on && signing_key_.empty()) ChooseSigningKey();
  });
  connect(sign_key_, &QPushButton::clicked, this, [this] { ChooseSigningKey(); });
}

void TEncryptForm::ChooseSigningKey() {
  if (context_.FileSet) {
    TSignForm choice(*context_.FileSet, context_.Forms.Sign, TSignMode::KeyChoice, {}, this);
    // A cancelled or empty choice leaves the earlier key standing.
    if (choice.exec() == QDialog::Accepted && !choice.ChosenKey().empty()) signing_key_ = choice.ChosenKey();
  }
  sign_key_->setToolTip(Q(signing_key_));
  // Without a key there is nothing to sign with.
  if (signing_key_.empty()) sign_->setChecked(false);
}

void TEncryptForm::BuildKeyPanel() {
  key_panel_ = new QFrame(this);
  key_panel_->setObjectName(QStringLiteral("KeyPanel"));
  key_panel_->setGeometry(kPanelLeft, kBannerHeight + 8, kPanelWidth, kHeight - kBannerHeight - 52);
  auto* choice = new QButtonGroup(this);
  by_key_ = new QRadioButton(QStringLiteral("Encrypt using key :"), key_panel_);
  by_key_->setObjectName(QStringLiteral("ByKey"));
  by_key_->setGeometry(0, 0, kPanelWidth, 22);
  key_caption_ = new QLabel(key_panel_);
  key_caption_->setObjectName(QStringLiteral("KeyPanelCaption"));
  key_caption_->setFrameShape(QFrame::Panel);
  key_caption_->setFrameShadow(QFrame::Sunken);
  key_caption_->setAlignment(Qt::AlignCenter);
  key_caption_->setGeometry(0, 24, kPanelWidth, 20);
  key_view_ = new TKeyTreeView(key_panel_);
  key_view_->setGeometry(0, 46, kPanelWidth, 176);
  key_view_->OnNodeChosen = [this](const TKeyTreeNode* node) { ChooseNode(node); };
  switch_keys_ = new QPushButton(key_panel_);
  switch_keys_->setObjectName(QStringLiteral("KeyViewButton"));
  switch_keys_->setAutoDefault(false);
  switch_keys_->setGeometry(0, 226, 150, kButtonHeight);
  connect(switch_keys_, &QPushButton::clicked, this, [this] { SwitchKeyView(); });
  chosen_label_ = new QLabel(key_panel_);
  chosen_label_->setObjectName(QStringLiteral("ChosenKey"));
  chosen_label_->setFrameShape(QFrame::Panel);
  chosen_label_->setFrameShadow(QFrame::Sunken);
  chosen_label_->setGeometry(0, 258, kPanelWidth, 22);
  by_password_ = new QRadioButton(QStringLiteral("Encrypt using password :"), key_panel_);
  by_password_->setObjectName(QStringLiteral("ByPassword"));
  by_password_->setGeometry(0, 290, kPanelWidth, 22);
  password_ = new QLineEdit(key_panel_);
  password_->setObjectName(QStringLiteral("PasswordEdit"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setGeometry(0, 314, kPanelWidth, 24);
  choice->addButton(by_key_);
  choice->addButton(by_password_);
  // Checked before the connection below is made: the signal would otherwise run ByKeyOrPassword
  // while encrypt_ has not been created yet.
  by_key_->setChecked(true);
  connect(by_key_, &QRadioButton::toggled, this, [this] { ByKeyOrPassword(); });
  connect(password_, &QLineEdit::textChanged, this, [this] { PasswordTyped(); });
}

void TEncryptForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown again after being hidden; a second pass would overwrite a typed name and
  // flip the key view.
  if (shown_) return;
  shown_ = true;
  name_edit_->setText(Q(default_name_));
  // The dialog opens with the own keys.
  if (mode_ == TEncryptMode::Encrypt) SwitchKeyView();
}

void TEncryptForm::SwitchKeyView() {
  own_keys_ = !own_keys_;
  key_lines_.clear();
  if (context_.FileSet) key_lines_ = LoadKeyTree(*context_.FileSet, own_keys_, key_tree_);
  key_view_->ShowTree(key_tree_);
  // The button names the view the next click brings, the caption the one on screen: with own_keys_
  // true they read "Use Recipient Keys" and "My Keys".
  switch_keys_->setText(own_keys_ ? QStringLiteral("Use Recipient Keys") : QStringLiteral("Use My Keys"));
  key_caption_->setText(own_keys_ ? QStringLiteral("My Keys") : QStringLiteral("Recipient Keys"));
  // The chosen key belonged to the tree just replaced, so the choice is dropped and, in key mode,
  // the encrypt button goes off until a new one is made.
  ChooseNode(nullptr);
  key_view_->setFocus();
}

void TEncryptForm::ChooseNode(const TKeyTreeNode* node) {
  // Only a leaf stands for a key; a branch, or null, clears the choice.
  chosen_key_ = node && node->IsLeaf() ? node->Text : std::string();
  chosen_label_->setText(Q(chosen_key_));
  // In password mode the typed text rules the button, so a change in the tree leaves it alone.
  if (by_key_->isChecked()) encrypt_->setEnabled(!chosen_key_.empty());
}

void TEncryptForm::ByKeyOrPassword() {
  const bool by_password = by_password_->isChecked();
  password_->setEnabled(by_password);
  key_view_->setEnabled(!by_password);
  switch_keys_->setEnabled(!by_password);
  key_caption_->setEnabled(!by_password);
  chosen_label_->setEnabled(!by_password);
  if (by_password) {
    password_->setFocus();
    PasswordTyped();
  } else {
    encrypt_->setEnabled(!chosen_key_.empty());
    encrypt_->setDefault(!chosen_key_.empty());
  }
}

QPushButton& TEncryptForm::ActionButton() const { return mode_ == TEncryptMode::Zip ? *zip_ : *encrypt_; }

void TEncryptForm::PasswordTyped() {
  // The field can still hold text in key mode, and done() clears it; that change must not touch a
  // button the chosen key rules.
  if (!by_password_->isChecked()) return;
  const bool typed = !password_->text().isEmpty();
  ActionButton().setEnabled(typed);
  ActionButton().setDefault(typed);
  // Enter goes to Cancel while the field is empty and to the action button once something is
  // typed.
  cancel_->setDefault(!typed);
}

// Gives the full path to write, or "" when the person declines, which both callers take as a stop
// with nothing written. An emptied folder box falls back to the desktop folder.
std::string TEncryptForm::Target(const std::string& extension) {
  std::string folder = target_->Folder();
  if (folder.empty()) folder = context_.Dirs.DesktopDir;
  // One level is made; a deeper missing path fails where the archive is written, with its reason.
  ::mkdir(folder.c_str(), 0777);
  // Folder() gives "/data/out" without a final slash but the root as "/", so "/data/out" gets one
  // and "/" does not become "//".
  if (folder.back() != '/') folder += '/';
  const std::string name = EnsureExtension(name_edit_->text().trimmed().toStdString(), extension);
  const std::string target = folder + name;
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone also counts as something already
  // there. Any answer but OK declines.
  if (::lstat(target.c_str(), &st) == 0 &&
      context_.Messages->ShowError(target + " " + context_.Texts.AlreadyExists, TMessageButtons::OkCancel) !=
          kMessageOk)
    return {};
  return target;
}

// Command-line paths become a single job, or none when the job holds no files. Otherwise the
// viewer's callback gathers them, and without a callback the list is empty.
std::vector<TEncryptJob> TEncryptForm::Jobs(bool extract_first) const {
  if (source_.CommandLine) {
    TEncryptJob job = CommandLineJob(source_.Paths);
    if (job.Files.empty()) return {};
    return {std::move(job)};
  }
  if (!source_.CollectEncryptJobs) return {};
  return source_.CollectEncryptJobs(all_files_->isChecked(), extract_first);
}

void TEncryptForm::Report(const std::string& text) {
  context_.Messages->ShowError(WithReason(text, context_.FileSet->Engine()));
}

void TEncryptForm::AfterArchive(const std::vector<TEncryptJob>& jobs, bool written) {
  const int passes = context_.Settings ? context_.Settings->ShredTimes : 1;
  bool shredded = true;
  // Nothing is shredded that is not safely in the archive.
  if (written && shred_source_->isChecked()) {
    // The call stands left of &&, so one job's failure is remembered without keeping the later
    // jobs from being shredded.
    for (const TEncryptJob& job : jobs) shredded = ShredJobSources(job, passes) && shredded;
    if (!source_.CommandLine && source_.RemoveFromViewer) source_.RemoveFromViewer(all_files_->isChecked());
  }
  // The sweep stands outside the check above: extracted copies go whether or not the archive was
  // written.
  for (const TEncryptJob& job : jobs) SweepExtractedJob(job, context_.Dirs.WorkDir, passes);
  if (!shredded) context_.Messages->ShowError(kShredFailed);
}

bool TEncryptForm::Encrypt() {
  const bool by_password = by_password_->isChecked();
  std::string secret;
  if (by_password) {
    secret = password_->text().toStdString();
    if (secret.empty()) {
      context_.Messages->ShowError(context_.Texts.NoPassword);
      return false;
    }
    std::optional<std::string> again;
    // Without a way to ask, again stays empty and counts as a cancelled confirmation: nothing is
    // encrypted with a password typed once.
    if (context_.AskPassword)
      again = context_.AskPassword(context_.Forms.ConfirmPassword, context_.Texts.ConfirmPassword);
    if (!again) {
      WipeString(secret);
      return false;
    }
    const bool same = *again == secret;
    WipeString(*again);
    if (!same) {
      WipeString(secret);
      context_.Messages->ShowError(context_.Texts.IncorrectPassword);
      return false;
    }
  } else {
    if (chosen_key_.empty()) return false;
    // Here the secret is the key's display line; by_password tells EncryptFiles which of the two
    // it gets.
    secret = chosen_key_;
  }
  // Asked after the password is confirmed, because Target() may create the folder and ask about
  // overwriting.
  const std::string target = Target(TExtStrings{}.Encrypted);
  if (target.empty()) {
    WipeString(secret);
    return false;
  }
  TDesktopFileSet& file_set = *context_.FileSet;
  file_set.OutputFile = target;
  file_set.WorkFolder = context_.Dirs.WorkDir;
  const std::vector<TEncryptJob> jobs = Jobs(extract_first_->isChecked());
  // Signing errors are not reported, as in the sign dialog: a file left unsigned goes in all the same.
  TSignedJobs signed_jobs;
  const bool signing = sign_->isChecked() && !signing_key_.empty();
  if (signing) SignEncryptJobs(file_set, jobs, signing_key_, context_.Dirs.WorkDir, signed_jobs);
  const bool written = file_set.EncryptFiles(signing ? signed_jobs.Jobs : jobs, secret, by_password);
  // Done before the messages and the shredding, so this copy lives no longer than the call that
  // needs it.
  WipeString(secret);
  if (!written) Report(context_.Texts.EncryptError);
  if (written && context_.Written) context_.Written(kEncryptedWritten + target);
  // Takes the original jobs even when signed ones were written, since it is the original sources
  // that are to be shredded; signed_jobs has its own cleanup below.
  AfterArchive(jobs, written);
  if (signing) ShredSignatureCopies(signed_jobs, context_.Settings ? context_.Settings->ShredTimes : 1);
  // A failed write closes the dialog too, as Rejected.
  done(written ? Accepted : Rejected);
  return written;
}

bool TEncryptForm::Zip() {
  const std::string target = Target(TExtStrings{}.Zip);
  if (target.empty()) return false;
  TDesktopFileSet& file_set = *context_.FileSet;
  file_set.WorkFolder = context_.Dirs.WorkDir;
  const std::vector<TEncryptJob> jobs = Jobs(true);
  const bool written = ZipJobs(file_set, target, jobs);
  if (!written) Report(context_.Texts.EncryptError);
  if (written && context_.Written) context_.Written(kZipWritten + target);
  AfterArchive(jobs, written);
  done(written ? Accepted : Rejected);
  return written;
}

// Reached by both actions and by Cancel, since QDialog's reject() ends here as well, so the folder
// is remembered even when nothing was written. Clearing the field takes the password out of the
// form, which can outlive its closing.
void TEncryptForm::done(int result) {
  target_->Remember();
  password_->clear();
  QDialog::done(result);
}

}  // namespace tesser
