// tesser-shellmenu [--pick "Menu/Item"] <path>...: plays the file manager's part for the context-menu
// handlers registered in the classes root. It shows the context menu of the paths as an indented tree, or
// with --pick invokes the command at that label path ("TesserMail Desktop/Encrypt to"). Status 0 when
// done; 1 when the command is not there or failed; 2 for a bad command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "contextmenu/ShellMenu.h"
#include "platform/ComClient.h"
#include "platform/HostWindow.h"

namespace {

constexpr char kUsage[] = "usage: tesser-shellmenu [--pick \"Menu/Item\"] <path>...\n";

int Run(const std::vector<std::string>& args) {
  std::string pick;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pick" && i + 1 < args.size() && pick.empty()) {
      pick = args[++i];
    } else if (args[i] == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[i].rfind("--", 0) == 0 || args[i].empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      std::error_code error;
      const std::filesystem::path path = std::filesystem::absolute(args[i], error);
      if (error || !std::filesystem::exists(std::filesystem::symlink_status(path))) {
        std::fprintf(stderr, "tesser-shellmenu: %s: no such file or folder\n", args[i].c_str());
        return 2;
      }
      paths.push_back(path.lexically_normal().string());
    }
  }
  if (paths.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int status = 0;
  {
    tesser::TShellMenu menu(paths);
    for (const std::string& problem : menu.Problems())
      std::fprintf(stderr, "tesser-shellmenu: %s\n", problem.c_str());
    if (pick.empty()) {
      std::fputs(tesser::MenuTreeText(menu.Menu()).c_str(), stdout);
    } else {
      std::string why;
      if (tesser::Failed(menu.Pick(pick, tesser::DesktopWindow(), why))) {
        std::fprintf(stderr, "tesser-shellmenu: %s\n", why.c_str());
        status = 1;
      }
    }
  }
  tesser::FreeUnusedLibraries();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tesser-shellmenu: %s\n", e.what());
    return 1;
  }
}
