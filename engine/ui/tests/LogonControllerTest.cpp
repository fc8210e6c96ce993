/*
 * Checks the logon logic without a window, using a timer that ticks only on Fire. The controller
 * starts the timer when it is created, restarts it on input and on Showing, and stops it at Logon,
 * Cancel or time-out. Showing also resets the outcome to Cancel and reads the start-up setting
 * again, so the tests call it repeatedly to stand for the dialog coming up anew.
 */
#include <gtest/gtest.h>

#include "engine/tests/EngineTestBed.h"
#include "engine/ui/LogonController.h"
#include "engine/ui/tests/FakePulseTimer.h"

namespace tesser {
namespace {

using testing::FakePulseTimer;

class LogonControllerTest : public testing::EngineTestBed {
 protected:
  // Controllers keep a pointer to this timer; as a fixture member it outlives those made in a test
  // body.
  FakePulseTimer timer;
};

TEST_F(LogonControllerTest, TimesOutAsCancelledAndInputRestartsTheInterval) {
  TLogonController logon(&timer);
  EXPECT_TRUE(timer.running) << "the time-out runs from creation";
  EXPECT_EQ(timer.interval, std::chrono::milliseconds(60000));
  int timed_out = 0;
  logon.OnTimedOut = [&] { ++timed_out; };
  logon.SetUsers({"Administrator", "Bob"});
  logon.Showing();

  // Creation already started the timer, so the restarts are counted from here.
  const int before = timer.starts;
  logon.SetPassword("b");
  EXPECT_EQ(timer.starts, before + 1) << "typing restarts";
  logon.SetItemIndex(1);
  EXPECT_EQ(timer.starts, before + 2) << "changing the user restarts";
  logon.UserActivity();
  EXPECT_EQ(timer.starts, before + 3);

  logon.Logon();
  EXPECT_EQ(logon.Outcome(), TModalOutcome::Ok);
  // Shown again after an Ok: the old outcome must not survive.
  logon.Showing();
  EXPECT_EQ(logon.Outcome(), TModalOutcome::Cancel) << "cancel until a button is pressed";
  // Fire does nothing on a stopped timer, so this also proves that Showing started it again after
  // Logon.
  timer.Fire();
  EXPECT_EQ(timed_out, 1);
  EXPECT_EQ(logon.Outcome(), TModalOutcome::Cancel);
  EXPECT_FALSE(timer.running);
}

TEST_F(LogonControllerTest, ButtonsStopTheTimer) {
  TLogonController logon(&timer);
  logon.Logon();
  EXPECT_FALSE(timer.running);
  logon.Showing();
  EXPECT_TRUE(timer.running);
  logon.Cancel();
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(logon.Outcome(), TModalOutcome::Cancel);
}

TEST_F(LogonControllerTest, DesktopVariantHasNoTimeout) {
  // A null timer means no time-out, and input, showing and logging on must all cope with it.
  TLogonController logon(nullptr);
  EXPECT_FALSE(logon.HasTimeout());
  logon.SetPassword("x");
  logon.Showing();
  logon.Logon();
  EXPECT_EQ(logon.Outcome(), TModalOutcome::Ok);
}

TEST_F(LogonControllerTest, SelectsTheNamedUserElseTheFirst) {
  TLogonController logon(&timer);
  logon.SetUsers({"Administrator", "Bob", "Carol"});
  EXPECT_TRUE(logon.SelectUser("Carol"));
  EXPECT_EQ(logon.UserId(), "Carol");
  // An unknown name returns false but still moves the selection to the first user.
  EXPECT_FALSE(logon.SelectUser("Mallory"));
  EXPECT_EQ(logon.UserId(), "Administrator");
  logon.SetUsers({});
  EXPECT_FALSE(logon.SelectUser("Bob"));
  // With an empty list there is nothing to fall back to: index -1 and an empty id.
  EXPECT_EQ(logon.ItemIndex(), -1);
  EXPECT_EQ(logon.UserId(), "");
}

TEST_F(LogonControllerTest, StartUpSettingIsReadAtShowingAndWrittenAtOnce) {
  TLogonController logon(&timer);
  logon.Showing();
  EXPECT_TRUE(logon.AutoStartUp()) << "a missing key reads as ticked";
  EXPECT_FALSE(Settings().ValueExists("StartUp", "StartUp")) << "showing writes nothing";

  logon.SetAutoStartUp(false);
  EXPECT_EQ(Settings().ReadString("StartUp", "StartUp", ""), "0");
  logon.Cancel();
  EXPECT_EQ(Settings().ReadString("StartUp", "StartUp", ""), "0") << "cancel keeps what the click wrote";
  logon.SetAutoStartUp(true);
  EXPECT_EQ(Settings().ReadString("StartUp", "StartUp", ""), "1");

  // Changed behind the controller's back, so only a fresh read in Showing can give false.
  Settings().WriteString("StartUp", "StartUp", "0");
  logon.Showing();
  EXPECT_FALSE(logon.AutoStartUp());
}

}  // namespace
}  // namespace tesser
