/*
 * Switches the owning form's Qt::Tool flag to match hide_form_, both on construction and on each
 * SetHideForm. The owner is checked before it becomes the parent.
 */
#include "engine/ui/NoTask.h"

#include <QWidget>

namespace tesser {

namespace {

// Runs while the base class is being initialised, so a refused owner gains no child and the new
// object can't find itself in the list.
QWidget& CheckedOwner(QWidget* owner) {
  if (owner == nullptr || !owner->isWindow()) throw ENoTask(TNoTask::kNotAForm);
  for (QObject* child : owner->children())
    if (dynamic_cast<TNoTask*>(child) != nullptr) throw ENoTask(TNoTask::kAlreadyThere);
  return *owner;
}

}  // namespace

TNoTask::TNoTask(QWidget* owner, bool hide_form)
    : QObject(&CheckedOwner(owner)), form_(*owner), hide_form_(hide_form) {
  Apply();
}

void TNoTask::SetHideForm(bool hide) {
  hide_form_ = hide;
  Apply();
}

void TNoTask::Apply() {
  if (form_.windowFlags().testFlag(Qt::Tool) == hide_form_) return;
  // Changing the window flags hides a visible window: show it again, without taking the focus.
  const bool visible = form_.isVisible();
  form_.setWindowFlag(Qt::Tool, hide_form_);
  if (!visible) return;
  // The form's own attribute is put back after show, so its later showings behave as before.
  const bool without_activating = form_.testAttribute(Qt::WA_ShowWithoutActivating);
  form_.setAttribute(Qt::WA_ShowWithoutActivating, true);
  form_.show();
  form_.setAttribute(Qt::WA_ShowWithoutActivating, without_activating);
}

}  // namespace tesser
