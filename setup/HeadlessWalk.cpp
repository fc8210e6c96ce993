/*
 * Drives the wizard's controller page by page without a user: it sets the page's controls from the
 * answer file, presses the button that leaves the page and checks that the walk moved forward.
 * Questions the controller raises meanwhile go to THeadlessPrompts, which takes the answers in
 * order and remembers the last text, so that a failure can give the wizard's own reason. An
 * unanswered question is thrown through the controller and caught in RunHeadlessWalk, which turns
 * it into status 1.
 */
#include "setup/HeadlessWalk.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/AsciiText.h"
#include "platform/IniFile.h"
#include "setup/NetworkHeadless.h"

namespace tesser {
namespace {

constexpr std::array<std::string_view, 13> kFieldNames{
    "ProgGroupName", "SoftwareLocation", "DataLocation", "SharedDataLocation", "Strong",       "EmailAddrs",
    "PrimeEmail",    "UserName",         "SMTPPort",     "POP3Port",           "IMAPPort",     "SoftwareList",
    "DistributeKey"};

// Text of blanks alone comes back empty.
std::string Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Sets the controls of the page from the fields that name them.
void ApplyFields(TSetupController& controller, const THeadlessAnswers& answers, const THeadlessRun& run) {
  // A reference, so the assignments below change the controller's own model.
  TSetupModel& model = controller.Model();
  const auto set = [&](std::string_view name, std::string& control) {
    // A field the file leaves out keeps whatever value the wizard already put in the control.
    if (const std::string* value = HeadlessField(answers, name)) control = *value;
  };
  switch (controller.ActivePage()) {
    case TPage::Page4: set("ProgGroupName", model.ProgGroupName); break;
    case TPage::Page5: set("SoftwareLocation", model.SoftwareLocation); break;
    case TPage::Page6: set("DataLocation", model.DataLocation); break;
    case TPage::Page6a: set("SharedDataLocation", model.SharedDataLocation); break;
    case TPage::Page8:
      // The field lists what to leave out: with items A, B, C and the value "B", only B loses its
      // tick. Names must match exactly, and nothing is ever ticked here.
      if (const std::string* value = HeadlessField(answers, "SoftwareList"))
        for (const std::string& text : HeadlessList(*value))
          for (TSoftwareItem& item : model.SoftwareList)
            if (item.text == text) item.ticked = false;
      break;
    case TPage::Page9:
      if (const std::string* value = HeadlessField(answers, "Strong")) model.Strong = HeadlessTrue(*value);
      break;
    case TPage::Page11:
      if (const std::string* value = HeadlessField(answers, "EmailAddrs")) {
        model.EmailAddrs = HeadlessList(*value);
        // The list was just replaced, so an index into the old one no longer holds.
        model.EmailIndex = -1;
        // As entering the page does: the first address is the default unless one is named.
        if (model.PrimeEmail.empty() && !model.EmailAddrs.empty()) model.PrimeEmail = model.EmailAddrs.front();
      }
      set("PrimeEmail", model.PrimeEmail);
      break;
    case TPage::Page12:
      set("UserName", model.UserName);
      // The password comes from the run and not from the answer file; both boxes get it, so they
      // agree.
      model.NewPass = run.Password;
      model.ConfirmPass = run.Password;
      break;
    case TPage::Page13:
      set("SMTPPort", model.SMTPPort);
      set("POP3Port", model.POP3Port);
      set("IMAPPort", model.IMAPPort);
      break;
    default: break;
  }
}

// Moves the pointer over the scribble image until the page lets the walk on.
void FeedSamples(TSetupController& controller, const THeadlessRun& run) {
  // Two bytes make one pointer position, each coordinate 0 to 255, and there is one position more
  // than kSampleCount.
  std::array<std::uint8_t, 2 * (kSampleCount + 1)> bytes{};
  run.RandomBytes(bytes);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const TSetupModel& model = controller.Model();
    // Both conditions count: enough samples alone do not end the feeding while Next is still
    // disabled.
    if (model.SampleCount >= kSampleCount && model.NextEnabled) return;
    controller.MouseScribbleMouseMove(bytes[i], bytes[i + 1]);
  }
}

}  // namespace

