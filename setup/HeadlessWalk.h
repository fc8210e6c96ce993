#pragma once
// setup-headless: the wizard's walk from an answer file. [Fields] sets controls by their names as each
// page comes up; [Prompts] 1, 2, ... answer the questions and input boxes in order, each as
// "answer|start of the question's text". A message with only OK goes to the error stream; a question the
// file does not answer, or a Next that does not move on, ends the walk with status 1 naming the page and
// the text. The summary of page 14 goes to the output stream; Next then installs (page 15), [Fields]
// DistributeKey "Now" starts the key's distribution on page 16 ("Later", the default, does not), and
// "&Finished!" on page 19 starts the proxy and ends the walk.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/SetupController.h"
#include "setup/SetupEnv.h"
#include "setup/SetupError.h"
#include "setup/SetupPrompts.h"

namespace tesser {

// Only so much of an answer file is read.
inline constexpr std::size_t kAnswerFileCap = 64 * 1024;

// The question setup-headless asks on the migration page: Yes keeps the previous version's information.
inline constexpr char kMigrateQuestion[] = "Use information from the previous version?";

// A question the answer file does not answer.
TM_DECLARE_EXCEPTION(EUnanswered, ESetupError);

struct THeadlessAnswers {
  std::vector<std::pair<std::string, std::string>> Fields;  // name, value in file order
  std::vector<std::string> Prompts;                         // 1, 2, ... up to the first missing one
};

// The value of the field (any case of its name); nullptr when the file does not give it.
const std::string* HeadlessField(const THeadlessAnswers& answers, std::string_view name);
// A field's list: the comma-separated entries, blanks trimmed, empty ones left out.
std::vector<std::string> HeadlessList(std::string_view text);
// A field's Boolean: anything but empty, "0", "false" and "no" (any case).
bool HeadlessTrue(std::string_view text);

// Raises ESetupError for a missing, unreadable or oversized file and for a field name the walk does not
// know (naming it).
THeadlessAnswers ReadAnswerFile(const std::string& path);

class THeadlessPrompts final : public ISetupPrompts {
 public:
  THeadlessPrompts(std::vector<std::string> answers, std::ostream& err) : answers_(std::move(answers)), err_(err) {}

  void Message(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  bool AskOkCancel(std::string_view text) override;
  TOkCancelIgnore AskOkCancelIgnore(std::string_view text) override;
  bool InputBox(std::string_view title, std::string_view prompt, std::string& value) override;
  // There is nothing to browse: the folders come from the fields.
  std::optional<std::string> SaveFileName(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  void CalyTimeout() override;

  // The text of the last message; cleared by ClearLast.
  const std::string& LastMessage() const { return last_; }
  void ClearLast() { last_.clear(); }

 private:
  // The next answer when its text starts the question, else raises EUnanswered.
  std::string Answer(std::string_view question, std::initializer_list<std::string_view> allowed);

  std::vector<std::string> answers_;
  std::size_t next_ = 0;
  std::ostream& err_;
  std::string last_;
};

struct THeadlessRun {
  std::optional<TPage> StopAt;
  std::string Password;  // both password fields of page 12
  // Bytes for the mouse samples of page 10.
  std::function<void(std::span<std::uint8_t>)> RandomBytes = SystemSampleBytes;
};

// Starts the controller and walks it; 0 when the walk reached its end (Finished, or the stop page; a stop
// at page 15 stops before the installation).
int RunHeadlessWalk(TSetupController& controller, const THeadlessAnswers& answers, THeadlessPrompts& prompts,
                    const THeadlessRun& run, std::ostream& out, std::ostream& err);

// Line ends as a terminal shows them.
std::string TerminalText(std::string_view text);

}  // namespace tesser
