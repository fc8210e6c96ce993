#pragma once
// Starts several child processes held at a gate until all exist, for races between programs that share
// a file.
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/testing/ChildProcess.h"

namespace tesser::testing {

// Runs body(i) in count children; returns their exit codes.
inline std::vector<int> RunTogether(int count, const std::function<int(int)>& body) {
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < count; ++i)
    children.push_back(std::make_unique<ChildProcess>([&, i] {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      return body(i);
    }));
  close(gate[0]);
  close(gate[1]);  // every child reads end of file and starts
  std::vector<int> codes;
  for (auto& child : children) codes.push_back(child->Wait());
  return codes;
}

}  // namespace tesser::testing
