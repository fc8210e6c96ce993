#pragma once
// The fixed texts of the desktop program: window captions, dialog texts, extensions and application
// texts, each record as the program reads it once at start. Nothing here fails.
#include <string>

namespace tesser {

// The version the program shows when the registry names none.
inline constexpr char kDesktopVersion[] = "3.0";

// Window captions; every dialog caption is the main caption followed by the dialog's own part.
struct TFormStrings {
  std::string Main;  // "TesserMail Desktop " + version
  std::string Encrypt;
  std::string Shredder;
  std::string Sign;
  std::string Verify;
  std::string Zip;
  std::string Extract;
  std::string Password;
  std::string ConfirmPassword;
  std::string FTP;
  std::string NewFTPAccount;
  std::string SignatureProperties = " File Signature Properties";  // follows the file name
  std::string Error = "Error";
  std::string About;
};

TFormStrings MakeFormStrings(const std::string& version);

struct TDialogStrings {
  std::string SelectFiles = "Select Files :";
  std::string Warning = "Warning :";
  std::string ShredWarning = "Once shredded, the files cannot be recovered";
  std::string Building = "Building file and folder list ...";
  std::string AlreadyExists = "already exists.  Overwrite ?";
  std::string EncryptError = "Error encrypting files";
  std::string DecryptError = "Error decrypting file ";
  std::string ReadError = "Could not read file ";
  std::string EnterPassword = "Please enter password to open file ";
  std::string ConfirmPassword = "Please re-enter password for confirmation :";
  std::string NoPassword = "You must enter a password for encryption";
  std::string IncorrectPassword = "Incorrect password";
  std::string NotASignature = "The file is not a valid TesserMail signature.";
};

struct TExtStrings {
  std::string Encrypted = ".twf";
  std::string Signature = ".twx";
  std::string Zip = ".zip";
  std::string Cab = ".cab";
  std::string Arj = ".arj";
  std::string Arc = ".arc";
  std::string Uue = ".uue";
  std::string Link = ".lnk";
};

struct TAppStrings {
  std::string Version;
  std::string AllFiles = "All files";
  std::string SelectedFiles = "Selected files";
  std::string CurrentUser = "Current User : ";
  std::string NoCurrentUser = "No current user";
  std::string EncryptedStem = "encrypted";  // default archive names: stem + N
  std::string ArchiveStem = "archive";
  std::string OpenFilter = "All files (*.*)|*.*";
};

TAppStrings MakeAppStrings(const std::string& version);

}  // namespace tesser
