/*
 * Shows the outcome of a signature check in a fixed-size modal dialog. LoadSignatureFile hands the
 * path to a TSignatureCheck, keeps the resulting signatures and label, and lets Show fill the
 * icon, grid and history from them. ShowProperties later maps the current grid row back to the
 * kept list by index, so grid and list must stay in the same order. A caller loads first and runs
 * the dialog only if that succeeded; a replacement for SpecifyFile has to be set before loading.
 */
#include "desktop/ui/VerifyForm.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>

#include "desktop/SignatureFormat.h"
#include "desktop/ui/DesktopBanner.h"
#include "desktop/ui/SignaturePropertiesForm.h"

namespace tesser {
namespace {

constexpr int kLeft = 8;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;
constexpr int kIconSize = 32;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TVerifyForm::TVerifyForm(TDesktopFileSet& files, const std::string& caption, QWidget* parent)
    : QDialog(parent), files_(files) {
  setObjectName(QStringLiteral("VerifyForm"));
  setWindowTitle(Q(caption));
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);

  int y = kBannerHeight + 8;
  file_icon_ = new QLabel(this);
  file_icon_->setObjectName(QStringLiteral("FileIcon"));
  file_icon_->setGeometry(kLeft, y, kIconSize, kIconSize);
  file_label_ = new QLabel(this);
  file_label_->setObjectName(QStringLiteral("FileLabel"));
  // Starts at 8 + 32 + 8 = 48 and is 560 - 24 - 32 = 504 wide, so it ends at 552, one margin short
  // of the dialog's edge.
  file_label_->setGeometry(kLeft + kIconSize + 8, y, kWidth - 3 * kLeft - kIconSize, kIconSize);
  QFont bold = file_label_->font();
  bold.setBold(true);
  file_label_->setFont(bold);
  y += kIconSize + 8;

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("Pages"));
  // The height makes the pages end at 400 - 26 - 20 = 354 whatever the banner's height; the
  // buttons start at 364.
  pages_->setGeometry(kLeft, y, kWidth - 2 * kLeft, kHeight - y - kButtonHeight - 20);
  // Created without a parent, like the history box: addTab below hands both to the tab widget,
  // which then owns them.
  grid_ = new QTreeWidget;
  grid_->setObjectName(QStringLiteral("SignatureGrid"));
  grid_->setRootIsDecorated(false);
  grid_->setColumnCount(4);
  grid_->setHeaderLabels(
      {QStringLiteral("Signed by"), QStringLiteral("Date"), QStringLiteral("Key reference"), QString()});
  grid_->setColumnWidth(ColSigner, 125);
  grid_->setColumnWidth(ColDate, 145);
  grid_->setColumnWidth(ColReference, 185);
  // The three set widths take 455 pixels; the status column, whose header is blank, gets the rest.
  grid_->header()->setStretchLastSection(true);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns fit the page
  history_ = new QPlainTextEdit;
  history_->setObjectName(QStringLiteral("History"));
  history_->setReadOnly(true);
  pages_->addTab(grid_, QStringLiteral("Signatures"));
  pages_->addTab(history_, QStringLiteral("History"));
  pages_->setCurrentIndex(0);

  const int top = kHeight - kButtonHeight - 10;
  properties_ = new QPushButton(QStringLiteral("&Properties"), this);
  properties_->setObjectName(QStringLiteral("PropertiesButton"));
  close_ = new QPushButton(QStringLiteral("&Close"), this);
  close_->setObjectName(QStringLiteral("CloseButton"));
  close_->setGeometry(kWidth - kLeft - kButtonWidth, top, kButtonWidth, kButtonHeight);
  properties_->setGeometry(kWidth - kLeft - 2 * kButtonWidth - 6, top, kButtonWidth, kButtonHeight);
  // With auto-default off, Enter goes to the default Close button even while Properties has the
  // focus.
  properties_->setAutoDefault(false);
  close_->setAutoDefault(false);
  close_->setDefault(true);
  connect(properties_, &QPushButton::clicked, this, [this] { ShowProperties(); });
  // accept ends in done(), so this button also leads to OnClosed.
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(grid_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { ShowProperties(); });
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int page) { properties_->setEnabled(page == 0); });

  // Opens in the signature's own folder; cancelling gives an empty string.
  SpecifyFile = [this](const std::string& signature_file) {
    const QString folder = QFileInfo(Q(signature_file)).absolutePath();
    return QFileDialog::getOpenFileName(this, QStringLiteral("Specify file"), folder,
                                        QStringLiteral("All files (*)"))
        .toStdString();
  };
}

bool TVerifyForm::LoadSignatureFile(const std::string& path) {
  TSignatureCheck check(files_);
  check.SpecifyFile = SpecifyFile;
  const bool ok = check.Load(path);
  // A failed load empties both members and still calls Show, so nothing of an earlier file stays
  // on display.
  signatures_ = ok ? check.Signatures() : std::vector<TSignatureInfo>();
  label_ = ok ? check.FileLabel() : std::string();
  Show(path);
  return ok;
}

void TVerifyForm::Show(const std::string& signature_file) {
  file_label_->setText(Q(label_));
  // Used for the icon alone: "/a/x.twx" with the label "b.txt" looks for "/a/b.txt", and a generic
  // file icon stands in when that does not exist.
  const QString signed_file = Q((std::filesystem::path(signature_file).parent_path() / label_).string());
  QFileIconProvider icons;
  const QIcon icon = QFileInfo::exists(signed_file) ? icons.icon(QFileInfo(signed_file))
                                                    : icons.icon(QFileIconProvider::File);
  file_icon_->setPixmap(icon.pixmap(kIconSize, kIconSize));

  grid_->clear();
  QString history;
  for (const TSignatureInfo& info : signatures_) {
    // Constructing the item with the grid appends it and gives the grid ownership; clear() above
    // frees the rows of the previous load.
    auto* row = new QTreeWidgetItem(grid_);
    row->setText(ColSigner, Q(info.Signer));
    row->setText(ColDate, Q(SignatureDateText(info.Time)));
    row->setText(ColReference, Q(info.Reference));
    row->setText(ColStatus, QString::number(info.Status));
    // Both conditions count: a signature with status ssValid but a ChainBreak of 0 or more still
    // gets the critical icon.
    const bool good = info.Status == ssValid && info.ChainBreak < 0;
    row->setIcon(ColStatus,
                 style()->standardIcon(good ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical));
    for (const std::string& line : SignatureHistoryLines(info)) history += Q(line) + QLatin1Char('\n');
  }
  history_->setPlainText(history);
  // Selecting the first row lets Properties work without a click.
  if (grid_->topLevelItemCount() > 0) grid_->setCurrentItem(grid_->topLevelItem(0));
  properties_->setEnabled(pages_->currentIndex() == 0 && !signatures_.empty());
}

void TVerifyForm::ShowProperties() {
  // Without a current item the index is -1. The checks also cover double clicks and direct calls,
  // which do not depend on the button being enabled.
  const int row = grid_->indexOfTopLevelItem(grid_->currentItem());
  if (pages_->currentIndex() != 0 || row < 0 || row >= static_cast<int>(signatures_.size())) return;
  TSignaturePropertiesForm properties(this);
  properties.setWindowTitle(Q(SignaturePropertiesCaption(label_)));
  properties.ShowSignature(signatures_[static_cast<std::size_t>(row)]);
  properties.exec();
}

void TVerifyForm::done(int result) {
  // The base call comes first, so the dialog is hidden and its result set when OnClosed runs.
  QDialog::done(result);
  if (OnClosed) OnClosed();
}

}  // namespace tesser
