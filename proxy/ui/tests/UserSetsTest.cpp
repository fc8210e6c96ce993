// "Change User Settings": the dialog filled from the users file and WS.INI, "&Update" storing every value
// and the auto log-off, Cancel storing nothing.
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <atomic>
#include <fstream>

#include "platform/DateTime.h"
#include "proxy/ui/ServerForm.h"
#include "proxy/ui/tests/ProxyUiTestBed.h"

namespace tesser::testing {
namespace {

// Reads the file byte for byte, so line ends count in a comparison. A file that cannot be opened
// gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every test starts from the same stored options and a clock that stands still until the test
// moves it, so idle time is exact and nothing has to be waited for.
class UserSetsTest : public ProxyUiTestBed {
 protected:
  void SetUp() override {
    ProxyUiTestBed::SetUp();
    AddUser("Administrator", "");
    IniFile users = Users();
    // The two types and the two sizes differ from each other, so a dialog that mixed up
    // compression and encryption would fail the checks.
    users.WriteInteger("Administrator", "COMPTYPE", 2);
    users.WriteInteger("Administrator", "COMPSIZE", 48000);
    users.WriteInteger("Administrator", "ENCTYPE", 1);
    users.WriteInteger("Administrator", "ENCSIZE", 20000);
    users.WriteBool("Administrator", "HIDEPROG", true);
    IniFile settings = Settings();
    settings.WriteBool("WORKSTATION", "SHARE", true);
    settings.WriteBool("STARTUP", "STARTUP", false);
    settings.WriteInteger("DESKTOP", "TIMEOUT", 0);
    now = std::chrono::system_clock::now();
    // The clock reads now through this fixture. The value is atomic so that it can be read from
    // another thread while the test moves it.
    SetClock([this] { return now.load(); });
    loop = std::make_unique<TEventLoop>();
    host = std::make_unique<TQtRootHost>(*loop);
    root = std::make_unique<TRootServer>(host->Host(), "tesser");
    form = std::make_unique<TServerForm>(*root);
    ASSERT_TRUE(form->FormCreate());
  }
  void TearDown() override {
    form.reset();
    // The clock's lambda points into the fixture, so it is removed before the fixture is
    // destroyed.
    SetClock({});
    ProxyUiTestBed::TearDown();
  }
  // Opens the dialog from the menu; edit runs in it, then the named button is pressed.
  void ChangeSettings(const std::function<void(TUserSets&)>& edit, bool update) {
    TModalDriver driver;
    // The handler is set before the menu item is triggered, because it has to act while the modal
    // dialog is open. The reference cast throws if another kind of dialog comes up.
    driver.OnDialog = [&](QWidget& dialog) {
      auto& sets = dynamic_cast<TUserSets&>(dialog);
      if (edit) edit(sets);
      (update ? sets.Update : sets.Cancel)->click();
    };
    form->ChangeUserSettings1->trigger();
    // The checks inside edit run only if the dialog opened; without this count, a dialog that
    // never came would let them pass unseen.
    EXPECT_EQ(driver.Dialogs(), 1);
  }
  // Eleven pulses make a tick; the auto log-off looks at each tick.
  void OneTick() {
    for (int i = 0; i < 11; ++i) root->RootPulse();
  }

