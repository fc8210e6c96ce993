// What "FLX", "CKX", "Sig&n" and "Sign" open: the sign dialog for a command line's paths or the viewer's
// files, and the verify dialog on a signature file. Both run with the inactivity timer stopped.
#include <QTimer>

#include "desktop/ViewerPaths.h"
#include "desktop/ui/SignForm.h"
#include "desktop/ui/TesserForm.h"
#include "desktop/ui/VerifyForm.h"

namespace tesser {

// "FLX"; "Sig&n" and "Sign".
void TTesserForm::SignDialog(const std::vector<std::string>& paths, bool from_command_line) {
  if (!from_command_line && !viewer_->HasItems()) return;
  TSignFileSource source;
  source.CommandLine = from_command_line;
  if (from_command_line) {
    source.Collect = [paths](bool) { return ExpandFileList(paths).Files; };
  } else {
    source.Collect = [this](bool all_files) {
      std::vector<std::string> files;
      viewer_->CollectSelectedFiles(files, all_files);
      return files;
    };
  }
  TWTimer->stop();
  {
    TSignForm form(*file_set_, forms_.Sign, TSignMode::Sign, std::move(source), this);
    form.Messages = messages_;
    form.exec();
  }
  RestartInactivityTimer();
}

// "CKX": the first path; without one there is nothing to verify.
void TTesserForm::VerifyDialog(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  TWTimer->stop();
  {
    TVerifyForm form(*file_set_, forms_.Verify, this);
    if (form.LoadSignatureFile(paths.front()))
      form.exec();
    else
      messages_->ShowError(texts_.NotASignature);
  }
  RestartInactivityTimer();
}

}  // namespace tesser
