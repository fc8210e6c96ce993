// The manager's engine as a Qt program makes it: the gatherer on the Qt timer and the screen cursor, and
// new keys described by a person in the real dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <filesystem>

#include "engine/tests/EngineTestBed.h"
#include "engine/ui/LogonScreen.h"
#include "engine/ui/NewPrivateKey.h"
#include "engine/ui/QtTesserMGR.h"
#include "engine/ui/WorkBox.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;
using testing::TModalDriver;
using List = std::vector<std::string>;

// LogOnBob is a separate step because only some tests need a user with key folders; the others
// make their own manager.
class QtTesserMGRTest : public testing::EngineTestBed {
 protected:
  void SetUp() override {
    EngineTestBed::SetUp();
    // Off every window, so that no window sees the test's cursor moves.
    QCursor::setPos(6000, 7000);
  }

  // Bob logged on, with key folders of his own, allowed to list policies and make keys of both sides.
  std::unique_ptr<TQtTesserMGR> LogOnBob() {
    // The user and the folder entries are written before the manager is made and loads the
    // settings. Each folder is created too, and its entry ends with a slash.
    AddUser("Bob", "pw-Bob");
    IniFile users = Users();
    for (const char* side : {"PERSONALDB", "SHAREDDB"}) {
      const std::filesystem::path dir = folder.Path() / "Bob" / side;
      std::filesystem::create_directories(dir);
      users.WriteString("Bob", side, dir.string() + "/");
    }
    auto mgr = std::make_unique<TQtTesserMGR>();
    std::string typed = "pw-Bob";
    // This is EXPECT and not ASSERT because an ASSERT returns without a value, which does not
    // compile in a function that returns a pointer.
    EXPECT_TRUE(mgr->CheckPassword("Bob", typed));
    mgr->LoadUserSettings();
    // The level is set after the settings are loaded, so it holds whatever they contained.
    mgr->UserLevel = 0x47;
    return mgr;
  }
};

TEST_F(QtTesserMGRTest, SeedsAndGathersOnTheQtTimerFromTheScreenCursor) {
  TQtTesserMGR mgr;
  EXPECT_TRUE(mgr.SeedGiven()) << "seeded from the gatherer's first output";
  EXPECT_NO_THROW(mgr.RandomBytes());
  EXPECT_TRUE(mgr.PulseTimer().IsActive());
  EXPECT_EQ(mgr.PulseTimer().Interval(), 100ms);

  // The person moves the mouse between pulses: each pulse samples where the cursor stands.
  std::vector<QPoint> sampled;
  // The hook notes the position first and moves the cursor afterwards, so each noted point is the
  // one that pulse sampled. The move is needed because a cursor that stands still adds no byte.
  mgr.Gatherer().OnPulse = [&](TGatherEntropy&) {
    sampled.push_back(QCursor::pos());
    QCursor::setPos(QCursor::pos() + QPoint(7, 3));
  };
  const int start = mgr.Gatherer().WritePosition();
  ASSERT_TRUE(testing::WaitFor([&] { return sampled.size() >= 4; }));
  // The hook refers to sampled, which is destroyed before mgr, so it is taken off as soon as
  // enough pulses have run.
  mgr.Gatherer().OnPulse = nullptr;

  ASSERT_EQ(mgr.Gatherer().WritePosition() - start, static_cast<int>(sampled.size()));
  const std::span<const std::uint8_t> entropy = mgr.Gatherer().GetEntropy();
  ASSERT_GE(entropy.size(), sampled.size());
  // The newest bytes stand at the end of the entropy, so the last sampled.size() of them belong to
  // the pulses noted above, in the same order.
  const auto samples = entropy.last(sampled.size());
  // A byte holds the low four bits of x above the low four bits of y. A cursor at (6007, 7003)
  // gives 7 and 11, so the byte is 0x7B; the higher bits of x are cut off by the cast.
  for (std::size_t i = 0; i < sampled.size(); ++i)
    EXPECT_EQ(samples[i], static_cast<std::uint8_t>(sampled[i].x() << 4 | (sampled[i].y() & 15))) << i;
  mgr.SetSeed(entropy);
  EXPECT_NO_THROW(mgr.RandomBytes());
}

TEST_F(QtTesserMGRTest, ThePersonAnswersThroughTheQtDialogsOfItsProgram) {
  AddUser("Bob", "pw-Bob");
  // A new manager and driver are made for each flavour, so the count of dialogs starts from zero
  // each time.
  for (const TMgrFlavour flavour : {TMgrFlavour::Manager, TMgrFlavour::Desktop}) {
    TQtTesserMGR mgr(flavour);
    TModalDriver person;
    bool times_out = false;
    person.OnDialog = [&](QWidget& dialog) {
      auto& logon = static_cast<TLogonScreen&>(dialog);
      // A null Timeout() means that this logon has no time limit.
      times_out = logon.Timeout() != nullptr;
      logon.CancelButton().click();
    };
    EXPECT_FALSE(mgr.ShowLogonDialog());
    EXPECT_EQ(person.Dialogs(), 1);
    EXPECT_EQ(times_out, flavour == TMgrFlavour::Manager) << "the desktop's logon waits without limit";
  }
}

// What a please-wait window showed while it was up, and whether it is gone.
class TWorkBoxWatch : public QObject {
 public:
  struct TSeen {
    QString caption;
    QString text;
    bool new_key_dialog_open = false;
    // A QPointer turns null when its widget is deleted, so the test can ask whether the box is
    // gone without touching freed memory.
    QPointer<QWidget> box;
  };

