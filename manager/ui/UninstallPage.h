#pragma once
// The manager's uninstall page, the only one shown when the program starts with "UNI" or "DIS": the
// choice between disabling the suite and removing it, and the run (Uninstaller.h) with its captions.
// "&Uninstall" makes the run's engine (for its WS.INI and its questions) only when pressed; the run is
// one-way once confirmed, and the program ends after it, as it does at once on "&Cancel". Main thread
// only.
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "engine/ui/QtTesserMGR.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tesser {

class TUninstallPage : public QWidget {
 public:
  // services: what the engine made on "&Uninstall" asks the person through.
  explicit TUninstallPage(TEngineServices services, QWidget* parent = nullptr);
  ~TUninstallPage() override;

  void UNIOKClick();
  void UNIHALTClick();

  // Ends the program (the window sets it); called after the run and on "&Cancel".
  std::function<void()> OnEnd;
  // The run's clock for the pause before a service is removed (tests give their own).
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };

  QGroupBox* Choice;
  QButtonGroup* UninstallType;
  QGroupBox* Progress;
  QLabel* ProgressCap;
  QPushButton* UNIOK;
  QPushButton* UNIHALT;

 private:
  TEngineServices services_;
  std::unique_ptr<TQtTesserMGR> engine_;
};

}  // namespace tesser
