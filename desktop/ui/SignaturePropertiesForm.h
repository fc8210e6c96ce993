#pragma once
// TSignaturePropertiesForm: one signature of a ".twx" in detail: who signed it, when, with which key, its
// status (image and text), and the key chain as a tree down from the signer to the key that certified it
// last or to the place the chain breaks. Made for each use and shown modally; nothing here raises.
#include <QDialog>

#include "desktop/SignatureInfo.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tesser {

class TSignaturePropertiesForm final : public QDialog {
 public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 440;

  explicit TSignaturePropertiesForm(QWidget* parent = nullptr);

  void ShowSignature(const TSignatureInfo& info);

  QLabel& SignedBy() const { return *signed_by_; }
  QLabel& SignatureDate() const { return *date_; }
  QLabel& KeyReference() const { return *reference_; }
  // 0: the valid image; 1: the invalid one.
  int StatusImage() const { return status_image_index_; }
  QLabel& StatusImageLabel() const { return *status_image_; }
  QLabel& StatusText() const { return *status_text_; }
  QTreeWidget& ChainTree() const { return *chain_tree_; }
  QPushButton& CloseButton() const { return *close_; }

 private:
  QLabel* signed_by_;
  QLabel* date_;
  QLabel* reference_;
  QLabel* status_image_;
  int status_image_index_ = 1;
  QLabel* status_text_;
  QTreeWidget* chain_tree_;
  QPushButton* close_;
};

}  // namespace tesser
