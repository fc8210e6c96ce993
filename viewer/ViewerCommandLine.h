#pragma once
// What a start of the viewer is asked to do, from its parameters (the program's name left out). The first
// parameter decides: none composes, "DIST" distributes the user's key, "MPI" shows a message file and
// saves it into the mail store; any other file by its extension, upper-cased: ".QO0" and ".QO1" are
// report files, ".TWK" a key file, anything else a message file. The path of a file mode is every
// parameter but "MPI" joined with single blanks, so that a path the shell passed in unquoted pieces
// comes together again before its extension is tested.
#include <string>
#include <vector>

namespace tesser {

enum class TViewerMode { Compose, Distribute, Mapi, ReportFailed, ReportSuccess, KeyFile, Message };

struct TViewerCommand {
  TViewerMode Mode = TViewerMode::Compose;
  std::string Path;                // the file modes
  std::vector<std::string> Words;  // "DIST": the parameters after it
};

TViewerCommand ParseViewerCommand(const std::vector<std::string>& parameters);

}  // namespace tesser