  std::atomic<std::chrono::system_clock::time_point> now;
  std::unique_ptr<TServerForm> form;
};

TEST_F(UserSetsTest, ShowsTheStoredValuesInTheDialogsRanges) {
  ChangeSettings(
      [](TUserSets& sets) {
        EXPECT_EQ(sets.objectName(), "UserSets");
        EXPECT_EQ(sets.windowTitle(), "User Settings");
        EXPECT_EQ(TUserSets::ItemIndex(*sets.SelectComp), 2);
        EXPECT_EQ(sets.CompMsg->value(), 48000);
        EXPECT_EQ(TUserSets::ItemIndex(*sets.SelectDec), 1);
        EXPECT_EQ(sets.DecSize->value(), 20000);
        EXPECT_TRUE(sets.ProgressDisplay->isChecked());
        EXPECT_TRUE(sets.PassShare->isChecked());
        EXPECT_FALSE(sets.StartLogon->isChecked());
        EXPECT_EQ(sets.AutoLogoff->value(), 0);
        // Both size boxes share one range, 4000 to 1000000 in steps of 16000; the stored 48000 and
        // 20000 lie inside it and are shown unchanged.
        for (const QSpinBox* size : {sets.CompMsg, sets.DecSize}) {
          EXPECT_EQ(size->minimum(), 4000);
          EXPECT_EQ(size->maximum(), 1000000);
          EXPECT_EQ(size->singleStep(), 16000);
        }
        EXPECT_EQ(sets.AutoLogoff->minimum(), 0);
        EXPECT_EQ(sets.AutoLogoff->maximum(), 120);
        EXPECT_EQ(sets.SelectComp->button(2)->text(), "Compress Messages of more than (bytes)");
        EXPECT_EQ(sets.SelectDec->button(2)->text(), "Decrypt Messages of less than (bytes) ");
        EXPECT_EQ(sets.Update->text(), "&Update");
      },
      false);
}

TEST_F(UserSetsTest, WithoutTheStartUpKeyTheProxyLogsOnAtStartAndTheDialogSaysSo) {
  form.reset();
  root.reset();
  // SetUp wrote this key in capitals, so the test counts on section and key names matching
  // whatever their case. The server and form are rebuilt because the key matters at the start.
  Settings().DeleteKey("StartUp", "StartUp");
  root = std::make_unique<TRootServer>(host->Host(), "tesser");
  form = std::make_unique<TServerForm>(*root);
  ASSERT_TRUE(form->FormCreate());
  EXPECT_TRUE(root->IsServiceLoggedOn()) << "logged on at start";
  ChangeSettings([](TUserSets& sets) { EXPECT_TRUE(sets.StartLogon->isChecked()); }, false);
  // With the key absent the read falls back to false. Had Cancel stored the checked box, it would
  // give true.
  EXPECT_FALSE(Settings().ReadBool("StartUp", "StartUp", false)) << "Cancel wrote nothing";
}

TEST_F(UserSetsTest, UpdateStoresEveryValueAndTheAutoLogoff) {
  ChangeSettings(
      [](TUserSets& sets) {
        // Each control is moved away from what SetUp stored (type 2 to 0, size 48000 to 64000,
        // time-out 0 to 5 and so on), so a value that Update left out would show up as the old
        // one.
        sets.SelectComp->button(0)->click();
        sets.CompMsg->setValue(64000);
        sets.SelectDec->button(2)->click();
        sets.DecSize->setValue(32000);
        sets.ProgressDisplay->setChecked(false);
        sets.PassShare->setChecked(false);
        sets.StartLogon->setChecked(true);
        sets.AutoLogoff->setValue(5);
      },
      true);
  const TUserOptions stored = root->Engine().LoadUserOptions("Administrator");
  // The fields are compression type and size, encryption type and size, then whether progress is
  // hidden.
  EXPECT_EQ(stored, (TUserOptions{0, 64000, 2, 32000, false}));
  const IniFile settings = Settings();
  // Each default is the opposite of what is expected, or 0 against 5, so a key that was never
  // written fails the check too.
  EXPECT_FALSE(settings.ReadBool("WORKSTATION", "SHARE", true));
  EXPECT_TRUE(settings.ReadBool("STARTUP", "STARTUP", false));
  EXPECT_EQ(settings.ReadInteger("DESKTOP", "TIMEOUT", 0), 5);

  // The dialog logged the service session on; five idle minutes later the tick logs it off.
  ASSERT_TRUE(root->IsServiceLoggedOn());
  // Four idle minutes are below the limit of five and the session stays; two more make six and it
  // ends. Moving the clock does nothing by itself, as the time is compared only at a tick.
  now = now.load() + std::chrono::minutes(4);
  OneTick();
  EXPECT_TRUE(root->IsServiceLoggedOn());
  now = now.load() + std::chrono::minutes(2);
  OneTick();
  EXPECT_FALSE(root->IsServiceLoggedOn());
}

TEST_F(UserSetsTest, CancelStoresNothing) {
  // Logging on comes before the files are read, so anything it writes is already in the texts
  // compared later. It also gives a wrongly applied auto log-off a session to end.
  form->LogOn1->trigger();
  const std::string users_before = FileText(Users().FileName());
  const std::string settings_before = FileText(Settings().FileName());
  ChangeSettings(
      [](TUserSets& sets) {
        sets.SelectComp->button(1)->click();
        sets.AutoLogoff->setValue(1);
        sets.PassShare->setChecked(false);
      },
      false);
  EXPECT_EQ(FileText(Users().FileName()), users_before);
  EXPECT_EQ(FileText(Settings().FileName()), settings_before);
  // Thirty minutes is far beyond the one minute chosen in the cancelled dialog, so the session
  // would be gone had that value taken effect.
  now = now.load() + std::chrono::minutes(30);
  OneTick();
  EXPECT_TRUE(root->IsServiceLoggedOn()) << "no auto log-off was set";
}

TEST(UserSetsDialog, ATypeOutsideTheItemsIsKeptAndSizesShowAtTheirRangesEnds) {
  TUserSets sets;
  TUserSetsValues values;
  // Types 7 and -1 match no item, and each number lies outside its box: 500 shows as 4000, 2000000
  // as 1000000, and a time-out of 500 as 120.
  values.Options = {7, 500, -1, 2000000, false};
  values.AutoLogoff = 500;
  sets.SetValues(values);
  EXPECT_EQ(TUserSets::ItemIndex(*sets.SelectComp), -1);
  EXPECT_EQ(TUserSets::ItemIndex(*sets.SelectDec), -1);
  EXPECT_EQ(sets.CompMsg->value(), 4000);
  EXPECT_EQ(sets.DecSize->value(), 1000000);
  EXPECT_EQ(sets.AutoLogoff->value(), 120);
  // With no item checked, Values gives back the types it was handed, 7 and -1, so showing the
  // dialog does not turn an unknown type into one of the items.
  const TUserSetsValues shown = sets.Values();
  EXPECT_EQ(shown.Options.CompType, 7);
  EXPECT_EQ(shown.Options.EncType, -1);
  // Goes from no checked item back to a valid type: the default values must check item 0, showing
  // that the earlier unknown type leaves nothing behind.
  sets.SetValues(TUserSetsValues{});
  EXPECT_EQ(TUserSets::ItemIndex(*sets.SelectComp), 0) << "a later value checks its item again";
}

}  // namespace
}  // namespace tesser::testing
