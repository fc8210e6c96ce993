/*
 * Drives the address form through its public widgets, without a person. Most tests click a button
 * on a form that is never shown and then read the result and the address. The last one goes
 * through TmsMailAddress::Edit, where a timer set beforehand answers the modal form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "engine/ui/testing/QtTestApplication.h"
#include "mail/ui/MailAddressDlg.h"

namespace tesser {
namespace {

TmsMailAddress Bob() {
  TmsMailAddress a;
  a.SetName("Bob");
  a.SetAddress("bob@example.com");
  return a;
}

TEST(MailAddressDlg, FormShowsTheAddress) {
  TMailAddressDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Address");
  EXPECT_EQ(dlg.size(), QSize(240, 124));
  EXPECT_TRUE(dlg.OKButton->isDefault());
  dlg.SetAddress(Bob());
  EXPECT_EQ(dlg.NameEdit->text(), "Bob");
  EXPECT_EQ(dlg.AddressEdit->text(), "bob@example.com");
}

// The name of 300 characters must come back as its first 255, while the shorter address is kept
// whole.
TEST(MailAddressDlg, OkCopiesBothFieldsCutTo255) {
  TMailAddressDlg dlg;
  dlg.SetAddress(Bob());
  dlg.NameEdit->setText(QString(300, 'n'));
  dlg.AddressEdit->setText("robert@example.com");
  // click runs the connected handler before it returns, so the result can be checked at once
  // without an event loop.
  dlg.OKButton->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Address().Name(), std::string(255, 'n'));
  EXPECT_EQ(dlg.Address().Address(), "robert@example.com");
}

TEST(MailAddressDlg, CancelCopiesNothing) {
  TMailAddressDlg dlg;
  dlg.SetAddress(Bob());
  dlg.NameEdit->setText("Somebody else");
  dlg.CancelButton->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.Address(), Bob());
}

// The stored byte E9 is shown as one letter, which is C3 A9 in UTF-8. OK must turn it back into
// E9, or an unedited address would change.
TEST(MailAddressDlg, ALatin1NameIsShownReadableAndKeptWhenNotEdited) {
  TMailAddressDlg dlg;
  TmsMailAddress latin1;
  latin1.SetName("Ren\xE9");
  latin1.SetAddress("rene@example.com");
  dlg.SetAddress(latin1);
  EXPECT_EQ(dlg.NameEdit->text(), QString::fromUtf8("Ren\xC3\xA9"));
  dlg.OKButton->click();
  EXPECT_EQ(dlg.Address(), latin1);
}

// Plays the person in front of the modal dialog that Edit shows.
void AnswerNextDialog(const QString& name, bool ok) {
  // The zero timer fires only when an event loop runs, which is the one inside Edit. It must be
  // set before Edit, since that call blocks until the form closes.
  QTimer::singleShot(0, [name, ok] {
    auto* dlg = dynamic_cast<TMailAddressDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->NameEdit->setText(name);
    (ok ? dlg->OKButton : dlg->CancelButton)->click();
  });
}

TEST(MailAddressDlg, EditThroughTheDialog) {
  InstallMailAddressDialog();
  TmsMailAddress address = Bob();
  AnswerNextDialog("Robert", true);
  EXPECT_TRUE(address.Edit());
  EXPECT_EQ(address.Name(), "Robert");
  EXPECT_EQ(address.Address(), "bob@example.com");

  AnswerNextDialog("Nobody", false);
  // The name stays "Robert" from the accepted edit, so Cancel drops only the new text.
  EXPECT_FALSE(address.Edit());
  EXPECT_EQ(address.Name(), "Robert");
  // The factory outlives this test, so it is cleared for the tests that follow.
  SetAddressEditorFactory({});
}

}  // namespace
}  // namespace tesser