  // A filter on the application sees the events of its objects before they do, so the watch has to
  // exist before the box is shown.
  TWorkBoxWatch() { qApp->installEventFilter(this); }
  ~TWorkBoxWatch() override { qApp->removeEventFilter(this); }

  std::vector<TSeen> seen;

 protected:
  // Caption and text are copied at the Show event because the box no longer exists when
  // CreateNewPrivateKey returns. Returning false lets the event go on to the box.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = dynamic_cast<TWorkBox*>(watched)) {
        bool dialog_open = false;
        for (const QWidget* w : QApplication::topLevelWidgets())
          dialog_open = dialog_open || (w->isVisible() && dynamic_cast<const TNewPrivateKey*>(w) != nullptr);
        seen.push_back({box->windowTitle(), box->ProgressDialog().text(), dialog_open, box});
      }
    return false;
  }
};

TEST_F(QtTesserMGRTest, CreateNewPrivateKeyThroughTheRealDialog) {
  // Strict is written first, yet the dialog is expected to offer Default first.
  Users().WriteString("Policies", "Strict", "Strict*PolicyData");
  Users().WriteString("Policies", "Default", "Default*PolicyData");
  const std::unique_ptr<TQtTesserMGR> mgr = LogOnBob();

  TModalDriver person;
  TWorkBoxWatch work_boxes;
  List owners_offered, policies_offered;
  person.OnDialog = [&](QWidget& widget) {
    // A cast to a reference throws std::bad_cast if some other dialog opens, instead of reading
    // the wrong type.
    auto& dialog = dynamic_cast<TNewPrivateKey&>(widget);
    for (int i = 0; i < dialog.Entity().count(); ++i)
      owners_offered.push_back(dialog.Entity().itemText(i).toStdString());
    for (int i = 0; i < dialog.SelectPolicy().count(); ++i)
      policies_offered.push_back(dialog.SelectPolicy().itemText(i).toStdString());
    EXPECT_EQ(dialog.SelectPolicy().currentIndex(), 0) << "the first policy is selected";
    EXPECT_EQ(dialog.SelectEmail().count(), 0) << "no own key has an address yet";

    dialog.Entity().setEditText(QStringLiteral("Robert"));
    dialog.Etype().setCurrentIndex(2);  // Organisation
    dialog.SelectPolicy().setCurrentText(QStringLiteral("Strict"));
    dialog.Expires().setDate(QDate(2031, 7, 9));
    dialog.KeyStrength().button(0)->click();  // STRONG
    // Of the four lines, the empty one and the one with only blanks are dropped; the other two are
    // stored joined by a comma.
    dialog.Aliases().setPlainText(QStringLiteral("rob@home.example\n\n  \nrobert@work.example"));
    dialog.BitBtn1().click();
  };

  // The call blocks while the hook above fills in the dialog, then makes and stores the key before
  // it returns.
  ASSERT_TRUE(mgr->CreateNewPrivateKey(false)) << mgr->LastError;

  EXPECT_EQ(person.Dialogs(), 1);
  EXPECT_TRUE(person.Messages().empty());
  EXPECT_EQ(owners_offered, List{});
  EXPECT_EQ(policies_offered, (List{"Default", "Strict"}));

  ASSERT_EQ(work_boxes.seen.size(), 1u);
  EXPECT_EQ(work_boxes.seen[0].caption, "Please Wait..");
  EXPECT_EQ(work_boxes.seen[0].text, "Creating New Private Key");
  EXPECT_FALSE(work_boxes.seen[0].new_key_dialog_open) << "the dialog has closed before the work starts";
  EXPECT_TRUE(work_boxes.seen[0].box.isNull()) << "the work box goes when the key is made";

  // Index 2 in the dialog is class 3, stored under the group name Organisation.
  EXPECT_EQ(mgr->OwnKey.KeyClass, 3);
  TKeyRecord key;
  // The key is fetched again by its id, so the checks below see what was stored and not what was
  // typed.
  ASSERT_TRUE(mgr->GetOwnKey(mgr->OwnKey.KeyId, false, key));
  EXPECT_EQ(key.OwnerName, "Robert");
  EXPECT_EQ(key.GroupName, "Organisation");
  EXPECT_EQ(key.KeyType, "QOR");
  EXPECT_EQ(key.Version, "QOR Strong 3.1-3");
  EXPECT_EQ(key.Policy, "Strict");
  EXPECT_EQ(key.Expires, EncodeDate(2031, 7, 9));
  EXPECT_EQ(key.Addresses, "rob@home.example,robert@work.example");
  EXPECT_GT(key.Block1Len, 0);
  EXPECT_GT(key.Block2Len, 0);

  // The next dialog offers the new key's owner and addresses.
  person.OnDialog = [&](QWidget& widget) {
    auto& dialog = dynamic_cast<TNewPrivateKey&>(widget);
    EXPECT_EQ(dialog.Entity().itemText(0), "Robert");
    ASSERT_EQ(dialog.SelectEmail().count(), 2);
    EXPECT_EQ(dialog.SelectEmail().itemText(1), "robert@work.example");
    dialog.BitBtn2().click();
  };
  // Cancelling makes the call return false before any work starts. The driver counts on from the
  // first dialog, hence two.
  EXPECT_FALSE(mgr->CreateNewPrivateKey(false));
  EXPECT_EQ(person.Dialogs(), 2);
  EXPECT_EQ(work_boxes.seen.size(), 1u) << "cancelled: no work box";
}

}  // namespace
}  // namespace tesser
