#pragma once
// The encrypt, extract and shred dialogs on a test installation: a logged-on desktop engine with its
// file set, the scripted message service, a scripted confirmation password box, and the program's
// paths pointing into the test's own folders.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/testing/ScriptedMessages.h"
#include "desktop/tests/ArchiveBed.h"
#include "desktop/ui/DialogContext.h"

namespace tesser::testing {

class DialogBed : public ArchiveBed {
 protected:
  void SetUp() override {
    ArchiveBed::SetUp();
    alice = Desktop("Alice");
    file_set = std::make_unique<TDesktopFileSet>(*alice);
  }

  TDialogContext Context() {
    TDialogContext context;
    context.FileSet = file_set.get();
    context.Messages = &messages;
    context.AskPassword = [this](const std::string& caption, const std::string& prompt) {
      confirmations.push_back(caption + "|" + prompt);
      return confirmation;
    };
    context.Dirs.WorkDir = work.Path().string() + "/";
    context.Dirs.DesktopDir = out.Path().string();
    context.Dirs.LocalListsFile = folder / "loc.ini";
    context.Dirs.IniFile = folder / "WS.INI";
    context.Forms = MakeFormStrings("3.0");
    context.Settings = &settings;
    return context;
  }

  std::unique_ptr<TTesserMGR> alice;
  std::unique_ptr<TDesktopFileSet> file_set;
  ScriptedMessages messages;
  std::optional<std::string> confirmation;  // what the confirmation box answers; nullopt: Cancel
  std::vector<std::string> confirmations;   // caption|prompt of each
  TDesktopSettings settings;
};

}  // namespace tesser::testing
