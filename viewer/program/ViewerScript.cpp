/*
 * Reads the whole step file first, then plays it one step per turn of the event loop.
 * PlayViewerScript only posts the first call, so nothing happens until the loop runs; PlayFrom
 * then plays one step through Play and posts itself for the next index. The steps live in a shared
 * vector that each posted call keeps alive. The first step that returns false ends the application
 * with code 2, and no later step is posted.
 */
#include "viewer/program/ViewerScript.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "viewer/ui/ViewerForm.h"

namespace tesser {
namespace {

constexpr std::size_t kMaxSteps = 100;
constexpr std::size_t kMaxStepSize = 4096;

bool Fail(const std::string& step) {
  std::fprintf(stderr, "Postglass script: nothing to act on for \"%s\"\n", step.c_str());
  QCoreApplication::exit(2);
  return false;
}

bool Press(TForm1& window, const QString& caption) {
  // The visible command first: the display and the compose side share some captions.
  QAction* found = nullptr;
  // The first enabled match is kept as a fallback when no widget shows it; a match with a visible
  // widget replaces it and ends the search.
  for (QAction* action : window.findChildren<QAction*>()) {
    if (action->text() != caption || !action->isEnabled()) continue;
    const bool shown = [&] {
      for (QObject* user : action->associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(user); widget != nullptr && widget->isVisibleTo(&window))
          return true;
      return false;
    }();
    if (shown || found == nullptr) found = action;
    if (shown) break;
  }
  if (found == nullptr) return false;
  found->trigger();
  return true;
}

bool Type(TForm1& window, const QString& text) {
  // The window's own focus widget is asked for, which is known even while the window is not the
  // active one.
  QWidget* focused = window.focusWidget();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(focused)) {
    edit->insertPlainText(text);
    return true;
  }
  if (auto* line = qobject_cast<QLineEdit*>(focused)) {
    line->insert(text);
    return true;
  }
  return false;
}

bool Play(TForm1& window, const std::string& step) {
  // Only the first blank splits, so "press Save As" presses "Save As"; without a blank the whole
  // step is the verb.
  const std::size_t blank = step.find(' ');
  const std::string verb = step.substr(0, blank);
  const QString rest = QString::fromStdString(blank == std::string::npos ? std::string() : step.substr(blank + 1));
  if (verb == "press") return Press(window, rest);
  if (verb == "type") return Type(window, rest);
  if (verb == "focus") {
    auto* control = window.findChild<QWidget*>(rest);
    if (control == nullptr) return false;
    control->setFocus();
    return true;
  }
  return false;
}

void PlayFrom(TForm1& window, std::shared_ptr<std::vector<std::string>> steps, std::size_t at) {
  if (at >= steps->size()) return;
  std::fprintf(stderr, "Postglass script: %s\n", (*steps)[at].c_str());
  if (!Play(window, (*steps)[at])) {
    Fail((*steps)[at]);
    return;
  }
  // Passing the window as context drops the call if the window is destroyed first, so the captured
  // reference cannot dangle.
  QTimer::singleShot(0, &window, [&window, steps, at] { PlayFrom(window, steps, at + 1); });
}

}  // namespace

void PlayViewerScript(TForm1& window, const std::string& path) {
  auto steps = std::make_shared<std::vector<std::string>>();
  std::ifstream in(path);
  std::string line;
  while (steps->size() < kMaxSteps && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxStepSize) line.resize(kMaxStepSize);
    if (!line.empty()) steps->push_back(line);
  }
  QTimer::singleShot(0, &window, [&window, steps] { PlayFrom(window, steps, 0); });
}

}  // namespace tesser
