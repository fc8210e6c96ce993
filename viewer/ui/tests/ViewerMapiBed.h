#pragma once
// Simple MAPI for one installation of the test bed while it lives: our provider in its program folder
// with a private mail store, and the viewer's [POSTGLASSER] UseMAPI and EncryptMAPI as given.
#include <filesystem>

#include "mail/MapiLibrary.h"
#include "mail/tests/MapiFixture.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "viewer/ui/tests/ViewerInstallBed.h"

namespace tesser::testing {

class ScopedMapi {
 public:
  ScopedMapi(const TViewerInstallation& who, bool use_mapi, bool encrypt_mapi) : folder_(who.folder) {
    InstallMapi(who.folder, store);
    SetMapi(use_mapi, encrypt_mapi);
  }
  ~ScopedMapi() {
    ReleaseMapiLibrary();
    std::error_code ignored;
    std::filesystem::remove(folder_ / kMapiLibraryName, ignored);
    SetMapi(false, false);
  }
  ScopedMapi(const ScopedMapi&) = delete;
  ScopedMapi& operator=(const ScopedMapi&) = delete;

  MapiTestStore store;

 private:
  static void SetMapi(bool use_mapi, bool encrypt_mapi) {
    IniFile ini(SettingsFilePath());
    ini.WriteBool("POSTGLASSER", "UseMAPI", use_mapi);
    ini.WriteBool("POSTGLASSER", "EncryptMAPI", encrypt_mapi);
  }

  std::filesystem::path folder_;
};

}  // namespace tesser::testing
