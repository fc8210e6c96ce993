#include "setup/FileTypes.h"

#include <filesystem>
#include <system_error>

#include "platform/PathNames.h"
#include "platform/XdgFolders.h"
#include "setup/WholeFile.h"

namespace tesser {
namespace {

std::string MimeFolder() { return JoinPath(XdgDataHome(), "mime"); }

}  // namespace

std::string FileTypesPackage() {
  // Globs in lower case: shared-mime-info matches them ignoring case unless told otherwise.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") + kQorFileType + "\">\n"
         "    <alias type=\"application/tessermail\"/>\n"
         "    <glob pattern=\"*.qor\"/>\n"
         "    <glob pattern=\"*.twk\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"" + kQorAuthOkType + "\">\n"
         "    <glob pattern=\"*.qo1\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"" + kQorAuthFailedType + "\">\n"
         "    <glob pattern=\"*.qo0\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"" + kEncryptedFileType + "\">\n"
         "    <comment>QOR TesserMail encrypted archive</comment>\n"
         "    <glob pattern=\"*.twf\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string FileTypesPackagePath() { return JoinPath(JoinPath(MimeFolder(), "packages"), "tessermail.xml"); }

bool RegisterFileTypes(const std::string& applications_folder, CommandRunner& runner) {
  const std::string package = FileTypesPackagePath();
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(package).parent_path(), ignored);
  const bool written = WriteWholeFile(package, FileTypesPackage());
  // Either tool may be missing or fail: the desktop then just does not know the types yet.
  runner.StartAndWait({"update-mime-database", MimeFolder()}, kDatabaseUpdateLimit);
  runner.StartAndWait({"update-desktop-database", applications_folder}, kDatabaseUpdateLimit);
  return written;
}

}  // namespace tesser
