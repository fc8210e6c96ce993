/*
 * Tests the making of a new private key at three levels: the model alone, the dialog around it,
 * and the engine's Qt interface that opens the dialog. The model tests call it directly with a
 * fixed date, so the expiry is known. The modal calls block until the dialog closes, so those
 * tests first give a TModalDriver an OnDialog function, which fills in the widgets and clicks the
 * buttons from inside the call. The driver also records the message boxes, which are compared
 * after the call returns.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/ui/NewPrivateKey.h"
#include "engine/ui/NewPrivateKeyModel.h"
#include "engine/ui/QtEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using testing::TModalDriver;

// Both texts are compared whole, including the blank at the end.
const std::string kPgpMessage =
    "The key type PGP Key Pair (communicate with PGP based users) is not supported in your version ";
const std::string kSmimeMessage =
    "The key type SMIME 512bit Key (communicate with SMIME based users) is not supported in your version ";

// The 365 days are counted, not a calendar year: from 1 March 2023 the leap day uses up one of
// them, so the key expires on 29 February 2024. From 15 June 2025 there is no leap day on the way
// and the date is the same a year later.
TEST(NewPrivateKeyModel, ExpiresAYearOfDaysAfterToday) {
  struct Case {
    int y, m, d;
    int ey, em, ed;
  };
  // 365 days: a 29 February in between makes it a day short of the same date.
  for (const Case& c : {Case{2023, 3, 1, 2024, 2, 29}, Case{2024, 1, 10, 2025, 1, 9},
                        Case{2025, 6, 15, 2026, 6, 15}, Case{2025, 12, 31, 2026, 12, 31}}) {
    TNewPrivateKeyModel model(EncodeDate(c.y, c.m, c.d));
    EXPECT_EQ(model.Expires, EncodeDate(c.ey, c.em, c.ed)) << c.y << "-" << c.m << "-" << c.d;
  }
  // The text puts the day first: 10 January 2024 plus 365 days is 9 January 2025, written
  // 09/01/2025.
  TNewPrivateKeyModel model(EncodeDate(2024, 1, 10));
  EXPECT_EQ(model.Answers().ExpiryText(), "09/01/2025");
}

// Aliases is one text with a line for each address. Choosing an address adds a line without
// looking for duplicates, and no line break comes before the first one.
TEST(NewPrivateKeyModel, AddressesChosenAreAppendedAsLines) {
  TNewPrivateKeyModel model(EncodeDate(2025, 1, 1));
  model.SelectEmail("a@example.com");
  model.SelectEmail("a@example.com");
  EXPECT_EQ(model.Aliases, "a@example.com\na@example.com");
  // The typed text adds an empty line and a Windows line ending. Answers() splits the lines, drops
  // the empty ones and the carriage return, but keeps the leading blank and the duplicate.
  model.Aliases += "\n\n typed@example.com\r\n";
  EXPECT_EQ(model.Answers().aliases,
            (std::vector<std::string>{"a@example.com", "a@example.com", " typed@example.com"}))
      << "empty lines go";
  // Showing the model again clears the addresses, so those of one key do not carry over to the
  // next.
  model.Showing();
  EXPECT_EQ(model.Aliases, "");
}

// The class counts from one and the kind from zero: type index 2 gives key_class 3, while kind 2
// stays 2. The loops go through the twelve pairs of a type and a supported kind.
TEST(NewPrivateKeyModel, ClassAndKindFollowTheIndexes) {
  TNewPrivateKeyModel model(EncodeDate(2025, 1, 1));
  model.Entity = "Alice";
  for (int type = 0; type < 4; ++type) {
    for (int kind = 0; kind < 3; ++kind) {
      model.SetEntityTypeIndex(type);
      EXPECT_EQ(model.SelectKeyStrength(kind), std::nullopt);
      ASSERT_EQ(model.Confirm(), std::nullopt);
      const TNewKeyAnswers answers = model.Answers();
      EXPECT_EQ(answers.key_class, type + 1);
      EXPECT_EQ(answers.kind, kind);
      EXPECT_EQ(answers.owner, "Alice");
    }
  }
}

// Confirm and SelectKeyStrength return the message to show, or nullopt when there is nothing to
// object to.
TEST(NewPrivateKeyModel, UnsupportedKindsAndMissingOwner) {
  TNewPrivateKeyModel model(EncodeDate(2025, 1, 1));
  auto message = model.Confirm();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, "You must enter who the key belongs to:");
  EXPECT_EQ(message->title, "Create Key Error");

  model.Entity = "Alice";
  message = model.SelectKeyStrength(3);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, kPgpMessage);
  EXPECT_EQ(model.KeyStrengthIndex(), 3) << "the selection stays";
  // An unsupported kind stays selected after its message, so Confirm has to refuse it again, even
  // with an owner given.
  message = model.Confirm();
  ASSERT_TRUE(message) << "OK on PGP makes no key";
  EXPECT_EQ(message->text, kPgpMessage);
  message = model.SelectKeyStrength(4);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, kSmimeMessage);
  // Going back to a supported kind is enough to make Confirm accept; no earlier refusal is
  // remembered.
  EXPECT_EQ(model.SelectKeyStrength(2), std::nullopt);
  EXPECT_EQ(model.Confirm(), std::nullopt);
}

TEST(NewPrivateKeyModel, PoliciesKeepDefaultWhenNoneAreGiven) {
  TNewPrivateKeyModel model(EncodeDate(2025, 1, 1));
  EXPECT_EQ(model.Policy(), "Default");
  // The list keeps the order it was given in, so Sales at index 0 is selected although Default is
  // present.
  model.SetPolicies({"Sales", "Default"});
  EXPECT_EQ(model.Policy(), "Sales") << "the first is selected";
  model.SetPolicyIndex(1);
  EXPECT_EQ(model.Policy(), "Default");
  // Index 1 was selected when the list is emptied; the model must fall back to the default name
  // and not use the old index.
  model.SetPolicies({});
  EXPECT_EQ(model.Policy(), "Default");
}

TEST(NewPrivateKeyDialog, LabelsAndItems) {
  TNewPrivateKey dialog(nullptr, EncodeDate(2025, 3, 1));
  EXPECT_EQ(dialog.windowTitle(), "Create New Private Key");
  ASSERT_EQ(dialog.Etype().count(), 4);
  EXPECT_EQ(dialog.Etype().itemText(3), "Secure Channel");
  EXPECT_EQ(dialog.SelectPolicy().currentText(), "Default");
  EXPECT_EQ(dialog.Expires().date(), QDate(2026, 3, 1));
  ASSERT_EQ(dialog.KeyStrength().buttons().size(), 5);
  // The button ids are the kind indexes that the model takes, so the order of the buttons decides
  // which key is made.
  EXPECT_EQ(dialog.KeyStrength().button(0)->text(), "STRONG (QOR 607bit Key) Recommended");
  EXPECT_EQ(dialog.KeyStrength().button(2)->text(), "DSA Key (512 Signing Key)");
  EXPECT_TRUE(dialog.Entity().isEditable());
  EXPECT_FALSE(dialog.Etype().isEditable());
  // Labels are looked up by their exact text, so the blank at the end of one of them counts.
  for (const char* label : {"Key Belongs to:", "Entity Type", "Select Key Security Policy", "Key Expires On",
                            "Select from known Email addresses ",
                            "or add new addresses by typing below. (one address per line)"}) {
    bool found = false;
    for (const QLabel* l : dialog.findChildren<QLabel*>()) found = found || l->text() == label;
    EXPECT_TRUE(found) << label;
  }
}

// The first OK has no owner and must leave the dialog open; the second, inside the same Ask()
// call, ends it with the answers.
TEST(NewPrivateKeyDialog, NoOwnerStaysOpenAndTheAnswersComeBack) {
  TNewPrivateKey dialog(nullptr, EncodeDate(2025, 3, 1));
  dialog.SetChoices({"Alice"}, {"alice@example.com", "al@work.example"}, {"Default", "Sales"});
  TModalDriver person;
  bool still_open_after_no_owner = false;
  person.OnDialog = [&](QWidget&) {
    dialog.BitBtn1().click();
    still_open_after_no_owner = dialog.isVisible();
    dialog.Entity().setEditText("Alice");
    dialog.Etype().setCurrentIndex(2);
    dialog.SelectPolicy().setCurrentIndex(1);
    dialog.KeyStrength().button(1)->click();
    dialog.SelectEmail().setCurrentIndex(1);
    // Qt sends textActivated only when a person picks an item, not for setCurrentIndex, so the
    // test sends it by hand. Sending it twice must give the address twice.
    emit dialog.SelectEmail().textActivated(dialog.SelectEmail().currentText());
    emit dialog.SelectEmail().textActivated(dialog.SelectEmail().currentText());
    dialog.BitBtn1().click();
  };
  const auto answers = dialog.Ask();
  EXPECT_TRUE(still_open_after_no_owner);
  ASSERT_EQ(person.Messages().size(), 1u);
  EXPECT_EQ(person.Messages()[0].text, "You must enter who the key belongs to:");
  EXPECT_EQ(person.Messages()[0].title, "Create Key Error");
  ASSERT_TRUE(answers);
  EXPECT_EQ(answers->owner, "Alice");
  // Entity index 2 comes back as class 3.
  EXPECT_EQ(answers->key_class, 3);
  EXPECT_EQ(answers->policy, "Sales");
  EXPECT_EQ(answers->kind, 1);
  EXPECT_EQ(answers->ExpiryText(), "01/03/2026");
  EXPECT_EQ(answers->aliases, (std::vector<std::string>{"al@work.example", "al@work.example"}));
  EXPECT_EQ(dialog.Aliases().toPlainText(), "al@work.example\nal@work.example");
}

TEST(NewPrivateKeyDialog, PgpAndSmimeGiveTheMessageAndNoAnswers) {
  TQtEngineUi ui;
  TModalDriver person;
  // Four clicks give three messages: choosing PGP, pressing OK on it, then choosing SMIME. The
  // last click cancels, which is why PromptNewKey returns nullopt.
  person.OnDialog = [&](QWidget& widget) {
    // The cast is not checked at run time, so the dialog opened here has to be a TNewPrivateKey.
    auto& dialog = static_cast<TNewPrivateKey&>(widget);
    dialog.Entity().setEditText("Alice");
    dialog.KeyStrength().button(3)->click();
    EXPECT_TRUE(dialog.KeyStrength().button(3)->isChecked()) << "the selection stays";
    dialog.BitBtn1().click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.KeyStrength().button(4)->click();
    dialog.BitBtn2().click();
  };
  EXPECT_EQ(ui.PromptNewKey(TNewKeyPrompt{}), std::nullopt);
  std::vector<std::string> texts;
  for (const auto& m : person.Messages()) texts.push_back(m.text.toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{kPgpMessage, kPgpMessage, kSmimeMessage}));
}

}  // namespace
}  // namespace tesser

namespace tesser {
namespace {

using testing::TModalDriver;

// What the engine asks of the Qt interface: the dialog's lists from the prompt, its answers as indexes.
TEST(QtEngineUiManagerServices, NewKeyPromptYesNoAndWorkBox) {
  TQtEngineUi ui;
  TModalDriver person;
  person.OnDialog = [&](QWidget& widget) {
    auto& dialog = static_cast<TNewPrivateKey&>(widget);
    EXPECT_EQ(dialog.Entity().itemText(0), "Alice");
    EXPECT_EQ(dialog.SelectEmail().count(), 1);
    EXPECT_EQ(dialog.SelectPolicy().currentText(), "Sales");
    dialog.Entity().setEditText("Alice");
    dialog.Etype().setCurrentIndex(3);
    dialog.KeyStrength().button(2)->click();
    dialog.Aliases().setPlainText("a@example.com\n\nb@example.com");
    dialog.BitBtn1().click();
  };
  TNewKeyPrompt prompt;
  prompt.Owners = {"Alice"};
  prompt.Addresses = {"a@example.com"};
  prompt.Policies = {"Sales", "Default"};
  const std::optional<TNewKeyAnswer> answer = ui.PromptNewKey(prompt);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Owner, "Alice");
  // The engine's answer keeps the index from zero, unlike key_class in the dialog's own answers,
  // which would be 4 here.
  EXPECT_EQ(answer->EntityIndex, 3);
  EXPECT_EQ(answer->KeyTypeIndex, 2);
  EXPECT_EQ(answer->Policy, "Sales");
  EXPECT_EQ(answer->Aliases, (std::vector<std::string>{"a@example.com", "b@example.com"}));

  // AnswerWith names the button the driver presses in the message boxes that follow.
  person.AnswerWith = "Yes";
  EXPECT_TRUE(ui.AskYesNo("Do you wish to update Ann", "Information"));
  person.AnswerWith = "No";
  EXPECT_FALSE(ui.AskYesNo("Do you wish to update Ann", "Information"));
  ASSERT_EQ(person.Messages().size(), 2u);
  EXPECT_EQ(person.Messages()[0].text, "Do you wish to update Ann");
  EXPECT_EQ(person.Messages()[0].title, "Information");

  // The guard owns the box: it is up as soon as the call returns and goes when the guard is reset.
  // The check finds it by its caption among the visible top-level windows.
  TWorkBoxGuard box = ui.ShowWorkBox("Please Wait..", "Creating New Private Key");
  const auto shown = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Please Wait..") return true;
    return false;
  };
  EXPECT_TRUE(shown());
  box.reset();
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace tesser
