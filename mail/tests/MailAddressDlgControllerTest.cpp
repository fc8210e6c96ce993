#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mail/MailAddressDlgController.h"

namespace tesser {
namespace {

TEST(MailAddressDlgControllerTest, OkCopiesTheFieldsCutTo255) {
  TMailAddressDlgController dialog;
  dialog.SetAddress(TmsMailAddress("Old", "old@x"));
  EXPECT_EQ(dialog.nameText, "Old");
  EXPECT_EQ(dialog.addressText, "old@x");
  dialog.nameText = std::string(300, 'n');
  dialog.addressText = "new@x";
  dialog.OKButtonClick();
  EXPECT_EQ(dialog.Address(), TmsMailAddress(std::string(255, 'n'), "new@x"));
}

TEST(MailAddressDlgControllerTest, CutNeverSplitsACharacter) {
  TMailAddressDlgController dialog;
  std::string name;
  for (int i = 0; i < 200; ++i) name += "\xC3\xA9";  // é, two bytes each
  dialog.nameText = name;                            // byte 255 is the second half of the 128th character
  dialog.addressText = std::string(254, 'x') + "\xE2\x82\xAC";  // a three-byte character across the limit
  dialog.OKButtonClick();
  EXPECT_EQ(dialog.Address().Name(), name.substr(0, 254));
  EXPECT_EQ(dialog.Address().Address(), std::string(254, 'x'));
}

TEST(MailAddressDlgControllerTest, CancelLeavesTheAddress) {
  TMailAddressDlgController dialog;
  dialog.SetAddress(TmsMailAddress("Kept", "kept@x"));
  dialog.nameText = "typed but cancelled";
  EXPECT_EQ(dialog.Address(), TmsMailAddress("Kept", "kept@x"));
}

// Older mail programs send names in Latin-1: shown readable, and kept byte for byte unless edited.
TEST(MailAddressDlgControllerTest, TextThatIsNotUtf8ComesBackUnchangedUnlessEdited) {
  const TmsMailAddress latin1("Ren\xE9 M\xFCller", "r\xE9@x");
  TMailAddressDlgController dialog;
  dialog.SetAddress(latin1);
  EXPECT_EQ(dialog.nameText, "Ren\xC3\xA9 M\xC3\xBCller");
  EXPECT_EQ(dialog.addressText, "r\xC3\xA9@x");
  dialog.OKButtonClick();
  EXPECT_EQ(dialog.Address(), latin1);

  dialog.SetAddress(latin1);
  dialog.addressText = "rene@x";  // only the address edited
  dialog.OKButtonClick();
  EXPECT_EQ(dialog.Address(), TmsMailAddress("Ren\xE9 M\xFCller", "rene@x"));

  dialog.SetAddress(latin1);
  dialog.nameText = "Ren\xC3\xA9" "e";  // typed, so UTF-8
  dialog.OKButtonClick();
  EXPECT_EQ(dialog.Address().Name(),
            "Ren\xC3\xA9"
            "e");

  // Bytes that only look like the start of a character are not UTF-8 either.
  for (const char* name : {"\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xF5\x80\x80\x80"}) {
    dialog.SetAddress(TmsMailAddress(name, "a@x"));
    EXPECT_NE(dialog.nameText, name) << name;
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.Address().Name(), name);
  }
}

// An editor the way the dialog uses the controller, with the typing scripted.
class ScriptedDialog : public TMailAddressEditor {
 public:
  ScriptedDialog(std::string name, std::string address, bool ok)
      : name_(std::move(name)), address_(std::move(address)), ok_(ok) {}
  void SetAddress(const TmsMailAddress& address) override { controller_.SetAddress(address); }
  bool Execute() override {
    controller_.nameText = name_;
    controller_.addressText = address_;
    if (ok_) controller_.OKButtonClick();
    return ok_;
  }
  const TmsMailAddress& Address() const override { return controller_.Address(); }

 private:
  TMailAddressDlgController controller_;
  std::string name_, address_;
  bool ok_;
};

TEST(MailAddressDlgControllerTest, EditThroughTheDialogUpdatesTheAddress) {
  TmsMailAddress address("Old", "old@x");
  SetAddressEditorFactory(
      [] { return std::make_unique<ScriptedDialog>(std::string(300, 'N'), "new@x", true); });
  EXPECT_TRUE(address.Edit());
  EXPECT_EQ(address, TmsMailAddress(std::string(255, 'N'), "new@x"));
  SetAddressEditorFactory([] { return std::make_unique<ScriptedDialog>("Other", "other@x", false); });
  EXPECT_FALSE(address.Edit());
  EXPECT_EQ(address, TmsMailAddress(std::string(255, 'N'), "new@x"));
  SetAddressEditorFactory(nullptr);
}

}  // namespace
}  // namespace tesser
