/*
 * Builds a fixed-size dialog for one signature and fills it from a TSignatureInfo. The constructor
 * makes only empty controls, working down the window with a running y; ShowSignature then sets the
 * texts, the status picture and the key tree, replacing what an earlier call showed. Until
 * ShowSignature has run, the value labels are blank and the tree has no items.
 */
#include "desktop/ui/SignaturePropertiesForm.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "desktop/SignatureFormat.h"
#include "desktop/ui/DesktopBanner.h"

namespace tesser {
namespace {

constexpr int kLeft = 8;
constexpr int kCaptionWidth = 110;
constexpr int kStatusIconSize = 32;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Adds everything below node, depth first, but not node's own text: the caller has already made
// item for it. A chain A, B, C becomes C under B under A.
void AddChildren(QTreeWidgetItem* item, const TChainNode& node) {
  for (const TChainNode& child : node.Children) {
    auto* next = new QTreeWidgetItem(item);
    next->setText(0, Q(child.Text));
    AddChildren(next, child);
  }
}

}  // namespace

TSignaturePropertiesForm::TSignaturePropertiesForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SignaturePropertiesForm"));
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);

  int y = kBannerHeight + 10;
  // Captures y by reference, so each call also moves the next row down by 22 and the order of
  // calls is the order on screen. The value label is 420 - 16 - 110 = 294 wide.
  const auto field = [&](const char* caption, const char* name) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setGeometry(kLeft, y, kCaptionWidth, 20);
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromUtf8(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setGeometry(kLeft + kCaptionWidth, y, kWidth - 2 * kLeft - kCaptionWidth, 20);
    y += 22;
    return value;
  };
  signed_by_ = field("Signed by:", "SignedByLabel");
  date_ = field("Signature date:", "SignatureDateLabel");
  reference_ = field("Key reference:", "KeyReferenceLabel");
  y += 6;

  status_image_ = new QLabel(this);
  status_image_->setObjectName(QStringLiteral("StatusImage"));
  status_image_->setGeometry(kLeft, y + 4, kStatusIconSize, kStatusIconSize);
  status_text_ = new QLabel(this);
  status_text_->setObjectName(QStringLiteral("StatusText"));
  status_text_->setWordWrap(true);
  status_text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  status_text_->setGeometry(kLeft + kStatusIconSize + 8, y, kWidth - 2 * kLeft - kStatusIconSize - 8, 76);
  y += 84;

  auto* chain_label = new QLabel(QStringLiteral("Key chain :"), this);
  chain_label->setGeometry(kLeft, y, kWidth - 2 * kLeft, 18);
  y += 20;
  chain_tree_ = new QTreeWidget(this);
  chain_tree_->setObjectName(QStringLiteral("ChainTree"));
  chain_tree_->setHeaderHidden(true);
  chain_tree_->setColumnCount(1);
  // The tree takes the height left over and ends at 440 - 46 = 394, ten pixels above the Close
  // button at 404.
  chain_tree_->setGeometry(kLeft, y, kWidth - 2 * kLeft, kHeight - y - 46);

  close_ = new QPushButton(QStringLiteral("&Close"), this);
  close_->setObjectName(QStringLiteral("CloseButton"));
  close_->setGeometry(kWidth - kLeft - 84, kHeight - 36, 84, 26);
  close_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

void TSignaturePropertiesForm::ShowSignature(const TSignatureInfo& info) {
  signed_by_->setText(Q(info.Signer));
  date_->setText(Q(SignatureDateText(info.Time)));
  reference_->setText(Q(info.Reference));
  // Every status other than ssValid gets the invalid image.
  status_image_index_ = info.Status == ssValid ? 0 : 1;
  const QStyle::StandardPixmap image =
      status_image_index_ == 0 ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical;
  status_image_->setPixmap(style()->standardIcon(image).pixmap(kStatusIconSize, kStatusIconSize));
  QString text;
  for (const std::string& line : SignatureStatusLines(info)) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += Q(line);
  }
  status_text_->setText(text);

  chain_tree_->clear();
  const TChainNode tree = SignatureChainTree(info);
  // An empty root text means there is no chain to show, and the tree stays cleared.
  if (!tree.Text.empty()) {
    auto* root = new QTreeWidgetItem(chain_tree_);
    root->setText(0, Q(tree.Text));
    AddChildren(root, tree);
  }
  chain_tree_->expandAll();
}

}  // namespace tesser
