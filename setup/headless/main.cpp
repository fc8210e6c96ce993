// setup-headless: walks the set-up wizard's pages from an answer file, without windows.
//
//   setup-headless --answers FILE [--stop-at PAGE] [--ask-password]
//
// It prints the summary of page 14, installs, and finishes by starting the installed proxy. Exit status 0
// when the walk finished or reached the stop page, 1 when a page kept it, a question went unanswered or
// the installation failed, 2 for a wrong command line.
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "setup/HeadlessEngine.h"
#include "setup/HeadlessWalk.h"
#include "setup/PasswordPrompt.h"
#include "setup/SetupEnv.h"
#include "setup/TerminalPrompt.h"

namespace {

constexpr char kUsage[] =
    "usage: setup-headless --answers FILE [--stop-at PAGE] [--ask-password]\n"
    "\n"
    "Walks the TesserMail set-up wizard from the answer file: prints the summary, installs into the chosen\n"
    "folders and starts the installed proxy.\n"
    "  [Fields]   ProgGroupName, SoftwareLocation, DataLocation, SharedDataLocation, Strong, EmailAddrs\n"
    "             (comma-separated), PrimeEmail, UserName, SMTPPort, POP3Port, IMAPPort, SoftwareList\n"
    "             (the detected programs to untick, comma-separated); with RunType 2 also RegName,\n"
    "             ServerName, RegAddress, InstallType (Server or Gateway), SMTP, POP3, IMAP, NetSMTP ...\n"
    "             NetIMAPPort, TesSMTP ... TesIMAPPort, AccountsFile, gwFirewall, TES_IPList, InternalIP,\n"
    "             InternalPort, SendIP, RelayType (0 relay, 1 relay and DNS, 2 DNS), RelayIP, RelayPort,\n"
    "             DNS1, DNS2 (lists comma-separated); DistributeKey (Now or Later)\n"
    "  [Prompts]  1, 2, ... answer each question or input box in turn as: answer|start of its text\n"
    "  --stop-at PAGE   ends the walk when that page comes up (1, 2, ..., 6a, 28, ...); 15 ends it\n"
    "                   before installing\n"
    "  --ask-password   asks the new password on the terminal; without it the password is empty\n";

struct Options {
  std::string answers;
  std::optional<tesser::TPage> stop_at;
  bool ask_password = false;
};

std::optional<Options> Parse(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--ask-password") {
      options.ask_password = true;
    } else if ((arg == "--answers" || arg == "--stop-at") && i + 1 < args.size()) {
      const std::string& value = args[++i];
      if (arg == "--answers") {
        options.answers = value;
      } else if (!(options.stop_at = tesser::PageByName(value))) {
        error = "no such page: " + value;
        return std::nullopt;
      }
    } else {
      error = "unknown or incomplete argument: " + arg;
      return std::nullopt;
    }
  }
  if (options.answers.empty()) {
    error = "--answers FILE is required";
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tesser;
  ::umask(077);
  std::string error;
  const auto options = Parse(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "setup-headless: " << error << "\n\n" << kUsage;
    return 2;
  }
  try {
    const THeadlessAnswers answers = ReadAnswerFile(options->answers);
    THeadlessRun run;
    run.StopAt = options->stop_at;
    if (options->ask_password) {
      TTerminalPrompt terminal;
      run.Password = AskNewPassword(terminal);
    }
    // The set-up folder is the program's own; the name it runs under may be a link's.
    SetupEnv env = ProgramSetupEnv(ExecutableFolder() + std::filesystem::path(argv[0]).filename().string());
    TStagingFolder staging;
    env.StagingFolder = staging.Path();
    THeadlessPrompts prompts(answers.Prompts, std::cerr);
    env.Prompts = &prompts;
    env.MakeEngine = [] { return std::make_unique<THeadlessTesserMGR>(); };
    run.RandomBytes = env.RandomBytes;
    TSetupController controller(env);
    return RunHeadlessWalk(controller, answers, prompts, run, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "setup-headless: " << e.what() << "\n";
    return 1;
  }
}
