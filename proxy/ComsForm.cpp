/*
 * Lays out the transfer window at a fixed size and keeps its state in plain control fields, which
 * the progress calls then update.
 */
#include "proxy/ComsForm.h"

#include <string>

namespace tesser {

TComsForm::TComsForm() {
  Form.Name = "ComsForm";
  Form.Caption = "TesserMail Communication";
  Form.ClientWidth = kClientWidth;
  Form.ClientHeight = kClientHeight;

  // Label, gauge and time one under the other.
  CompPanel = {"CompPanel", {0, 0, kClientWidth, kClientHeight}};
  // The rows start at 4, 21 and 39, each 14 high, so the last ends at 53 of 58.
  CompLabel = {"CompLabel", {6, 4, 268, 14}, "Communication Complete"};
  CompGauge.Name = "CompGauge";
  CompGauge.Bounds = {6, 21, 268, 14};
  EstRemain = {"EstRemain", {6, 39, 268, 14}, "Time Left : unknown"};
}

void TComsForm::SetProgress(std::string_view label, int percent) {
  // An empty label keeps the caption already shown.
  if (!label.empty()) CompLabel.Caption = std::string(label);
  // A negative percent hides the gauge and leaves its last value untouched.
  CompGauge.Visible = percent >= 0;
  if (CompGauge.Visible) CompGauge.SetProgress(percent);
}

void TComsForm::SetElapsed(std::string_view text) { EstRemain.Caption = std::string(text); }

void TComsForm::Show() { Form.Visible = true; }

}  // namespace tesser
