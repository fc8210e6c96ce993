/*
 * Supplies the defaults behind SetupEnv's replaceable functions and builds an environment from the
 * running program's path. The result still lacks a staging folder, prompts and an engine maker,
 * which the caller fills in. TStagingFolder ties its folder to an object's lifetime, so the object
 * must outlive every use of the path.
 */
#include "setup/SetupEnv.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "crypto/SystemRandom.h"
#include "platform/MessagePump.h"
#include "platform/NamedInstance.h"
#include "platform/SystemFolder.h"
#include "setup/SetupError.h"

namespace tesser {

std::string LogonUserName() {
  // The effective user's account entry wins; USER is consulted only when that gives no name.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr)
    return entry->pw_name;
  if (const char* user = std::getenv("USER"); user != nullptr) return user;
  return "";
}

void PumpAndWaitAMoment() {
  ProcessMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

bool InstanceNameHeld(const std::string& name) { return NamedInstance::IsRunning(name); }

void SystemSampleBytes(std::span<std::uint8_t> out) { SystemRandomBytes(out); }

std::string SetupEnv::WindowsFolder() const {
  std::string folder = SystemFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // "/win/system32/" is "/win/system32" by now and yields "/win/"; untrimmed, the last slash would
  // give back the system folder itself.
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

SetupEnv ProgramSetupEnv(const std::string& program_path) {
  namespace fs = std::filesystem;
  SetupEnv env;
  const fs::path program(program_path);
  env.SetupFolder = program.parent_path().string() + "/";
  env.FileName = program.filename().string();
  env.Drives = DriveTable::Load();
  env.SystemFolder = SystemFolder();
  return env;
}

TStagingFolder::TStagingFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "tessermail-setup-XXXXXX").string();
  // mkdtemp() writes the chosen name over the six X's, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw ESetupError("The set-up program cannot make its working folder in " + base.string() + ".");
  path_ = pattern + "/";
}

TStagingFolder::~TStagingFolder() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tesser
