// The logon at the proxy's start on its terminal: a wrong password is said and asked again, three times
// at most; after the start nothing is asked there.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/SessionRecord.h"
#include "engine/tests/EngineTestBed.h"
#include "proxy/server/TerminalLogonUi.h"

namespace tesser::testing {
namespace {

// Tries the logon prompt without a real terminal. SetUp makes Administrator, with a known
// password, the default user. Ui builds a logon object whose callbacks take scripted answers and
// record each prompt and line in the fixture, and LogOn opens a session through it. The records
// are shared by every Ui of a test, so they must be cleared between two of them.
class TerminalLogonUiTest : public EngineTestBed {
 protected:
  void SetUp() override {
    EngineTestBed::SetUp();
    AddUser("Administrator", "right-pw");
    Settings().WriteString("WorkStation", "DefaultUser", "Administrator");
  }

  // The answers typed, one per prompt (nothing: no terminal); the prompts and lines are recorded.
  TerminalLogonUi Ui(std::vector<std::optional<std::string>> typed) {
    // The closure keeps its own answers and position, hence mutable. Once the answers run out, a
    // prompt gets nullopt, just as with no terminal.
    return TerminalLogonUi(
        [this, typed = std::move(typed),
         next = std::size_t{0}](const std::string& prompt) mutable -> std::optional<std::string> {
          prompts.push_back(prompt);
          return next < typed.size() ? typed[next++] : std::nullopt;
        },
        [this](const std::string& line) { lines.push_back(line); });
  }

  bool LogOn(TerminalLogonUi& ui) {
    // Each call makes a new engine, so only the ui carries anything over from one logon to the
    // next.
    auto engine = MakeEngine(&ui);
    TSessionRecord record("TWService", "");
    return engine->OpenSession(record);
  }

  std::vector<std::string> prompts;
  std::vector<std::string> lines;
};

TEST_F(TerminalLogonUiTest, AWrongPasswordIsSaidAndAskedAgain) {
  TerminalLogonUi ui = Ui({"wrong-1", "right-pw"});
  EXPECT_TRUE(LogOn(ui));
  EXPECT_EQ(prompts, (std::vector<std::string>(2, "TesserMail password for Administrator: ")));
  EXPECT_EQ(lines, std::vector<std::string>{"tesser: The password you entered was incorrect"});
}

TEST_F(TerminalLogonUiTest, ThreeWrongPasswordsEndTheTries) {
  TerminalLogonUi ui = Ui({"wrong-1", "wrong-2", "wrong-3", "right-pw"});
  EXPECT_FALSE(LogOn(ui));
  // The right password stands fourth and is never asked for.
  EXPECT_EQ(prompts.size(), 3u);
  EXPECT_EQ(lines, (std::vector<std::string>{"tesser: The password you entered was incorrect",
                                             "tesser: The password you entered was incorrect",
                                             "tesser: The password you entered was incorrect",
                                             "tesser: 3 wrong passwords; no more tries"}));
  // Searching for "wrong-" with its hyphen catches a typed password but not the words "3 wrong
  // passwords".
  for (const std::string& line : lines) EXPECT_EQ(line.find("wrong-"), std::string::npos) << "no password";
}

TEST_F(TerminalLogonUiTest, NoTerminalOrTheEndOfTheStartAsksNothing) {
  TerminalLogonUi without = Ui({std::nullopt, "right-pw"});
  EXPECT_FALSE(LogOn(without));
  EXPECT_FALSE(LogOn(without));
  // Two logons make one prompt: after the first nullopt the ui does not ask again, though
  // "right-pw" is still waiting.
  EXPECT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(lines.empty());

  prompts.clear();
  TerminalLogonUi ended = Ui({"right-pw"});
  ended.EndStartupLogon();
  // Fails although the right answer is ready, because EndStartupLogon stops the asking.
  EXPECT_FALSE(LogOn(ended));
  EXPECT_TRUE(prompts.empty());
}

}  // namespace
}  // namespace tesser::testing
