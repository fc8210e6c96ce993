// TNoTask and the please-wait work box.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QWidget>

#include "engine/ui/NoTask.h"
#include "engine/ui/WorkBox.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

TEST(NoTask, OwnerMustBeAFormWithoutAnotherOne) {
  // The inner catch compares the text and throws the exception on, so that EXPECT_THROW still sees
  // its type.
  EXPECT_THROW(
      {
        try {
          TNoTask none(nullptr);
        } catch (const ENoTask& e) {
          EXPECT_STREQ(e.what(), "The owner of TNoTask Component is not a TForm");
          throw;
        }
      },
      ENoTask);
  QWidget form;
  auto* child = new QWidget(&form);
  EXPECT_THROW(TNoTask{child}, ENoTask) << "a control inside a form is no form";
  // This one stays on the form, which is why the second is refused.
  new TNoTask(&form);
  try {
    TNoTask second(&form);
    ADD_FAILURE() << "a second one was accepted";
  } catch (const ENoTask& e) {
    EXPECT_STREQ(e.what(), "There is already a TNoTask component on this Form");
  }
}

// Qt hides a visible window when its flags change, so the component has to show the form again
// after each switch. It does so without activating it, and clears that attribute afterwards.
TEST(NoTask, HidingTakesTheFormOffTheTaskBarAndKeepsItShowing) {
  QDialog form;
  form.show();
  auto* no_task = new TNoTask(&form, true);
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(form.isVisible()) << "still showing";
  no_task->SetHideForm(false);
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.testAttribute(Qt::WA_ShowWithoutActivating)) << "only for the re-show";

  QDialog hidden;
  // Here there is nothing to show again: the flag changes and the form stays hidden.
  TNoTask hider(&hidden, true);
  EXPECT_TRUE(hidden.windowFlags().testFlag(Qt::Tool));
  EXPECT_FALSE(hidden.isVisible()) << "a form not yet shown is not shown by it";
}

TEST(WorkBox, ShowsCaptionAndText) {
  std::unique_ptr<TWorkBox> box;
  // The box is put into the caller's pointer and the call returns while it is still up, so the
  // work can go on behind it.
  ShowWorkBox(box, "Please Wait..", "Creating New Private Key");
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowTitle(), "Please Wait..");
  EXPECT_EQ(box->ProgressDialog().objectName(), "ProgressDialog");
  EXPECT_EQ(box->ProgressDialog().text(), "Creating New Private Key");
  box.reset();
}

}  // namespace
}  // namespace tesser
