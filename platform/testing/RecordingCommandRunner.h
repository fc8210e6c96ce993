#pragma once
// A CommandRunner for tests: records every argv and answers with a preset result, starting nothing.
// A waited start is recorded in calls as a start is, and its limit in limits; a start with input also
// in inputs.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/CommandRunner.h"

namespace tesser::testing {

class RecordingCommandRunner : public CommandRunner {
 public:
  using CommandRunner::Start;
  int Start(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    return result;
  }

  WaitResult StartAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds limit) override {
    calls.push_back(argv);
    limits.emplace_back(argv, limit);
    return wait_result;
  }

  std::vector<std::vector<std::string>> calls;
  // The standard-input text of each start that had one, with its argv.
  std::vector<std::pair<std::vector<std::string>, std::string>> inputs;
  int result = 0;
  // The waited starts only, each with its limit.
  std::vector<std::pair<std::vector<std::string>, std::chrono::milliseconds>> limits;
  WaitResult wait_result{0, 0};

 protected:
  int StartWithInput(const std::vector<std::string>& argv, const std::string& input) override {
    calls.push_back(argv);
    inputs.emplace_back(argv, input);
    return result;
  }
};

}  // namespace tesser::testing
