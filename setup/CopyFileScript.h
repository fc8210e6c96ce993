#pragma once
// The copy lists of the set-up script: the files of the set-up medium that go into the program folder
// ("START COPY" ... "STOP COPY"), its "WSClient" folder ("NET START COPY" ... "NET STOP COPY") and the
// system folder ("SYS START COPY" ... "SYS STOP COPY"), read in three passes in that order; marker lines
// match whole and in case. Then the control's library in the system folder is registered.
//
// Failure contract: a listed file the medium lacks is skipped; a name that is not a plain file name ("/",
// "\", "..") is refused and copies nothing; any other copy failure raises ESetupError naming the file.
// A missing script copies nothing; one that cannot be read raises ESetupError.
#include <string>
#include <vector>

#include "platform/CommandRunner.h"

namespace tesser {

// The control's library, registered after copying.
inline constexpr char kControlLibrary[] = "TesserOCX.ocx";
inline constexpr char kRegisterProgram[] = "regsvr";

struct TCopyScriptFolders {
  std::string Setup;    // the medium: the script and the files; ends in "/"
  std::string Program;  // ends in "/"
  std::string System;   // ends in "/"
};

struct TCopyScriptReport {
  std::vector<std::string> Copied;   // target paths
  std::vector<std::string> Skipped;  // names missing on the medium
  std::vector<std::string> Refused;  // names that are not plain file names
  bool Registered = false;           // the registration of the control was started
};

// The "WSClient" list is copied only when that folder exists (a network installation); the system folder
// is made when missing. Copies each listed file through CopyWholeFile (a hidden name renamed over the target, the mode kept);
// then, when the system folder holds kControlLibrary (its name found ignoring case), starts
// [Program + kRegisterProgram, "/s", that file] through runner without waiting.
TCopyScriptReport CopyFileScript(const std::string& script, const TCopyScriptFolders& folders, CommandRunner& runner);

}  // namespace tesser
