#pragma once
// Everything the wizard touches outside itself, handed in by the program (or a test): the set-up folder
// and the name the program runs under, a private staging folder for what detection records, the drive
// table, the system folder, a way to let events run while waiting, the command runner, the test whether
// a named instance runs, the login name, random bytes for a walk without a mouse, the resolver file, the
// person's answers and the engine's maker. The registry is the one Registry::Folder() names.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/CryptoMGR.h"
#include "engine/EngineUi.h"
#include "platform/CommandRunner.h"
#include "platform/DriveTable.h"
#include "setup/SetupPrompts.h"

namespace tesser {

struct SetupEnv {
  std::string SetupFolder;    // holds Script.txt, License.rtf ...; ends in "/"
  std::string FileName;       // of the running set-up program, without its folder
  std::string StagingFolder;  // private; detection's WS.INI; ends in "/"
  DriveTable Drives{{}};
  std::string SystemFolder;
  std::string ResolvConf = "/etc/resolv.conf";
  std::string LogonName;
  // Lets pending events run and waits a moment (a tenth of a second in the programs).
  std::function<void()> PumpAndWait;
  CommandRunner* Runner = nullptr;
  // Whether some process holds the instance name.
  std::function<bool(const std::string& name)> NameHeld;
  std::function<void(std::span<std::uint8_t>)> RandomBytes;
  IEngineUi* EngineUi = nullptr;  // the mailbox passwords detection asks for
  ISetupPrompts* Prompts = nullptr;
  std::function<std::unique_ptr<TTesserMGR>()> MakeEngine;
};

// The environment of a set-up program run from program_path: its folder and file name, DriveTable::Load(),
// SystemFolder(), the login name, the default command runner, NamedInstance::IsRunning, the system's
// random bytes, and a wait of 100 ms that runs the message pump. The staging folder, the person and the
// engine are the caller's. Raises as DriveTable::Load.
SetupEnv ProgramSetupEnv(const std::string& program_path);

// The login name of the user running the program; "" when it cannot be read.
std::string LogonUserName();

// A private folder for one run, removed with its contents when the object goes. Raises ESetupError when
// it cannot be made.
class TStagingFolder {
 public:
  TStagingFolder();
  ~TStagingFolder();
  TStagingFolder(const TStagingFolder&) = delete;
  TStagingFolder& operator=(const TStagingFolder&) = delete;

  // Ends in "/".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tesser
