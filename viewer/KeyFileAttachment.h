#pragma once
// The sender's public key as a file that goes with mail sent through Simple MAPI: the key header lines
// written as "MyKEYS.TWK" in the process's private folder, attached, and a note at the end of the body
// that says what to do with it.
#include <string>

namespace tesser {

class TSMTPFile;

inline constexpr char kKeyFileName[] = "MyKEYS.TWK";

// "\r\n\r\n\r\nDouble-Click on MYKEYS.TWK to add " + name + "(" + address + ")\r\nTesserMail Key to your
// Secure Address Book".
std::string KeyFileNote(const std::string& from_name, const std::string& from_email);

// Writes TesserHeaders as private_folder (ending in "/") + "MyKEYS.TWK", attaches it and appends the note
// for FromName and FromEmail. Nothing when there are no lines. Raises EFCreateError when the file cannot
// be written.
void AttachKeyFile(TSMTPFile& smtp, const std::string& private_folder);

}  // namespace tesser
