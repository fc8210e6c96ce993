/*
 * Drives the address window through its real widgets. A book file is written to a temporary folder
 * and loaded by the controller. A modal driver then plays the user while Execute() waits, and
 * afterwards the book is read back from disk. The steps inside the dialog share the same lists, so
 * each one starts from what the step before it left.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/TempDir.h"
#include "viewer/testing/ScriptedViewerMessages.h"
#include "viewer/ui/SelectAddressesForm.h"

namespace tesser {
namespace {

QStringList Texts(const QListWidget& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
  return texts;
}

QStringList Selected(const QListWidget& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->isSelected()) texts << list.item(i)->text();
  return texts;
}

TEST(SelectAddressesForm, TheWindowPassesTheUsersActionsOn) {
  testing::TempDir program;
  const std::string book = program / "addlist.txt";
  // Written out of order, so that the sorted list checked below is the work of Populate().
  std::ofstream(book, std::ios::binary) << "joe@x\r\nann@x\r\njohn@z\r\nbob@w\r\n";
  testing::ScriptedViewerMessages messages;
  TSelectAddressesForm form(messages, book);
  form.Controller().Populate();
  EXPECT_EQ(form.windowTitle(), "TesserMail Addresses");
  EXPECT_EQ(form.Label1->text(), "Type Name or Select from list:");
  EXPECT_EQ(form.Label2->text(), "Message Recipients");
  EXPECT_EQ(form.ToAddr->text(), "TO: >");
  EXPECT_EQ(form.CCAddr->text(), "CC:>");
  EXPECT_EQ(form.BCCAddr->text(), "BCC:>");
  EXPECT_EQ(form.Button1->text(), "Get Addresses");
  EXPECT_EQ(form.BookMenu->actions().at(0)->text(), "Remove From List");
  EXPECT_EQ(Texts(*form.SelectAddrs), (QStringList{"ann@x", "bob@w", "joe@x", "john@z"}));

  testing::TModalDriver driver;
  driver.OnDialog = [&](QWidget&) {
    // Both joe@x and john@z begin with "jo"; the later one ends up as the single selected row.
    QTest::keyClicks(form.SelectAddr, "jo");
    EXPECT_EQ(Selected(*form.SelectAddrs), QStringList{"john@z"});
    EXPECT_EQ(form.SelectAddrs->selectionMode(), QAbstractItemView::SingleSelection);
    // Takes the selected john@z and then the typed "jo", and empties the field; otherwise the next
    // typing would give "jotyped@here".
    form.ToAddr->click();
    QTest::keyClicks(form.SelectAddr, "typed@here");
    form.ToAddr->click();
    EXPECT_EQ(form.SelectAddr->text(), "");
    EXPECT_EQ(Texts(*form.ToList), (QStringList{"john@z", "jo", "typed@here"}));
    form.ToList->item(0)->setSelected(true);
    form.ToList->item(2)->setSelected(true);
    QTest::keyClick(form.ToList, Qt::Key_Delete);
    EXPECT_EQ(Texts(*form.ToList), QStringList{"jo"});
    // A real click is needed here, since it is the mouse that turns the selection mode back from
    // single to extended.
    QTest::mouseClick(form.SelectAddrs->viewport(), Qt::LeftButton, {},
                      form.SelectAddrs->visualItemRect(form.SelectAddrs->item(0)).center());
    EXPECT_EQ(form.SelectAddrs->selectionMode(), QAbstractItemView::ExtendedSelection);
    form.SelectAddrs->clearSelection();
    form.SelectAddrs->item(1)->setSelected(true);
    QTest::keyClick(form.SelectAddrs, Qt::Key_Delete);
    form.CanAddr->click();
  };
  EXPECT_EQ(form.Execute(), TSelectAddresses::TModalResult::Cancel);
  EXPECT_EQ(driver.Dialogs(), 1);
  std::ifstream in(book, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  // Deleting bob@w, row 1 of the sorted book, reaches the file although the window was cancelled.
  EXPECT_EQ(saved.str(), "ann@x\r\njoe@x\r\njohn@z\r\n");
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace tesser
