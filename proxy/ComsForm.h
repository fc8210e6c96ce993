#pragma once
// The communication window (transfer of a message) as a headless model. Nothing here fails.
#include <string_view>

#include "proxy/FormControls.h"
#include "proxy/ProgressViews.h"

namespace tesser {

class TComsForm : public ICommProgressView {
 public:
  static constexpr int kClientWidth = 280;
  static constexpr int kClientHeight = 58;

  TComsForm();

  void SetProgress(std::string_view label, int percent) override;
  void SetElapsed(std::string_view text) override;
  void Show() override;

  TFormFrame Form;
  TFormPanel CompPanel;  // the whole client area
  TFormGauge CompGauge;
  TFormLabel CompLabel;
  TFormLabel EstRemain;
};

}  // namespace tesser
