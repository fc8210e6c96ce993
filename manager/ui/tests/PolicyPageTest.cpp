/*
 * Tests the page that shows, edits and adds mail policies kept in Users.INI. The fixture logs on a
 * user who may manage policies and builds the page on that engine. Edits stay on the page until
 * UpdatePolicyClick writes them, and CancelPolicyClick goes back to the record the page holds. The
 * tests compare the controls with the stored policy, and where nothing may be stored they compare
 * the whole text of the file.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <iterator>

#include "engine/tests/MgrTestBed.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/PolicyPage.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

class PolicyPageTest : public testing::MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    // The level 0x60 contains bit 0x40, which the page requires; 0x3F in the first test has all
    // the lower bits but not this one.
    mgr = LogOn("Dave", 0x60);
    page = std::make_unique<TPolicyPage>(*mgr, session);
  }

  std::string UsersText() const {
    std::ifstream in(folder / "Users.INI", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void Click(QButtonGroup* group, int id) { group->button(id)->click(); }

  // A stored policy with a warning, shown by the page.
  void ShowSales() {
    TPolicy sales;
    sales.SendRules = 2;
    sales.AddWarning = true;
    sales.WarningPlain = "\"Plain mail\",\"is not safe\"";
    // Saved before the page is opened, since ViewPoliciesClick fills the list and shows its first
    // entry.
    mgr->SavePolicy(sales, "Sales");
    ASSERT_TRUE(page->ViewPoliciesClick());
    ASSERT_EQ(page->PolicyName->text(), "Sales");
  }

  TSessionRecord session;
  std::unique_ptr<TTesserMGR> mgr;
  std::unique_ptr<TPolicyPage> page;
};

TEST_F(PolicyPageTest, WithoutBit40ThePageIsNotShownAndAddsNothing) {
  mgr->SavePolicy(TPolicy{}, "Sales");
  mgr->UserLevel = 0x3F;
  EXPECT_FALSE(page->ViewPoliciesClick());
  EXPECT_EQ(page->PolicyBox->count(), 0);
  ui.Type("Other");
  page->AddPolicyClick();
  // The right is checked before the name is asked for, so the queued answer is not used.
  EXPECT_TRUE(ui.text_prompts.empty());
  EXPECT_EQ(page->PolicyName->text(), "");
}

TEST_F(PolicyPageTest, TheFirstPolicyIsShownOnItsControls) {
  ShowSales();
  EXPECT_EQ(page->PolicyBox->currentRow(), 0);
  EXPECT_EQ(page->SendRules->checkedId(), 2);
  EXPECT_EQ(page->SendRules->button(2)->text(), "Not Allowed To Send");
  EXPECT_EQ(page->WhichKey->button(0)->text(), "Use Sender's  Keys");
  EXPECT_EQ(page->InReceipts->button(0)->text(), "Reciept on request");
  EXPECT_TRUE(page->IncludeWarning->isChecked());
  // In the stored form each line is in quotes and a comma stands between them; the memo shows them
  // as separate lines without the quotes.
  EXPECT_EQ(page->WarningText->toPlainText(), "Plain mail\nis not safe");
  EXPECT_FALSE(page->UpdatePolicy->isEnabled());
  EXPECT_FALSE(page->CancelPolicy->isEnabled());
}

TEST_F(PolicyPageTest, UpdateStoresTheNineteenKeysAndTheWarningInBothForms) {
  ShowSales();
  // A click on a button is enough to mark the policy as changed.
  Click(page->NewRecipAction, 3);
  EXPECT_TRUE(page->UpdatePolicy->isEnabled());
  EXPECT_TRUE(page->CancelPolicy->isEnabled());
  page->ForwardNew->setText("admin@example.com");
  page->DecryptFailReject->setCurrentIndex(2);
  page->SendReject->setCurrentIndex(1);
  Click(page->InReceipts, 1);
  page->WarningText->setPlainText("A\nB");
  page->UpdatePolicyClick();
  EXPECT_FALSE(page->UpdatePolicy->isEnabled());

  EXPECT_EQ(Users().ReadSectionValues("Policies"), (Strings{"Sales=Sales*PolicyData"}));
  // The order matters as well, because entry 17 is picked by its position below; counted from 0,
  // that is WarningPlain.
  EXPECT_EQ(Users().ReadSection("Sales*PolicyData"),
            (Strings{"NewRecipAction", "NewRecipMessage", "IncomeMessage", "EncRules", "SendRules",
                     "WhichKey", "WhenKey", "DefinedKey", "ReceiveFailRejectTo", "DecryptFailRejectTo",
                     "DecryptFailReject", "ReceiveFailReject", "SendRejectTo", "SendReject", "OutReceipts",
                     "InReceipts", "AddWarning", "WarningPlain", "WarningHTML"}));
  TPolicy stored;
  ASSERT_TRUE(mgr->LoadPolicy(stored, "Sales"));
  EXPECT_EQ(stored.NewRecipAction, 3);
  EXPECT_EQ(stored.NewRecipMessage, "admin@example.com");
  EXPECT_EQ(stored.SendRules, 2);
  EXPECT_EQ(stored.DecryptFailReject, 2);
  EXPECT_EQ(stored.SendReject, 1);
  EXPECT_EQ(stored.InReceipts, 1);
  // Users.INI strips the enclosing pair of quotes of "A","B" on reading.
  EXPECT_EQ(stored.WarningPlain, "A\",\"B");
  EXPECT_EQ(Users().ReadSectionValues("Sales*PolicyData")[17], "WarningPlain=A\",\"B");
  // The same two lines again, each in a DIV of its own.
  EXPECT_EQ(stored.WarningHTML, "<DIV>A</DIV><DIV>B</DIV>");

  // Cancel shows the held record again.
  page->ForwardNew->setText("changed");
  page->CancelPolicyClick();
  // The held record is the one just updated, so its address comes back, not the empty one from
  // before the update.
  EXPECT_EQ(page->ForwardNew->text(), "admin@example.com");
}

TEST_F(PolicyPageTest, ANewPolicyKeepsOnlyTheWarningOfThePolicyShownBefore) {
  ShowSales();
  ui.Type("Support");
  page->AddPolicyClick();
  ASSERT_EQ(ui.text_prompts.size(), 1u);
  EXPECT_EQ(ui.text_prompts[0].Title, "Add New Policy");
  EXPECT_EQ(ui.text_prompts[0].Prompt, "Enter the Policy Name");
  EXPECT_EQ(page->PolicyName->text(), "Support");
  // Sales had rule 2, so 0 shows that the new policy starts from the defaults and takes over just
  // the warning.
  EXPECT_EQ(page->SendRules->checkedId(), 0);
  EXPECT_TRUE(page->IncludeWarning->isChecked());
  EXPECT_EQ(page->WarningText->toPlainText(), "Plain mail\nis not safe");
  EXPECT_TRUE(page->UpdatePolicy->isEnabled());
  EXPECT_EQ(Users().ReadSection("Policies"), (Strings{"Sales"}));  // nothing until "&Update"

  page->UpdatePolicyClick();
  TPolicy stored;
  ASSERT_TRUE(mgr->LoadPolicy(stored, "Support"));
  EXPECT_EQ(stored.SendRules, 0);
  EXPECT_TRUE(stored.AddWarning);
  EXPECT_EQ(stored.WarningHTML, "<DIV>Plain mail</DIV><DIV>is not safe</DIV>");

  // A cancelled input box changes nothing.
  ui.Type(std::nullopt);
  page->AddPolicyClick();
  EXPECT_EQ(page->PolicyName->text(), "Support");
}

TEST_F(PolicyPageTest, UpdateWithNoListEntrySelectedStoresNothing) {
  ASSERT_TRUE(page->ViewPoliciesClick());
  ASSERT_EQ(page->PolicyBox->count(), 0);
  ui.Type("First");
  page->AddPolicyClick();
  const std::string before = UsersText();
  // The list is empty and has no current entry, so the update has no place to store the new policy
  // and leaves the file alone.
  page->UpdatePolicyClick();
  EXPECT_EQ(UsersText(), before);
  EXPECT_FALSE(Users().SectionExists("Policies"));
}

TEST_F(PolicyPageTest, ANameTheUsersFileCannotHoldIsRefusedWithNothingStored) {
  ShowSales();
  // In an INI file "]" ends a section header and "=" ends a key, and a policy name is used as
  // both.
  for (const char* name : {"a]b", "a=b"}) {
    SCOPED_TRACE(name);
    ui.messages.clear();
    ui.Type(name);
    page->AddPolicyClick();
    // Taken after the name was entered, so the comparison covers the update alone.
    const std::string before = UsersText();
    page->UpdatePolicyClick();
    EXPECT_EQ(UsersText(), before);
    ASSERT_EQ(ui.messages.size(), 1u);
    // The message must name the refused policy, so the user knows which one was not stored.
    EXPECT_NE(ui.messages[0].Text.find(name), std::string::npos) << ui.messages[0].Text;
    EXPECT_TRUE(page->UpdatePolicy->isEnabled());  // still pending
  }
}

}  // namespace
}  // namespace tesser
