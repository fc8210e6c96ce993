/*
 * Checks how AskNewPassword asks for a password twice and when it gives up. A scripted prompt
 * plays the person: it hands out prepared answers one at a time and joins every question and line
 * it is given into one string, so a test can compare the whole conversation, order included.
 */
#include <gtest/gtest.h>

#include <deque>

#include "setup/PasswordPrompt.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

// Answers from a list and records what it was asked and told.
class ScriptedPrompt : public IPasswordPrompt {
 public:
  explicit ScriptedPrompt(std::deque<std::string> answers) : answers_(std::move(answers)) {}
  std::string Ask(std::string_view prompt) override {
    shown += std::string(prompt) + "|";
    // Running out of answers throws the same type as giving up does, so only the message text
    // tells the two apart.
    if (answers_.empty()) throw ESetupError("No password was typed");
    std::string answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  void Tell(std::string_view line) override { shown += std::string(line) + "|"; }

  std::string shown;

 private:
  std::deque<std::string> answers_;
};

TEST(AskNewPassword, TheSamePasswordTwiceIsTakenAfterAnyEarlierMismatch) {
  const struct {
    std::deque<std::string> answers;
    std::string password;
    int mismatches;
  } cases[] = {
      {{"s3cret", "s3cret"}, "s3cret", 0},
      {{"", ""}, "", 0},
      {{"one", "two", "s3cret", "s3cret"}, "s3cret", 1},
      {{"one", "two", "s3cret", "s3cre", "pw", "pw"}, "pw", 2},
  };
  for (const auto& c : cases) {
    ScriptedPrompt prompt(c.answers);
    EXPECT_EQ(AskNewPassword(prompt), c.password);
    std::string expected;
    // The row ending in "pw" has two mismatched pairs, so two full rounds with the refusal come
    // before the round that succeeds.
    for (int i = 0; i < c.mismatches; ++i)
      expected += "New password: |Retype new password: |The passwords do not match.|";
    EXPECT_EQ(prompt.shown, expected + "New password: |Retype new password: |");
  }
}

TEST(AskNewPassword, ThreeMismatchesEndIt) {
  // Six answers make three mismatched pairs. The matching "g" pair would be taken if a fourth
  // round were asked for.
  ScriptedPrompt prompt({"a", "b", "c", "d", "e", "f", "g", "g"});
  try {
    AskNewPassword(prompt);
    ADD_FAILURE() << "a password was taken";
  } catch (const ESetupError& e) {
    EXPECT_STREQ(e.what(), "The passwords did not match; nothing was changed");
  }
}

}  // namespace
}  // namespace tesser