// " a, ,b" gives "a" and "b"; empty text gives an empty list.
std::vector<std::string> HeadlessList(std::string_view text) {
  std::vector<std::string> items;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string item = Trim(text.substr(0, comma));
    if (!item.empty()) items.push_back(std::move(item));
    // Tested after the entry is stored, so the text behind the last comma is kept.
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

// " No " is false, while any other word, even "off", is true.
bool HeadlessTrue(std::string_view text) {
  const std::string value = LowerAscii(Trim(text));
  return !(value.empty() || value == "0" || value == "false" || value == "no");
}

// When a name occurs twice the first entry wins. The pointer refers into answers and is valid only
// while they live unchanged.
const std::string* HeadlessField(const THeadlessAnswers& answers, std::string_view name) {
  for (const auto& [field, value] : answers.Fields)
    if (SameTextAscii(field, name)) return &value;
  return nullptr;
}

// Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", and a lone CR stays.
std::string TerminalText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

THeadlessAnswers ReadAnswerFile(const std::string& path) {
  std::error_code ec;
  // The size is checked before IniFile loads the file, and a failed size query also covers a
  // missing file.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw ESetupError("The answer file " + path + " cannot be read.");
  if (size > kAnswerFileCap) throw ESetupError("The answer file " + path + " is too large.");
  const IniFile file(path);
  THeadlessAnswers answers;
  for (const std::string& name : file.ReadSection("Fields")) {
    // A misspelt name stops the run here, before the wizard starts, instead of being ignored.
    // Network fields are known by their own test.
    if (std::none_of(kFieldNames.begin(), kFieldNames.end(),
                     [&](std::string_view known) { return SameTextAscii(known, name); }) &&
        !IsNetworkField(name))
      throw ESetupError("The answer file names a field the wizard does not have: " + name);
    answers.Fields.emplace_back(name, file.ReadString("Fields", name, ""));
  }
  // Numbering must have no gap: with 1, 2 and 4 present, only two answers are read.
  for (int n = 1; file.ValueExists("Prompts", std::to_string(n)); ++n)
    answers.Prompts.push_back(file.ReadString("Prompts", std::to_string(n), ""));
  return answers;
}

void THeadlessPrompts::Message(std::string_view text) {
  last_ = std::string(text);
  err_ << TerminalText(text) << "\n";
}

// An entry "Yes|Use" answers a Yes/No question that begins with "Use", case included; without a
// bar the entry fits any question text. The entry is used up only when both the answer and the
// start fit, otherwise the question counts as unanswered. An empty allowed list accepts any
// answer, as InputBox needs.
std::string THeadlessPrompts::Answer(std::string_view question, std::initializer_list<std::string_view> allowed) {
  last_ = std::string(question);
  if (next_ < answers_.size()) {
    const std::string& entry = answers_[next_];
    const std::size_t bar = entry.find('|');
    const std::string answer = entry.substr(0, bar);
    const std::string start = bar == std::string::npos ? "" : entry.substr(bar + 1);
    const bool known = allowed.size() == 0 || std::any_of(allowed.begin(), allowed.end(), [&](std::string_view a) {
                         return SameTextAscii(a, answer);
                       });
    if (known && question.substr(0, start.size()) == start) {
      ++next_;
      // Returned in the file's own spelling, so callers compare it ignoring case.
      return answer;
    }
  }
  throw EUnanswered("unanswered question: " + TerminalText(question));
}

bool THeadlessPrompts::AskYesNo(std::string_view text) { return SameTextAscii(Answer(text, {"Yes", "No"}), "Yes"); }

bool THeadlessPrompts::AskOkCancel(std::string_view text) {
  return SameTextAscii(Answer(text, {"OK", "Cancel"}), "OK");
}

TOkCancelIgnore THeadlessPrompts::AskOkCancelIgnore(std::string_view text) {
  const std::string answer = Answer(text, {"OK", "Cancel", "Ignore"});
  if (SameTextAscii(answer, "OK")) return TOkCancelIgnore::OK;
  // Answer lets only the three words through, so what is left here is Cancel.
  return SameTextAscii(answer, "Ignore") ? TOkCancelIgnore::Ignore : TOkCancelIgnore::Cancel;
}

bool THeadlessPrompts::InputBox(std::string_view title, std::string_view prompt, std::string& value) {
  // In the answer file, the start of an input box's question is matched against "title: prompt".
  value = Answer(std::string(title) + ": " + std::string(prompt), {});
  return true;
}

void THeadlessPrompts::CalyTimeout() { err_ << kCalyTimeoutText << "\n"; }

int RunHeadlessWalk(TSetupController& controller, const THeadlessAnswers& answers, THeadlessPrompts& prompts,
                    const THeadlessRun& run, std::ostream& out, std::ostream& err) {
  const auto fail = [&](std::string_view text) {
    err << "setup-headless: page " << PageName(controller.ActivePage()) << ": " << TerminalText(text) << "\n";
    return 1;
  };
  try {
    if (!controller.FormCreate()) {
      err << "setup-headless: the set-up was stopped.\n";
      return 1;
    }
    // Every step moves on or ends the walk; the bound only guards against a list that loops.
    for (int step = 0; step < 1000; ++step) {
      const TPage page = controller.ActivePage();
      // The summary is printed before either stop test, so stopping at page 14 or 15 still shows
      // it. The stop at 15 must be taken here because the next NextClick would install.
      if (page == TPage::Page14) {
        for (const std::string& line : controller.Model().InstallSet) out << line << "\n";
        // Page 15 is the installation itself: stopping there stops before it begins.
        if (run.StopAt == TPage::Page15) return 0;
      }
      if (run.StopAt && page == *run.StopAt) return 0;
      if (page == TPage::Page16) {
        // Only "Now" starts the distribution; a missing field or any other value skips it. Both
        // handlers move to the next page themselves, so NextClick is not used.
        const std::string* distribute = HeadlessField(answers, "DistributeKey");
        if (distribute && SameTextAscii(Trim(*distribute), "Now"))
          controller.StartSTFClick();
        else
          controller.NoSTFClick();
        continue;
      }
      // Returns at once: Button3Click halts the controller, which the check after NextClick would
      // report as a failure.
      if (page == TPage::Page19) {
        controller.Button3Click();
        return 0;
      }
      if (page == TPage::OverWrite) {
        if (prompts.AskYesNo(kMigrateQuestion))
          controller.OkMigrateClick();
        else
          controller.NewInstallClick();
        continue;
      }
      ApplyFields(controller, answers, run);
      // The installation type's buttons move on by themselves.
      if (ApplyNetworkFields(controller, answers)) {
        // A page that did not change means the button refused to move on, and the last message
        // says why.
        if (controller.ActivePage() == page) return fail(prompts.LastMessage());
        continue;
      }
      // Has to come before the test below, since the samples are what enable Next on this page.
      if (page == TPage::Page10) FeedSamples(controller, run);
      // The message may stem from the previous NextClick, which entered this page.
      if (!controller.Model().NextEnabled)
        return fail(prompts.LastMessage().empty() ? "Next is not available on this page." : prompts.LastMessage());
      const int before = controller.GetPageNo();
      // Cleared so that a reason reported below belongs to this click.
      prompts.ClearLast();
      controller.NextClick();
      if (controller.Halted()) return fail("the set-up was stopped.");
      const int after = controller.GetPageNo();
      // Going from position 5 to 3 counts as failure even though the page changed. Negative
      // positions are not compared; then only an unchanged page counts.
      const bool back = before >= 0 && after >= 0 && after <= before;
      if (controller.ActivePage() == page || back) {
        const std::string reason = prompts.LastMessage().empty() ? "Next does not move on." : prompts.LastMessage();
        // Written out instead of calling fail, which would name the page now active and not the
        // one that was left.
        err << "setup-headless: page " << PageName(page) << ": " << TerminalText(reason) << "\n";
        return 1;
      }
    }
    return fail("the walk does not end.");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace tesser
