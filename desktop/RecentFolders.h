#pragma once
// The recent target folders of encryption ([ENCRYPT]) and extraction ([DECRYPT]) in the lists file
// "loc.ini": each folder a key with an empty value, most recent first, at most kMaxRecentFolders.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

inline constexpr std::size_t kMaxRecentFolders = 6;
inline constexpr char kEncryptFoldersSection[] = "ENCRYPT";
inline constexpr char kDecryptFoldersSection[] = "DECRYPT";

// Moves the folder to the top (folders compare exactly); the oldest falls off past kMaxRecentFolders.
void PushRecentFolder(std::vector<std::string>& list, const std::string& folder);

// Whether the folder can be written as a key and read back as the same text; one that cannot is used but
// not remembered.
bool RememberableFolder(std::string_view folder);

// The section's folders in file order, at most kMaxRecentFolders. A file that cannot be read gives an
// empty list and one line on standard error.
std::vector<std::string> ReadRecentFolders(const std::string& lists_file, std::string_view section);

// Replaces the section with the list in its order, in one atomic write that keeps every other section.
// Folders that cannot be remembered are left out, and so is one that, ignoring case as key names do,
// repeats a more recent one. A failed write leaves the file as it was and gives one line on standard
// error; it never raises.
void WriteRecentFolders(const std::string& lists_file, std::string_view section,
                        const std::vector<std::string>& list);

}  // namespace tesser
