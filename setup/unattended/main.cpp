// setup-unattended: makes a TesserMail installation without asking anything (see setup/UnattendedArgs.h
// for the command line). Exit status 0 when the folder holds an installation afterwards, 1 when it could not
// be made or changed, 2 for a wrong command line.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "setup/TerminalPrompt.h"
#include "setup/UnattendedSetup.h"

namespace {

constexpr char kResolverFile[] = "/etc/resolv.conf";

std::string UserName() {
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const passwd* entry = ::getpwuid(::geteuid())) return entry->pw_name;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tesser;
  // Keys, verifiers and mail live here: nothing made now or later by the suite is for other users.
  ::umask(077);
  TUnattendedOptions options;
  try {
    options = ParseUnattendedArgs(std::vector<std::string>(argv + 1, argv + argc), UserName());
  } catch (const EUsage& e) {
    std::cerr << "setup-unattended: " << e.what() << "\n\n" << UnattendedUsage();
    return 2;
  }
  if (options.ShowHelp) {
    std::cout << UnattendedUsage();
    return 0;
  }
  const TInstallSettings& settings = options.Settings;
  try {
    std::unique_ptr<TTerminalPrompt> prompt;
    if (options.AskPassword) prompt = std::make_unique<TTerminalPrompt>();
    const TSetupResult result = RunUnattendedSetup(options, kResolverFile, prompt.get());
    switch (result.Outcome) {
      case TSetupOutcome::Installed:
        std::cout << "TesserMail is installed in " << settings.Folder << " for " << settings.UserName << " <"
                  << settings.Email << ">, key " << result.KeyId << ".\n";
        break;
      case TSetupOutcome::AlreadyInstalled:
        std::cout << settings.Folder << " holds a TesserMail installation already; nothing was changed.\n";
        break;
      case TSetupOutcome::PasswordChanged:
        std::cout << "The password is changed.\n";
        break;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "setup-unattended: " << e.what() << "\n";
    return 1;
  }
}
