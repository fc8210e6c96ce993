#pragma once
// Headless models of the few controls the progress windows are made of: what each control shows, where it
// sits (relative to its parent: the form's client area or a panel) and whether it is visible. A Qt window
// renders a model; a program without a display keeps only the model. Plain values: nothing here fails.
#include <algorithm>
#include <string>

namespace tesser {

struct TFormBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  bool operator==(const TFormBounds&) const = default;
};

// The window itself. Visible turns on with its first Show; releasing a window frees the model.
struct TFormFrame {
  std::string Name;
  std::string Caption;
  int ClientWidth = 0;
  int ClientHeight = 0;
  bool ToolWindow = true;   // small caption, no task-bar entry
  bool BorderIcons = true;  // the caption's close box
  bool StayOnTop = true;
  bool ScreenCenter = true;
  bool Visible = false;
};

struct TFormPanel {
  std::string Name;
  TFormBounds Bounds;
};

struct TFormLabel {
  std::string Name;
  TFormBounds Bounds;
  std::string Caption;
  bool Visible = true;
};

struct TFormGauge {
  std::string Name;
  TFormBounds Bounds;
  int MinValue = 0;
  int MaxValue = 100;
  int Progress = 0;
  bool Visible = true;

  // A value outside the range would draw past the gauge's end.
  void SetProgress(int value) { Progress = std::clamp(value, MinValue, MaxValue); }
};

// A flat button that only shows a state picture (working, failed, done).
struct TFormStateButton {
  std::string Name;
  TFormBounds Bounds;
  bool Visible = false;
};

}  // namespace tesser
