#pragma once
// TSignatureCheck: reads a ".twx" file and judges each of its signatures on its own (the work behind the
// verify dialog's LoadSignatureFile). Every key it checks with comes from the file's own key blocks, so
// it needs none of the signer's keys.
//
// The signed file is looked for beside the ".twx" only: its recorded name gives just its last component.
// When it is not there, SpecifyFile is asked once for the file; the file chosen serves every later
// signature of the same ".twx".
//
// Failure contract: Load never raises. It returns False, with no signatures kept, when the file cannot be
// read, breaks a cap of SignatureFormat.h, or lacks a "Filename:" line or a signature block.
#include <functional>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/SignatureInfo.h"

namespace tesser {

// Asks the person for the signed file of the ".twx" ("Specify file"); "" when they cancel.
using TSignedFilePicker = std::function<std::string(const std::string& signature_file)>;

class TSignatureCheck {
 public:
  explicit TSignatureCheck(TDesktopFileSet& files) : files_(files) {}

  TSignedFilePicker SpecifyFile;

  bool Load(const std::string& signature_file);

  // The recorded file name's last component, as the dialogs label the file.
  const std::string& FileLabel() const { return label_; }
  const std::vector<TSignatureInfo>& Signatures() const { return signatures_; }

 private:
  TSignatureInfo Judge(const std::vector<std::string>& lines, const std::string& signature_file);
  // The file whose contents the signature is checked against, and the status the names give.
  int CheckSignedName(const std::string& name_key, const std::string& name_signature,
                      const std::string& signature_file, std::string& signed_file) const;

  TDesktopFileSet& files_;
  std::string recorded_name_;
  std::string label_;
  std::string chosen_file_;
  std::vector<TSignatureInfo> signatures_;
};

}  // namespace tesser
