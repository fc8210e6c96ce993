#pragma once
// The two progress windows on the screen: Qt views of the cryptography and communication window models
// (proxy/CryptoForm.h, proxy/ComsForm.h). Each keeps its model and draws it after every change: small
// tool windows that stay on top, centred, with gauges, labels and state pictures. Made, updated and freed
// only on the main thread; nothing here fails.
#include <QWidget>
#include <memory>

#include "proxy/ComsForm.h"
#include "proxy/CryptoForm.h"
#include "proxy/ProgressViews.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace tesser {

class TQtCryptoForm : public QWidget, public ICryptoProgressView {
 public:
  explicit TQtCryptoForm(QWidget* parent = nullptr);

  void SetCaption(std::string_view caption) override;
  void SetCompression(bool working, std::string_view text, int percent) override;
  void SetEncryption(bool working, std::string_view text, int percent) override;
  void Show() override;

  const TCryptoForm& Model() const { return model_; }

  QWidget* CompPanel;
  QProgressBar* CompGauge;
  QLabel* CompLabel;
  QToolButton* CompressOK;
  QToolButton* CompressFail;
  QToolButton* CompressDone;
  QWidget* CryptoPanel;
  QProgressBar* EncGuage;
  QLabel* EncLabel;
  QToolButton* EncryptOK;
  QToolButton* EncryptFail;
  QToolButton* EncryptDone;

 private:
  void Render();

  TCryptoForm model_;
};

class TQtComsForm : public QWidget, public ICommProgressView {
 public:
  explicit TQtComsForm(QWidget* parent = nullptr);

  void SetProgress(std::string_view label, int percent) override;
  void SetElapsed(std::string_view text) override;
  void Show() override;

  const TComsForm& Model() const { return model_; }

  QWidget* CompPanel;
  QProgressBar* CompGauge;
  QLabel* CompLabel;
  QLabel* EstRemain;

 private:
  void Render();

  TComsForm model_;
};

// The factory a Qt program gives its routers.
class TQtProgressViews : public IProgressViewFactory {
 public:
  std::unique_ptr<ICryptoProgressView> CreateCryptoView() override;
  std::unique_ptr<ICommProgressView> CreateCommView() override;
};

}  // namespace tesser
