#include "setup/FileTypes.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "platform/PathNames.h"
#include "platform/XdgFolders.h"
#include "setup/WholeFile.h"

namespace tesser {
namespace {

std::string MimeFolder() { return JoinPath(XdgDataHome(), "mime"); }

}  // namespace

std::string FileTypesPackage() {
  struct FileType {
    const char* type;
    const char* alias;    // the content type the registry names, or nullptr
    const char* comment;  // the class's description, or nullptr
    std::initializer_list<const char*> globs;
  };
  // Globs in lower case: shared-mime-info matches them ignoring case unless told otherwise.
  const FileType types[] = {
      {kQorFileType, "application/tessermail", nullptr, {"*.qor", "*.twk"}},
      {kQorAuthOkType, nullptr, nullptr, {"*.qo1"}},
      {kQorAuthFailedType, nullptr, nullptr, {"*.qo0"}},
      {kEncryptedFileType, nullptr, "QOR TesserMail encrypted archive", {"*.twf"}},
  };
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const FileType& t : types) {
    xml += "  <mime-type type=\"" + std::string(t.type) + "\">\n";
    if (t.comment) xml += "    <comment>" + std::string(t.comment) + "</comment>\n";
    if (t.alias) xml += "    <alias type=\"" + std::string(t.alias) + "\"/>\n";
    for (const char* glob : t.globs) xml += "    <glob pattern=\"" + std::string(glob) + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  return xml + "</mime-info>\n";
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
