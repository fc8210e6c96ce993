// OpenSession over every combination of sharing, what the caller's record holds, and what the person
// does with the logon dialog.
#include <gtest/gtest.h>

#include <tuple>

#include "engine/tests/EngineTestBed.h"

namespace tesser {
namespace {

using testing::FakeEngineUi;

enum class Given { Empty, RightPassword, WrongPassword, UnknownUser, RaisePanel, HexForm };
enum class Person { TypesRight, TypesWrongThenRight, Cancels };

const std::string kBobForm = SHA1Hex("bobpw");

TSessionRecord RecordFor(Given given) {
  switch (given) {
    case Given::Empty:
      return {};
    case Given::RightPassword:
      return {"Bob", "bobpw"};
    case Given::WrongPassword:
      return {"Bob", "nope"};
    case Given::UnknownUser:
      // The default user's password under a name the users file does not know: it must not be tried.
      return {"Mallory", "adminpw"};
    case Given::RaisePanel:
      return {"", kRaisePanel};
    case Given::HexForm:
      return {"Bob", kBobForm};
  }
  return {};
}

std::string Name(Given given) {
  const char* names[] = {"Empty", "RightPassword", "WrongPassword", "UnknownUser", "RaisePanel", "HexForm"};
  return names[static_cast<int>(given)];
}

std::string Name(Person person) {
  const char* names[] = {"TypesRight", "TypesWrongThenRight", "Cancels"};
  return names[static_cast<int>(person)];
}

void PrintTo(Given given, std::ostream* os) { *os << Name(given); }
void PrintTo(Person person, std::ostream* os) { *os << Name(person); }

// What should happen.
struct Outcome {
  bool logged_on;
  int prompts;  // times the dialog was shown
  bool through_dialog;
};

Outcome Expected(bool share, Given given, Person person) {
  // The record's own name and password, or the form a logon left behind: quiet, and nobody else told.
  if (given == Given::RightPassword || given == Given::HexForm) return {true, 0, false};
  // A known user with a wrong password is refused without a dialog, unless sharing replaced the record
  // by the (empty) block.
  if (given == Given::WrongPassword && !share) return {false, 0, false};
  // Everything else falls back to the default user without a password, who has one: the dialog.
  switch (person) {
    case Person::TypesRight:
      return {true, 1, true};
    case Person::TypesWrongThenRight:
      return {true, 2, true};
    case Person::Cancels:
      return {false, 1, false};
  }
  return {};
}

class OpenSessionTable : public testing::EngineTestBed,
                         public ::testing::WithParamInterface<std::tuple<bool, Given, Person>> {};

TEST_P(OpenSessionTable, ResultRecordBlockDefaultUserEventAndDialog) {
  const auto [share, given, person] = GetParam();
  Settings().WriteBool("WorkStation", "SHARE", share);
  Settings().WriteString("WorkStation", "DefaultUser", "Administrator");
  AddUser("Administrator", "adminpw");
  AddUser("Bob", "bobpw");

  FakeEngineUi ui;
  if (person == Person::TypesWrongThenRight) ui.Answer("Bob", "bobpw!");
  if (person != Person::Cancels) ui.Answer("Bob", "bobpw");
  auto engine = MakeEngine(&ui);
  int opened_events = 0;
  engine->OnOpenSession = [&](TTesserCrypto& sender) {
    EXPECT_EQ(&sender, engine.get());
    ++opened_events;
  };

  TSessionRecord record = RecordFor(given);
  const Outcome expected = Expected(share, given, person);
  const TDateTime before = Now();
  EXPECT_EQ(engine->OpenSession(record), expected.logged_on);
  EXPECT_EQ(engine->LoggedOn, expected.logged_on);

  if (expected.logged_on) {
    EXPECT_EQ(record.Name, "Bob");
    EXPECT_EQ(record.Password, kBobForm);
    EXPECT_GE(record.Time, before);
    EXPECT_EQ(engine->User, "Bob");
    EXPECT_EQ(engine->DatabaseSecret(), testing::kTestSecret);
  } else {
    EXPECT_EQ(record, TSessionRecord());
  }

  ASSERT_EQ(static_cast<int>(ui.prompts.size()), expected.prompts);
  for (const TLogonPrompt& prompt : ui.prompts) {
    EXPECT_EQ(prompt.Users, (std::vector<std::string>{"Administrator", "Bob"}));
    EXPECT_EQ(prompt.Version, "TesserMail 3.1");
    EXPECT_EQ(prompt.ValidUntil, "");
    EXPECT_FALSE(prompt.Product.empty());
  }
  if (expected.prompts > 0) {
    EXPECT_EQ(ui.prompts[0].Users[ui.prompts[0].Selected], "Administrator");  // the default user
    EXPECT_EQ(ui.hidden, 1);
  }
  EXPECT_EQ(ui.messages.size(), person == Person::TypesWrongThenRight && expected.prompts == 2 ? 1u : 0u);

  EXPECT_EQ(Settings().ReadString("WorkStation", "DefaultUser", ""),
            expected.through_dialog ? "Bob" : "Administrator");
  EXPECT_EQ(opened_events, expected.through_dialog ? 1 : 0);

  if (!share) {
    EXPECT_FALSE(BlockExists());
  } else {
    const TSessionRecord block = ReadBlock();
    if (expected.through_dialog) {
      EXPECT_EQ(block.Name, "Bob");
      EXPECT_EQ(block.Password, kBobForm);
      EXPECT_EQ(block.Time, record.Time);
    } else {
      EXPECT_EQ(block, TSessionRecord());  // a quiet logon leaves the block alone
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllCases, OpenSessionTable,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(Given::Empty, Given::RightPassword, Given::WrongPassword,
                                         Given::UnknownUser, Given::RaisePanel, Given::HexForm),
                       ::testing::Values(Person::TypesRight, Person::TypesWrongThenRight, Person::Cancels)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) ? "Shared_" : "Private_") + Name(std::get<1>(info.param)) +
             "_" + Name(std::get<2>(info.param));
    });

}  // namespace
}  // namespace tesser
