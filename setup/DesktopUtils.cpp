/*
 * Writes the registry keys that tie the context-menu class to all files, to folders and to the
 * .twf type, then copies the server DLL. The same class ID appears as handler value, as file-type
 * CLSID and as the CLSID key's own name, so these entries must agree.
 */
#include "setup/DesktopUtils.h"

#include "setup/CommandText.h"
#include "setup/CopyFileIfPresent.h"
#include "setup/RegistryBlock.h"

namespace tesser {

void DesktopUtils(const std::string& program_folder, const std::string& setup_folder,
                  const std::string& system_folder) {
  constexpr auto kClasses = RootKey::HKEY_CLASSES_ROOT;
  const std::string desktop = program_folder + "TesserDesktop";
  const std::string class_key = std::string("\\CLSID\\") + kContextMenuClass;
  WriteRegistryBlock(kClasses, "\\*\\shellex\\ContextMenuHandlers\\TesserMailDesktopMenu",
                     {{"", kContextMenuClass}});
  WriteRegistryBlock(kClasses, "\\.twf", {{"", "TesserMail.Encrypted.File"}});
  WriteRegistryBlock(kClasses, "\\TesserMail.Encrypted.File", {{"", "QOR TesserMail encrypted archive"}});
  WriteRegistryBlock(kClasses, "\\TesserMail.Encrypted.File\\CLSID", {{"", kContextMenuClass}});
  WriteRegistryBlock(kClasses, "\\TesserMail.Encrypted.File\\DefaultIcon", {{"", desktop + ",1"}});
  // The quotes round %1 keep an archive path with blanks together as one argument.
  WriteRegistryBlock(kClasses, "\\TesserMail.Encrypted.File\\Shell\\Open\\command",
                     {{"", CommandTextArgument(desktop) + " \"%1\""}});
  WriteRegistryBlock(kClasses, class_key, {{"", "TesserMail Desktop context menu handler"}});
  WriteRegistryBlock(kClasses, class_key + "\\InProcServer32",
                     {{"", kContextMenuServer}, {"ThreadingModel", "Apartment"}});
  WriteRegistryBlock(kClasses, "\\Folder\\shellex\\ContextMenuHandlers\\TesserMailDesktopMenu",
                     {{"", kContextMenuClass}});
  // InProcServer32 above holds the bare file name without a folder, so the DLL is put in the
  // system folder.
  CopyFileIfPresent(setup_folder, kContextMenuServer, system_folder);
}

}  // namespace tesser
