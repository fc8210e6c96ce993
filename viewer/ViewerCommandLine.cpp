/*
 * Maps the start parameters to a mode and its data. The keywords are tested before any joining, so
 * the extension matters only when neither is given.
 */
#include "viewer/ViewerCommandLine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tesser {
namespace {

std::string JoinWords(std::vector<std::string>::const_iterator first,
                      std::vector<std::string>::const_iterator last) {
  std::string joined;
  for (auto it = first; it != last; ++it) {
    if (it != first) joined += ' ';
    joined += *it;
  }
  return joined;
}

std::string UpperExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Taking unsigned char keeps bytes above 0x7F within the range toupper accepts.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension;
}

}  // namespace

TViewerCommand ParseViewerCommand(const std::vector<std::string>& parameters) {
  TViewerCommand command;
  if (parameters.empty()) return command;
  const std::string& first = parameters.front();
  // The keywords are compared with case, so "dist" is taken as the start of a path.
  if (first == "DIST") {
    command.Mode = TViewerMode::Distribute;
    command.Words.assign(parameters.begin() + 1, parameters.end());
    return command;
  }
  if (first == "MPI") {
    command.Mode = TViewerMode::Mapi;
    // The list is not empty here, so begin + 1 is valid; "MPI" alone gives an empty path.
    command.Path = JoinWords(parameters.begin() + 1, parameters.end());
    return command;
  }
  command.Path = JoinWords(parameters.begin(), parameters.end());
  // Needs the joined path: "My" and "Mail.twk" become "My Mail.twk", whose extension gives
  // KeyFile, while the first piece alone has none.
  const std::string extension = UpperExtension(command.Path);
  if (extension == ".QO0")
    command.Mode = TViewerMode::ReportFailed;
  else if (extension == ".QO1")
    command.Mode = TViewerMode::ReportSuccess;
  else if (extension == ".TWK")
    command.Mode = TViewerMode::KeyFile;
  else
    command.Mode = TViewerMode::Message;
  return command;
}

}  // namespace tesser
