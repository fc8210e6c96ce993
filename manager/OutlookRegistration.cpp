/*
 * Installs and removes the mail client's form, folder and registry values, driving the client
 * through an automation object that a factory supplies. Publishing the form and adding the folder
 * each ask the factory for an object of their own and do nothing when it gives none. Installation
 * runs the form first, then the folder, then the registry, so an exception from the form leaves
 * the other two undone.
 */
#include "manager/OutlookRegistration.h"

#include "platform/PathNames.h"
#include "platform/Registry.h"

namespace tesser {

std::unique_ptr<IOutlookAutomation> CreateOutlookApplication() { return nullptr; }

void PublishOutlookForm(const TOutlookFactory& factory, const std::string& template_path,
                        const std::string& form_name, int registry) {
  const std::unique_ptr<IOutlookAutomation> outlook = factory();
  if (!outlook) return;
  outlook->CreateItemFromTemplate(template_path);
  outlook->SetFormName(form_name);
  outlook->SetFormDisplayName(form_name);
  outlook->PublishForm(registry);
}

void AddOutlookFolder(const TOutlookFactory& factory, const std::string& folder_name, int default_folder) {
  const std::unique_ptr<IOutlookAutomation> outlook = factory();
  if (!outlook) return;
  try {
    if (!outlook->GetNameSpace("MAPI")) return;
    // This inner handler keeps a failed AddFolder from jumping past Quit, so the client is still
    // told to close when the folder already exists.
    try {
      outlook->AddFolder(default_folder, folder_name);
    } catch (const std::exception&) {
      // The folder is there from an earlier installation.
    }
    outlook->Quit();
  } catch (const std::exception&) {
    // A client without a store has nowhere to put the folder.
  }
}

void AddOutlookProductFolder(const TOutlookFactory& factory) { AddOutlookFolder(factory, "TesserMail", kSentItemsFolder); }

bool RegisterExchangeExtension() {
  try {
    Registry registry(RootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kExchangeExtensionsKey, false)) return false;
    registry.WriteString(kOutlookSetupExtension, kOutlookSetupExtensionValue);
    registry.WriteString(kSecureMessageExtension, kSecureMessageExtensionValue);
    return true;
  } catch (const ESettingsFileError&) {
    return false;
  }
}

void RemoveExchangeExtension() {
  try {
    Registry registry(RootKey::HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(kExchangeExtensionsKey, false)) registry.DeleteValue(kSecureMessageExtension);
  } catch (const ESettingsFileError&) {
    // Nothing we could remove.
  }
}

bool InstallOutlookExtensions(const TOutlookFactory& factory, const std::string& program_folder) {
  try {
    PublishOutlookForm(factory, JoinPath(program_folder, kOutlookFormTemplate), kOutlookFormName,
                       kPersonalFormsRegistry);
    AddOutlookProductFolder(factory);
    // The answer is not looked at: a client without its extension key still counts as installed,
    // and only an exception makes this function answer false.
    RegisterExchangeExtension();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tesser
