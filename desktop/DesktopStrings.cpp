/*
 * Builds the texts that contain the version number; all other texts keep the initial values of
 * their structs.
 */
#include "desktop/DesktopStrings.h"

namespace tesser {

// Main must be set first, since the dialog captions are built on it: version "3.0" gives
// "TesserMail Desktop 3.0 Shredder". Error and SignatureProperties keep their defaults.
TFormStrings MakeFormStrings(const std::string& version) {
  TFormStrings forms;
  forms.Main = "TesserMail Desktop " + version;
  forms.Encrypt = forms.Main + " File Encryption";
  forms.Shredder = forms.Main + " Shredder";
  forms.Sign = forms.Main + " File Signing";
  forms.Verify = forms.Main + " File Signature Verification";
  forms.Zip = forms.Main + " Zip Archive";
  forms.Extract = forms.Main + " Zip Extraction";
  forms.Password = forms.Main + " Password Entry";
  forms.ConfirmPassword = forms.Main + " Confirm Password";
  forms.FTP = forms.Main + " Secure FTP";
  forms.NewFTPAccount = forms.Main + " New FTP Account";
  forms.About = "About TesserMail Desktop " + version;
  return forms;
}

TAppStrings MakeAppStrings(const std::string& version) {
  TAppStrings app;
  app.Version = version;
  return app;
}

}  // namespace tesser
