/*
 * Carries out the copy lists of a set-up script. The script is read into memory once, and CopyList
 * then goes over the same lines for each list, adding to one shared report. Registration comes
 * last because the third list may be what brings the control's library. An exception ends the run
 * and leaves the files copied so far in place.
 */
#include "setup/CopyFileScript.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/PathNames.h"
#include "setup/SetupError.h"
#include "setup/WholeFile.h"

namespace tesser {
namespace {

// A script is a few lines of names; more than this is not a script.
constexpr std::size_t kMaxScriptLines = 10000;

// The two dots are refused anywhere in the name, so "a..b" is turned down as well.
bool PlainFileName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name != ".";
}

std::vector<std::string> ReadLines(const std::string& script) {
  // No script, no lists (as no script leaves the product's defaults).
  std::error_code ec;
  // Only a script known to be absent counts as none; when the check itself fails, opening the file
  // decides.
  if (!std::filesystem::exists(script, ec) && !ec) return {};
  std::ifstream in(script, std::ios::binary);
  if (!in) throw ESetupError("The set-up script " + script + " cannot be read.");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The markers are compared whole, so a CR left at the end would keep them from matching.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lines.size() == kMaxScriptLines) throw ESetupError("The set-up script " + script + " is too long.");
    lines.push_back(std::move(line));
  }
  return lines;
}

// Outside a list only the start marker counts. A list without its stop marker runs to the end of
// the script, and a list may occur more than once.
void CopyList(const std::vector<std::string>& lines, std::string_view start, std::string_view stop,
              const std::string& setup, const std::string& target, TCopyScriptReport& report) {
  bool inside = false;
  for (const std::string& line : lines) {
    if (!inside) {
      inside = line == start;
      continue;
    }
    if (line == stop) {
      inside = false;
      continue;
    }
    if (line.empty()) continue;
    if (!PlainFileName(line)) {
      report.Refused.push_back(line);
      continue;
    }
    // Plain joining works because the folders end in "/".
    const std::string source = setup + line;
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      report.Skipped.push_back(line);
      continue;
    }
    const std::string to = target + line;
    // Cleared so that an error from an earlier call is not given as the reason.
    errno = 0;
    if (!CopyWholeFile(source, to)) {
      // Saved first, since building the message may change errno.
      const int error = errno;
      throw ESetupError("Cannot copy " + line + " into " + target + (error ? std::string(": ") + std::strerror(error) : ""));
    }
    report.Copied.push_back(to);
  }
}

}  // namespace

TCopyScriptReport CopyFileScript(const std::string& script, const TCopyScriptFolders& folders, CommandRunner& runner) {
  const std::vector<std::string> lines = ReadLines(script);
  TCopyScriptReport report;
  CopyList(lines, "START COPY", "STOP COPY", folders.Setup, folders.Program, report);
  // Only a network installation has the clients' folder.
  const std::string clients = folders.Program + "WSClient/";
  struct stat st {};
  if (::stat(clients.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    CopyList(lines, "NET START COPY", "NET STOP COPY", folders.Setup, clients, report);
  // If the folder cannot be made, the first file to be copied into it raises the error.
  std::error_code ignored;
  std::filesystem::create_directories(folders.System, ignored);
  CopyList(lines, "SYS START COPY", "SYS STOP COPY", folders.Setup, folders.System, report);

  const std::string control = ResolveExisting(folders.System, kControlLibrary);
  if (::stat(control.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    report.Registered = runner.Start({folders.Program + kRegisterProgram, "/s", control}) == 0;
  return report;
}

}  // namespace tesser
