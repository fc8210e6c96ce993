// setup-headless: the walk from an answer file, in the process and as the program from the build's medium.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"
#include "setup/HeadlessWalk.h"
#include "setup/tests/SetupBed.h"
#include "setup/tests/SetupProgram.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::SetupBed;

// Runs the set-up walk from an answer file in two ways and compares exit status, output and error
// text. Walk drives the controller of a SetupBed inside the test process with string streams,
// while RunProgram starts the built program with its streams sent to files; both return a Walked.
// Status 0 means that the walk reached its stopping page, 1 that a page, a question or a cancel
// ended it, and 2 that the program's arguments were not accepted. The last test uses a terminal
// session instead, because a password has to be typed.
const fs::path kMailClients = TM_MAILCLIENTS_DATA_DIR;

// The -1 is a status no finished walk in these tests is expected to give, so an unfilled result
// cannot pass for success.
struct Walked {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs one walk, by default as far as page 15, and collects what it printed.
Walked Walk(SetupBed& bed, const std::string& answer_file, std::optional<TPage> stop_at = TPage::Page15) {
  std::ostringstream out;
  std::ostringstream err;
  Walked walked;
  walked.status = bed.WalkHeadless(answer_file, stop_at, out, err);
  // The bed outlives this function but the two streams do not, so the controller that was run with
  // them goes first; the texts are read after that.
  bed.controller.reset();
  walked.out = out.str();
  walked.err = err.str();
  return walked;
}

// An empty part is found in any text, so a table row with "" as its expected error checks nothing
// but the status.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HeadlessWalkTest, TheFieldsSetTheControlsAndTheSummaryIsPrinted) {
  SetupBed bed(kMailClients / "outlookexpress");
  // The locations come with no slash and with two at the end; the summary must show exactly one,
  // /opt/tm/ and /opt/tm/Data/. The addresses are one value split at the comma.
  const Walked walked = Walk(bed,
                             "[Fields]\nProgGroupName=Safe Mail\nSoftwareLocation=/opt/tm\nDataLocation=/opt/tm/Data//\n"
                             "Strong=0\nEmailAddrs=ann@example.org, ann@work.example\nPrimeEmail=ann@work.example\n"
                             "UserName=Ann\nSMTPPort=2525\n"
                             "SoftwareList=Microsoft Outlook Client (00000002) (Dave Hill), MSN POP3 Outlook Client (MSN) (Erin Cole)\n");
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_TRUE(Contains(walked.out, "Program Group = Safe Mail\n"));
  EXPECT_TRUE(Contains(walked.out, "Install Software Directory = /opt/tm/\n"));
  EXPECT_TRUE(Contains(walked.out, "Personal Data Directory = /opt/tm/Data/\n"));
  EXPECT_TRUE(Contains(walked.out, "User Name  = Ann\n"));
  EXPECT_TRUE(Contains(walked.out, "--------------\n \nMicrosoft Exchange Client\n"
                                   "MS Outlook Express/Outlook 98 Client (Carol at work) (Carol at work)\n \n"))
      << walked.out;
  EXPECT_TRUE(Contains(walked.out, "Users Email Address\n-------------------\n \nann@example.org\nann@work.example\n"));
  // No password: said on the error stream, the walk goes on.
  EXPECT_TRUE(Contains(walked.err, "You have choosen not to password protect your TesserMail files.\nThis"));
}

TEST(HeadlessWalkTest, APageThatKeepsTheWalkEndsItNamingPageAndText) {
  SetupBed bed;
  const Walked walked = Walk(bed, "[Fields]\nEmailAddrs=ann@example.org\nUserName=\n");
  EXPECT_EQ(walked.status, 1);
  EXPECT_TRUE(Contains(walked.err, "setup-headless: page 12: You have not entered a user name. A user name is "
                                   "required\nby TesserMail"))
      << walked.err;
  // The summary is not printed when a page ends the walk early.
  EXPECT_EQ(walked.out, "");

  // No address at all: page 11 sends the walk back.
  SetupBed none;
  const Walked back = Walk(none, "");
  EXPECT_EQ(back.status, 1);
  EXPECT_TRUE(Contains(back.err, "setup-headless: page 11: You must select a Primary Email Address")) << back.err;
}

