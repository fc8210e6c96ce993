#include "viewer/KeyFileAttachment.h"

#include "mail/SMTPFile.h"
#include "platform/Stream.h"

namespace tesser {

std::string KeyFileNote(const std::string& from_name, const std::string& from_email) {
  return "\r\n\r\n\r\nDouble-Click on MYKEYS.TWK to add " + from_name + "(" + from_email + ")" + "\r\n" +
         "TesserMail Key to your Secure Address Book";
}

void AttachKeyFile(TSMTPFile& smtp, const std::string& private_folder) {
  if (smtp.TesserHeaders().Size() == 0) return;
  const std::string path = private_folder + kKeyFileName;
  {
    // The private folder is the process's own; a second send replaces the file it made before.
    FileStream file(path, FileMode::Create);
    const std::vector<std::uint8_t>& lines = smtp.TesserHeaders().Bytes();
    file.WriteBuffer(lines.data(), lines.size());
  }
  smtp.EmailFiles().push_back(path);
  smtp.AppendBody(KeyFileNote(smtp.FromName(), smtp.FromEmail()));
}

}  // namespace tesser
