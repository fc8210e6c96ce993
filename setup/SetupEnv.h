#pragma once
// Everything the wizard touches outside itself, handed in by the program (or a test): the set-up folder
// and the name the program runs under, a private staging folder for what detection records, the drive
// table, the system folder, a way to let events run while waiting, the command runner, the test whether
// a named instance runs, the login name, random bytes for a walk without a mouse, the resolver file whose
// servers name the DNS fields, the person's answers and the engine's maker. The registry is the one
// Registry::Folder() names.
#include <chrono>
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

// The login name of the user running the program; "" when it cannot be read.
std::string LogonUserName();
// Runs the message pump and waits a tenth of a second.
void PumpAndWaitAMoment();
// NamedInstance::IsRunning.
bool InstanceNameHeld(const std::string& name);
// The system's random bytes.
void SystemSampleBytes(std::span<std::uint8_t> out);

// Each member starts as the programs use it; the folders, the drive table, the person and the engine are
// the caller's.
struct SetupEnv {
  std::string SetupFolder;    // holds Script.txt, License.rtf ...; ends in "/"
  std::string FileName;       // of the running set-up program, without its folder
  std::string StagingFolder;  // private; detection's WS.INI; ends in "/"
  DriveTable Drives{{}};
  std::string SystemFolder;
  std::string ResolvConf = "/etc/resolv.conf";
  std::string LogonName = LogonUserName();
  // Lets pending events run and waits a moment.
  std::function<void()> PumpAndWait = PumpAndWaitAMoment;
  CommandRunner* Runner = &DefaultCommandRunner();
  // Whether some process holds the instance name.
  std::function<bool(const std::string& name)> NameHeld = InstanceNameHeld;
  std::function<void(std::span<std::uint8_t>)> RandomBytes = SystemSampleBytes;
  IEngineUi* EngineUi = nullptr;  // the mailbox passwords detection asks for; none: every one cancelled
  ISetupPrompts* Prompts = nullptr;
  std::function<std::unique_ptr<TTesserMGR>()> MakeEngine;  // none: no engine
  // The gateway pages' tests: the port the proxy's addresses are tried at, and how long a mail server
  // has for its greeting.
  std::uint16_t AddressTestPort = 25;
  std::chrono::milliseconds ServerReplyWait = std::chrono::seconds(30);
  // The clock the waits of the installation and of finishing measure with.
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };

  // The folder above the system folder, where a correspondent's "Distrib.ini" is delivered; ends in "/".
  std::string WindowsFolder() const;
};

// The environment of a set-up program run from program_path: its folder and file name, DriveTable::Load()
// and SystemFolder(). The staging folder, the person and the engine are the caller's. Raises as
// DriveTable::Load.
SetupEnv ProgramSetupEnv(const std::string& program_path);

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
