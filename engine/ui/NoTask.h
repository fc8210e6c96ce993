#pragma once
// TNoTask: decides whether the form that owns it has a task-bar entry. A task bar lists every top-level
// window, so hiding makes the form a tool window and showing makes it an ordinary one again.
#include <QObject>

#include "platform/Exception.h"

class QWidget;

namespace tesser {

TM_DECLARE_EXCEPTION(ENoTask, Exception);

class TNoTask final : public QObject {
 public:
  static constexpr char kNotAForm[] = "The owner of TNoTask Component is not a TForm";
  static constexpr char kAlreadyThere[] = "There is already a TNoTask component on this Form";

  // The owner must be a window and must not hold a TNoTask yet (ENoTask otherwise). The current value
  // is applied at once.
  explicit TNoTask(QWidget* owner, bool hide_form = false);

  bool HideForm() const { return hide_form_; }
  // Applied at once; a visible form stays visible and is not activated.
  void SetHideForm(bool hide);

 private:
  void Apply();

  QWidget& form_;
  bool hide_form_;
};

}  // namespace tesser
