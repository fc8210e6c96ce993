#pragma once
// One file of the set-up medium copied into the installation when the medium has it.
#include <string>
#include <string_view>

namespace tesser {

// When source_folder + name is a file, copies it to target_folder + name (the folder made when missing),
// replacing any file there in one step so a program that has the old one open keeps it. True when copied;
// false when the file is not there, the name is not a plain file name, or the copy failed (nothing is
// left behind). Never raises.
bool CopyFileIfPresent(const std::string& source_folder, std::string_view name, const std::string& target_folder);

}  // namespace tesser
