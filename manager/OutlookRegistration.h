#pragma once
// The secure message form and the extension of the Exchange/Outlook mail client: the form template
// published under "SecureMessage", a folder named after the product in the client's store, and the two
// registry values that make the client load the extension. The client is driven through its automation
// object; on Linux no mail client offers one, so the factory the program uses creates nothing and the
// publication and the folder return quietly. The registry values are written only where the client's
// extension key already exists.
//
// Failure contract: PublishOutlookForm passes on what the automation raises once the object exists;
// AddOutlookFolder and the registry calls never raise; InstallOutlookExtensions catches everything and
// answers false.
#include <functional>
#include <memory>
#include <string>

#include "platform/Exception.h"

namespace tesser {

// What a client's automation object raises.
TM_DECLARE_EXCEPTION(EOutlookAutomation, Exception);

inline constexpr char kExchangeExtensionsKey[] = "\\SOFTWARE\\Microsoft\\Exchange\\Client\\Extensions";
inline constexpr char kOutlookSetupExtension[] = "Outlook Setup Extension";
inline constexpr char kOutlookSetupExtensionValue[] =
    "4.0;Vellum32.dll;7;000000000000000;0000000000;TesserMail Secure Message";
inline constexpr char kSecureMessageExtension[] = "TesserMail Secure Message";
inline constexpr char kSecureMessageExtensionValue[] = "4.0;Vellum32.dll;1;;1111100";
inline constexpr char kOutlookFormTemplate[] = "TesserForm.oft";
inline constexpr char kOutlookFormName[] = "SecureMessage";
inline constexpr int kPersonalFormsRegistry = 2;
inline constexpr int kSentItemsFolder = 5;
inline constexpr char kOutlookIncompatibleText[] =
    "The Outlook extension is not compatible with your version of windows.\r\nPlease refer to the TesserMail "
    "website for further information";
inline constexpr char kOutlookRemovedText[] = "Outlook Extension Removed";

// The calls of the client's object model that the registration makes, on one "Outlook.Application".
class IOutlookAutomation {
 public:
  virtual ~IOutlookAutomation() = default;
  // CreateItemFromTemplate(path): the item's form description becomes the one the next three act on.
  virtual void CreateItemFromTemplate(const std::string& path) = 0;
  virtual void SetFormName(const std::string& name) = 0;
  virtual void SetFormDisplayName(const std::string& name) = 0;
  virtual void PublishForm(int registry) = 0;
  // GetNameSpace(type); false when the client has none.
  virtual bool GetNameSpace(const std::string& type) = 0;
  // GetDefaultFolder(number).Folders.Add(name).
  virtual void AddFolder(int default_folder, const std::string& name) = 0;
  virtual void Quit() = 0;
};

// Creates "Outlook.Application"; nullptr when that fails.
using TOutlookFactory = std::function<std::unique_ptr<IOutlookAutomation>()>;
// What the programs use here: no mail client offers the automation, so it always gives nullptr.
std::unique_ptr<IOutlookAutomation> CreateOutlookApplication();

void PublishOutlookForm(const TOutlookFactory& factory, const std::string& template_path,
                        const std::string& form_name, int registry);
void AddOutlookFolder(const TOutlookFactory& factory, const std::string& folder_name, int default_folder);
void AddOutlookProductFolder(const TOutlookFactory& factory);
// True when both values were written: the key must exist already.
bool RegisterExchangeExtension();
// Deletes the value "TesserMail Secure Message"; "Outlook Setup Extension" stays. Errors are ignored.
void RemoveExchangeExtension();

// "Install Outlook Extensions": the form from program_folder, the product folder, the registry values.
// False when a step raised: the caller shows kOutlookIncompatibleText.
bool InstallOutlookExtensions(const TOutlookFactory& factory, const std::string& program_folder);

}  // namespace tesser
