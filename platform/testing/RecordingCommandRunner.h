#pragma once
// A CommandRunner for tests: records every argv and answers with a preset result, starting nothing.
#include <string>
#include <vector>

#include "platform/CommandRunner.h"

namespace tesser::testing {

class RecordingCommandRunner : public CommandRunner {
 public:
  int Start(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    return result;
  }

  std::vector<std::vector<std::string>> calls;
  int result = 0;
};

}  // namespace tesser::testing
