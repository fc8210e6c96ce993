#pragma once
// Runs setup-unattended as its callers do: detached from any terminal with its output captured, or on a
// pseudo-terminal that the test types into.
#include <string>
#include <vector>

namespace tesser::testing {

struct ProgramRun {
  int Status = -1;     // exit code, or 128 + signal
  std::string Output;  // standard output and error together
};

// The program with the arguments, in a new session without a terminal, reading nothing.
ProgramRun RunSetup(const std::vector<std::string>& args);

// The program on a pseudo-terminal of its own.
class TerminalSession {
 public:
  explicit TerminalSession(const std::vector<std::string>& args);
  // Another program of the set-up, by its path.
  TerminalSession(const std::string& program, const std::vector<std::string>& args);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads until the text shows after what earlier calls consumed; false when the program ends first.
  bool Expect(const std::string& text);
  // Types the line and Enter.
  void Type(const std::string& line);
  // Reads the rest and waits for the program's end.
  ProgramRun Finish();

  const std::string& Transcript() const { return transcript_; }

 private:
  // False at the program's end.
  bool ReadSome();

  int master_ = -1;
  int pid_ = -1;
  std::string transcript_;
  std::size_t consumed_ = 0;
};

}  // namespace tesser::testing
