// The running program's ear: hand-overs answered at once, acted on afterwards, never inside a modal
// dialog, and queued until the window is there.
#include <gtest/gtest.h>

#include <QDialog>
#include <future>
#include <string>
#include <vector>

#include "desktop/ui/InstanceListener.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/NamedInstance.h"

namespace tesser {
namespace {

using testing::WaitFor;

struct Received {
  std::vector<std::string> argv;
  std::string folder;
};

// A hand-over from another thread, so that this one runs the event loop that answers it.
std::future<std::optional<std::int32_t>> HandOverLater(const std::string& name,
                                                       std::vector<std::string> argv) {
  return std::async(std::launch::async, [name, argv] {
    return NamedInstance::HandOver(name, argv, "/from/here", {std::chrono::seconds(30), {}});
  });
}

bool Ready(const std::future<std::optional<std::int32_t>>& answer) {
  return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TEST(InstanceListener, AnswersAtOnceQueuesUntilTheHandlerAndWaitsForModalDialogs) {
  const std::string name = "TesserMail Desktop listener test";
  NamedInstance instance(name);
  ASSERT_TRUE(instance.Claimed());
  instance.SetHandOverAnswer(1);
  TInstanceListener listener(instance);
  std::vector<Received> received;

  // No window yet: answered, and kept.
  auto first = HandOverLater(name, {"TesserDesktop", "a"});
  ASSERT_TRUE(WaitFor([&] { return Ready(first); }, 30000));
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(listener.Waiting(), 1u);
  listener.SetHandler([&](const std::vector<std::string>& argv, const std::string& folder) {
    received.push_back({argv, folder});
  });
  ASSERT_TRUE(WaitFor([&] { return received.size() == 1; }, 30000));
  EXPECT_EQ(received[0].argv, (std::vector<std::string>{"TesserDesktop", "a"}));
  EXPECT_EQ(received[0].folder, "/from/here");

  // A modal dialog runs: the sender is answered, the command waits for the dialog to close.
  QDialog dialog;
  std::future<std::optional<std::int32_t>> second;
  std::size_t during_dialog = 99;
  testing::WhenIdle([&] {
    second = HandOverLater(name, {"TesserDesktop", "b"});
    WaitFor([&] { return Ready(second); }, 30000);
    WaitFor([] { return false; }, 300);  // time enough for a wrongly delivered command
    during_dialog = received.size();
    dialog.accept();
  });
  dialog.exec();
  EXPECT_EQ(during_dialog, 1u);
  EXPECT_EQ(second.get(), 1);
  ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }, 30000));
  EXPECT_EQ(received[1].argv, (std::vector<std::string>{"TesserDesktop", "b"}));

  // "quit" runs OnQuit; without one it is ignored.
  bool quit = false;
  listener.OnQuit = [&] { quit = true; };
  ASSERT_TRUE(NamedInstance::SendQuit(name));
  EXPECT_TRUE(WaitFor([&] { return quit; }, 30000));
}

}  // namespace
}  // namespace tesser