TEST(HeadlessWalkTest, QuestionsAreAnsweredInOrderOrEndTheWalk) {
  // A prompt line is the question's number, the answer and, after the bar, the start of the
  // question's text. In the third row the text does not fit the question asked, so the answer is
  // not used and the question counts as unanswered.
  const struct {
    const char* name;
    const char* prompts;
    int status;
    const char* err;
  } cases[] = {
      {"ignored, then keeping the old information",
       "1=Ignore|An old Version of TesserMail\n2=Yes|Use information\n", 0, ""},
      {"unanswered", "", 1, "setup-headless: page E: unanswered question: An old Version of TesserMail"},
      {"answered for another question", "1=Ignore|Are you sure\n", 1, "unanswered question: An old Version"},
      {"cancelled", "1=Cancel|An old\n", 1, "the set-up was stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupBed bed;
    Registry registry;
    // The old version's key must be there before the walk starts, as it is what raises the first
    // question.
    registry.OpenKey(kOldVersionKey, true);
    registry.WriteString("Version", "2.0");
    const Walked walked =
        Walk(bed, std::string("[Fields]\nEmailAddrs=ann@example.org\n[Prompts]\n") + c.prompts, TPage::Page4);
    EXPECT_EQ(walked.status, c.status);
    EXPECT_TRUE(Contains(walked.err, c.err)) << walked.err;
  }
}

TEST(HeadlessWalkTest, TheAnswerFileIsCheckedBeforeTheWalk) {
  testing::TFixtureRoot root;
  const std::string path = (root.Path() / "a.ini").string();
  std::ofstream(path) << "[Fields]\nUserNam=ann\n";
  // The inner try looks at the message, which must name the unknown field, and throws again so
  // that EXPECT_THROW still sees the type.
  EXPECT_THROW(
      {
        try {
          ReadAnswerFile(path);
        } catch (const ESetupError& e) {
          EXPECT_TRUE(Contains(e.what(), "UserNam"));
          throw;
        }
      },
      ESetupError);
  EXPECT_THROW(ReadAnswerFile((root.Path() / "missing.ini").string()), ESetupError);
  // Opening the file again empties it, so the misspelt field is gone. The value alone is as long
  // as the cap and the heading puts the file over it, leaving the size as the reason for the
  // refusal.
  std::ofstream(path) << "[Fields]\nUserName=" << std::string(kAnswerFileCap, 'a') << "\n";
  EXPECT_THROW(ReadAnswerFile(path), ESetupError);
}

// The program from the build's set-up medium, its output and errors in files.
Walked RunProgram(const fs::path& folder, const std::vector<std::string>& args) {
  const std::string out_path = (folder / "out.txt").string();
  const std::string err_path = (folder / "err.txt").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(null, 0);
    ::setsid();  // no terminal
    // execv takes pointers to writable characters, so the arguments are copied; the copies must
    // live as long as argv points into them.
    std::vector<std::string> copies = args;
    std::vector<char*> argv{const_cast<char*>(TM_SETUP_HEADLESS_PATH)};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait before the child has ended; only then is it repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A normal exit gives its own code, 127 if the program could not be started; death by signal 9
  // gives 128 + 9 = 137, as in a shell.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read(out_path), read(err_path)};
}

TEST(HeadlessProgramTest, WalksToTheSummaryFromTheBuildsMediumAndWritesNothingThere) {
  testing::TFixtureRoot root;
  EXPECT_TRUE(fs::exists(fs::path(TM_SETUP_HEADLESS_PATH).parent_path() / "Script.txt"));
  // HOME must be set, since a std::string cannot be made from a null pointer.
  const std::string home = std::getenv("HOME");
  const std::string answers = (root.Path() / "a.ini").string();
  std::ofstream(answers) << "[Fields]\nEmailAddrs=ann@example.org\nUserName=ann\n";
  const Walked walked = RunProgram(root.Path(), {"--answers", answers, "--stop-at", "14"});
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_TRUE(Contains(walked.out, "TesserMail Installation\n---------------------------\nType = TesserMail 3\n"));
  EXPECT_TRUE(Contains(walked.out, "Install Software Directory = " + home + "/Program Files/TesserMail 3/\n"))
      << walked.out;
  // The default folder was named in the summary but must not have been made, as the walk stopped
  // before installing.
  EXPECT_FALSE(fs::exists(home + "/Program Files"));

  std::ofstream(answers) << "[Fields]\nEmailAddrs=ann@example.org\nUserName=\n";
  const Walked nameless = RunProgram(root.Path(), {"--answers", answers, "--stop-at", "15"});
  EXPECT_EQ(nameless.status, 1);
  EXPECT_TRUE(Contains(nameless.err, "You have not entered a user name")) << nameless.err;

  // 99 is no page to stop at; like the call without arguments below, this is told apart from a
  // failed walk by status 2.
  EXPECT_EQ(RunProgram(root.Path(), {"--answers", answers, "--stop-at", "99"}).status, 2);
  EXPECT_EQ(RunProgram(root.Path(), {}).status, 2);
}

TEST(HeadlessProgramTest, AskPasswordTakesThePasswordFromTheTerminal) {
  testing::TFixtureRoot root;
  const std::string answers = (root.Path() / "a.ini").string();
  std::ofstream(answers) << "[Fields]\nEmailAddrs=ann@example.org\nUserName=ann\n";
  testing::TerminalSession session(TM_SETUP_HEADLESS_PATH, {"--answers", answers, "--ask-password", "--stop-at", "15"});
  for (const char* prompt : {"New password: ", "Retype new password: "}) {
    // Each password is typed after its prompt has appeared, and both times it is the same, so the
    // two entries agree.
    ASSERT_TRUE(session.Expect(prompt)) << session.Transcript();
    session.Type("Tr0ub4dor");
  }
  const testing::ProgramRun run = session.Finish();
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_TRUE(Contains(run.Output, "User Name  = ann")) << run.Output;
  // Both password fields were filled: no word about an unprotected installation, and no password shown.
  EXPECT_FALSE(Contains(run.Output, "You have choosen not to password protect"));
  EXPECT_FALSE(Contains(run.Output, "Tr0ub4dor"));
}

}  // namespace
}  // namespace tesser
