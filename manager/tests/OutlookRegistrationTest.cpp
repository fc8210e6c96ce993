#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "manager/OutlookRegistration.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

// A mail client's automation that records the calls; fail_at names the call that raises.
class TRecordingOutlook : public IOutlookAutomation {
 public:
  // The list is held by reference because the installer owns this object; the test reads the calls
  // from its own list afterwards.
  TRecordingOutlook(Strings& calls, std::string fail_at) : calls_(calls), fail_at_(std::move(fail_at)) {}
  void CreateItemFromTemplate(const std::string& path) override { Call("CreateItemFromTemplate " + path); }
  void SetFormName(const std::string& name) override { Call("Name " + name); }
  void SetFormDisplayName(const std::string& name) override { Call("DisplayName " + name); }
  void PublishForm(int registry) override { Call("PublishForm " + std::to_string(registry)); }
  bool GetNameSpace(const std::string& type) override {
    Call("GetNameSpace " + type);
    return true;
  }
  void AddFolder(int folder, const std::string& name) override {
    Call("Folders.Add " + std::to_string(folder) + " " + name);
  }
  void Quit() override { Call("Quit"); }

 private:
  void Call(const std::string& call) {
    calls_.push_back(call);
    // The call is recorded before it can fail, so a refused call is the last entry. The comparison
    // is by prefix: "Folders.Add" matches "Folders.Add 5 TesserMail", while the default "never"
    // matches none of the calls.
    if (call.starts_with(fail_at_)) throw EOutlookAutomation("the client refused " + call);
  }
  Strings& calls_;
  std::string fail_at_;
};

class OutlookRegistrationTest : public ::testing::Test {
 protected:
  TOutlookFactory Factory(const std::string& fail_at = "never") {
    return [this, fail_at] { return std::make_unique<TRecordingOutlook>(calls_, fail_at); };
  }
  static void MakeExtensionsKey() {
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kExchangeExtensionsKey, true));
    // An earlier value is put in place so that the install test can show it being replaced.
    machine.WriteString(kOutlookSetupExtension, "the client's own");
  }
  static std::string Value(const char* name) {
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    // A missing key gives "<no key>", which stays distinct from a missing value in an existing
    // key, read as an empty string.
    return machine.OpenKeyReadOnly(kExchangeExtensionsKey) ? machine.ReadString(name) : "<no key>";
  }

  testing::TFixtureRoot root_;
  Strings calls_;
};

TEST_F(OutlookRegistrationTest, InstallingPublishesTheFormAddsTheFolderAndRegistersTheExtension) {
  MakeExtensionsKey();
  EXPECT_TRUE(InstallOutlookExtensions(Factory(), "/opt/tm/"));
  EXPECT_EQ(calls_, (Strings{"CreateItemFromTemplate /opt/tm/TesserForm.oft", "Name SecureMessage",
                             "DisplayName SecureMessage", "PublishForm 2", "GetNameSpace MAPI",
                             "Folders.Add 5 TesserMail", "Quit"}));
  EXPECT_EQ(Value(kOutlookSetupExtension),
            "4.0;Vellum32.dll;7;000000000000000;0000000000;TesserMail Secure Message");
  EXPECT_EQ(Value(kSecureMessageExtension), "4.0;Vellum32.dll;1;;1111100");
}

TEST_F(OutlookRegistrationTest, AnExistingFolderIsNoErrorButAFailingPublicationIs) {
  // The refused folder is passed over: the result is still true and Quit still follows.
  EXPECT_TRUE(InstallOutlookExtensions(Factory("Folders.Add"), "/opt/tm/"));
  EXPECT_EQ(calls_.back(), "Quit");
  calls_.clear();
  // A refused publication ends the run at once, so neither the folder calls nor Quit come after
  // it.
  EXPECT_FALSE(InstallOutlookExtensions(Factory("PublishForm"), "/opt/tm/"));
  EXPECT_EQ(calls_.back(), "PublishForm 2");
}

TEST_F(OutlookRegistrationTest, WithoutAClientOnlyAnExistingExtensionKeyIsWritten) {
  EXPECT_EQ(CreateOutlookApplication(), nullptr);
  // The factory yields null, yet this counts as success. The extension key is also absent, which
  // makes the direct registration return false without affecting the installer's result.
  EXPECT_TRUE(InstallOutlookExtensions(CreateOutlookApplication, "/opt/tm/"));
  EXPECT_FALSE(RegisterExchangeExtension());
  EXPECT_EQ(Value(kSecureMessageExtension), "<no key>");  // never created
  MakeExtensionsKey();
  EXPECT_TRUE(RegisterExchangeExtension());
  EXPECT_EQ(Value(kSecureMessageExtension), kSecureMessageExtensionValue);
}

TEST_F(OutlookRegistrationTest, RemovingDeletesOnlyTheSecureMessageValue) {
  RemoveExchangeExtension();  // nothing there: no error
  MakeExtensionsKey();
  ASSERT_TRUE(RegisterExchangeExtension());
  RemoveExchangeExtension();
  // An empty string rather than "<no key>" shows that the value went and the key stayed.
  EXPECT_EQ(Value(kSecureMessageExtension), "");
  EXPECT_EQ(Value(kOutlookSetupExtension), kOutlookSetupExtensionValue);
}

}  // namespace
}  // namespace tesser
