// Renders the content-scanner profile editor with a profile loaded into a PNG file:
// tm_scan_profile_shots [folder]
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/ui/Shots.h"
#include "manager/ScanProfileFile.h"
#include "manager/ui/ScanProfile.h"
#include "platform/Exception.h"

namespace tesser {
namespace {

// Opens the one profile it was given.
class TShownProfile : public IScanProfileDialogs {
 public:
  // The path is fixed at construction, so the editor's open request is answered at once and no
  // file dialog comes up.
  explicit TShownProfile(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> OpenPath() override { return path_; }
  // No path is offered for saving; the pictures need only the opening half of the interface.
  std::optional<std::string> SavePath() override { return std::nullopt; }

 private:
  std::string path_;
};

// The sample profile's folder, gone with the pictures taken.
class TScratch {
 public:
  // mkdtemp puts a unique ending in place of the six X's inside path_ itself, so path_ names the
  // real folder afterwards. If it throws, the destructor doesn't run, and there is no folder to
  // remove.
  TScratch() : path_((std::filesystem::temp_directory_path() / "tesser-shots-XXXXXX").string()) {
    if (!::mkdtemp(path_.data())) throw Exception("Cannot make a folder for the sample profile.");
  }
  // The error_code overload keeps remove_all from throwing on a file system error, which would end
  // the program if it left a destructor.
  ~TScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes the sample to disk and has the editor load it through its own open command, so the
// picture shows a profile that has gone through the file. The scratch folder is declared first and
// therefore goes last, after the editor is destroyed.
std::vector<TShot> RenderScanProfile(const std::string& folder) {
  const TScratch scratch;
  const std::string path = scratch / "Office.csp";
  TScanProfileData profile;
  profile.text_phrases = {"confidential", "top secret", "salary review", "internal only", "do not forward"};
  // Five weights for the five phrases, kept in the same order.
  profile.text_phrase_weights = {"40", "100", "60", "30", "50"};
  profile.banned_files = {".EXE", ".QO1", ".SCR", "application/x-msdownload"};
  profile.filter_files = {"FILE SIGNATURE.TXT", ".VCF"};
  profile.virus_enabled = true;
  profile.virus_action = 2;
  profile.logging = {true, true, true, false, false, true};
  WriteScanProfile(path, profile);
  TShooter shooter(folder);
  TShownProfile dialogs(path);
  // The editor gets a pointer to the dialogs, which are declared before it and so outlive it.
  TScanProfile editor(&dialogs);
  editor.OpenClick();
  shooter.Shoot(editor, "scan_profile");
  return shooter.Take();
}

}  // namespace
}  // namespace tesser

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_scan_profile_shots", tesser::RenderScanProfile);
}
