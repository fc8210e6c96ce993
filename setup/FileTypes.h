#pragma once
// The suite's file types as a Linux desktop reads them: a shared-mime-info package
// ($XDG_DATA_HOME/mime/packages/tessermail.xml) with one type per registry class, and the two databases
// (the MIME database and the applications folder's mimeinfo.cache) brought up to date, so a file manager
// opens the files with the group's entries that name the types. Never raises.
#include <chrono>
#include <string>

#include "platform/CommandRunner.h"

namespace tesser {

inline constexpr char kQorFileType[] = "application/x-tessermail-qorfile";
inline constexpr char kQorAuthOkType[] = "application/x-tessermail-qorauthok";
inline constexpr char kQorAuthFailedType[] = "application/x-tessermail-qorauthfailed";
inline constexpr char kEncryptedFileType[] = "application/x-tessermail-encrypted-file";

// How long each database update may take before it is given up.
inline constexpr std::chrono::seconds kDatabaseUpdateLimit{30};

// The package's text.
std::string FileTypesPackage();
// $XDG_DATA_HOME/mime/packages/tessermail.xml.
std::string FileTypesPackagePath();

// Writes the package, then runs update-mime-database on $XDG_DATA_HOME/mime and update-desktop-database
// on applications_folder, each waited for at most kDatabaseUpdateLimit; a missing or failing tool is
// skipped. False when the package could not be written (the updates still run).
bool RegisterFileTypes(const std::string& applications_folder, CommandRunner& runner);

}  // namespace tesser
