#include "viewer/MapiSave.h"

#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "mail/Email.h"
#include "mail/MapiLibrary.h"
#include "viewer/AttachmentFolder.h"

namespace tesser {
namespace {

std::vector<std::string> Addresses(const TmsAddressList& list) {
  std::vector<std::string> addresses;
  for (const TmsMailAddress& each : list) addresses.push_back(each.Address());
  return addresses;
}

// A folder of its own inside the given one for the copies; removed with them.
class TCopyFolder {
 public:
  explicit TCopyFolder(const std::string& inside) {
    std::string pattern = inside + "mapi-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~TCopyFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TCopyFolder(const TCopyFolder&) = delete;
  TCopyFolder& operator=(const TCopyFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

bool MessagetoSaveMAPI(const TmsMessage& message, const std::string& body, const std::string& folder) {
  try {
    if (!MapiAvailable()) LoadMapiLibrary();
    TCopyFolder copies(folder);
    if (copies.Path().empty()) return false;
    TEmail mail;  // no message is current: Save adds one
    mail.SetRecipient(Addresses(message.Recipients()));
    mail.SetCC(Addresses(message.CC()));
    mail.SetBcc(Addresses(message.BCC()));
    mail.SetAttachment(WriteAttachments(message.Attachments(), copies.Path()));
    mail.SetLongText(body);
    mail.SetSubject(message.Subject());
    return mail.Save() == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tesser
