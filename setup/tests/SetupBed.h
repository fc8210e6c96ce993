#pragma once
// A set-up wizard on a test's own machine: a fixture root (registry, home, drives), a set-up folder
// "medium" with its script, a staging folder, a recording command runner, and a person played by a script
// of answers that records every message and question.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/testing/FixtureRoot.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "setup/HeadlessWalk.h"
#include "setup/SetupController.h"
#include "setup/SetupEnv.h"
#include "setup/SetupPrompts.h"

namespace tesser::testing {

class ScriptedSetupPrompts final : public ISetupPrompts {
 public:
  void Message(std::string_view text) override { messages.emplace_back(text); }
  bool AskYesNo(std::string_view text) override { return Next(text) == "Yes"; }
  bool AskOkCancel(std::string_view text) override { return Next(text) == "OK"; }
  TOkCancelIgnore AskOkCancelIgnore(std::string_view text) override {
    const std::string answer = Next(text);
    return answer == "OK" ? TOkCancelIgnore::OK : answer == "Ignore" ? TOkCancelIgnore::Ignore : TOkCancelIgnore::Cancel;
  }
  bool InputBox(std::string_view title, std::string_view prompt, std::string& value) override {
    questions.push_back(std::string(title) + ": " + std::string(prompt));
    if (answers.empty()) return false;
    value = answers.front();
    answers.pop_front();
    return true;
  }
  std::optional<std::string> SaveFileName(std::string_view title, std::string_view file_name,
                                          std::string_view folder) override {
    questions.push_back(std::string(title) + " " + std::string(file_name) + " in " + std::string(folder));
    if (answers.empty()) return std::nullopt;
    std::string chosen = answers.front();
    answers.pop_front();
    return chosen;
  }
  std::optional<std::string> OpenFileName(std::string_view default_name, std::string_view filters) override {
    questions.push_back("Open " + std::string(default_name) + " " + std::string(filters));
    if (answers.empty()) return std::nullopt;
    std::string chosen = answers.front();
    answers.pop_front();
    return chosen;
  }
  void CalyTimeout() override { ++caly_timeouts; }

  std::deque<std::string> answers;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  int caly_timeouts = 0;

 private:
  std::string Next(std::string_view question) {
    questions.emplace_back(question);
    EXPECT_FALSE(answers.empty()) << "unexpected question: " << question;
    if (answers.empty()) return "Cancel";
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class SetupBed {
 public:
  explicit SetupBed(const std::filesystem::path& scenario = {}) : root(scenario) {
    std::filesystem::create_directories(medium);
    std::filesystem::create_directories(staging);
    env.SetupFolder = medium.string() + "/";
    env.FileName = "Setup";
    env.StagingFolder = staging.string() + "/";
    env.Drives = DriveTable::Load();
    env.SystemFolder = (root.Path() / "system").string() + "/";
    env.ResolvConf = (root.Path() / "resolv.conf").string();
    env.LogonName = "ann";
    env.PumpAndWait = [this] { ++pumps; };
    env.Runner = &runner;
    env.NameHeld = [this](const std::string& name) {
      names_asked.push_back(name);
      return pumps < held_for_pumps;
    };
    env.RandomBytes = [](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7);
    };
    env.Prompts = &prompts;
  }

  void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  void WriteScript(const std::string& product) { WriteFile(medium / "Script.txt", "[PRODUCT]\n" + product); }

  // A controller started as the program starts it.
  TSetupController& Start() {
    controller = std::make_unique<TSetupController>(env);
    EXPECT_TRUE(controller->FormCreate());
    return *controller;
  }

  // Presses Next until the page is active, moving the mouse where the walk asks for samples.
  ::testing::AssertionResult WalkTo(TPage page) {
    for (int i = 0; i < 40 && controller->ActivePage() != page; ++i) {
      if (controller->ActivePage() == TPage::Page10)
        for (int move = 0; move <= kSampleCount; ++move) controller->MouseScribbleMouseMove(move, move * 3);
      controller->NextClick();
    }
    if (controller->ActivePage() == page) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "stuck on page " << PageName(controller->ActivePage());
  }

  // Walks the pages without a window as setup-headless does, from the answer file's text, up to stop_at
  // (none: to the end); the status setup-headless would end with. The controller stays for the test.
  int WalkHeadless(const std::string& answer_file, std::optional<TPage> stop_at, std::ostream& out,
                   std::ostream& err) {
    WriteFile(root.Path() / "a.ini", answer_file);
    const THeadlessAnswers answers = ReadAnswerFile((root.Path() / "a.ini").string());
    THeadlessPrompts headless(answers.Prompts, err);
    env.Prompts = &headless;
    THeadlessRun run;
    run.StopAt = stop_at;
    run.RandomBytes = env.RandomBytes;
    controller.reset();
    controller = std::make_unique<TSetupController>(env);
    const int status = RunHeadlessWalk(*controller, answers, headless, run, out, err);
    env.Prompts = &prompts;  // the walk's own prompts end here
    return status;
  }

  TFixtureRoot root;
  std::filesystem::path medium = root.Path() / "medium";
  std::filesystem::path staging = root.Path() / "staging";
  RecordingCommandRunner runner;
  ScriptedSetupPrompts prompts;
  SetupEnv env;
  int pumps = 0;
  int held_for_pumps = 0;  // NameHeld answers true until this many pumps ran
  std::vector<std::string> names_asked;
  std::unique_ptr<TSetupController> controller;
};

}  // namespace tesser::testing
