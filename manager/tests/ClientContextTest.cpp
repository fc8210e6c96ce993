/*
 * Checks what one run's context hands out: the program folder, the path of the settings file, and
 * the set and restore routines registered per mail program type.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "manager/ClientContext.h"
#include "platform/ProgramFolder.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(ClientContextTest, FoldersAndRoutinesOfOneRun) {
  testing::TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  TClientContext context(folder, DriveTable({}));
  // No third argument was given, so the context falls back to the global ProgramFolder().
  EXPECT_EQ(context.ProgramFolder(), ProgramFolder());
  EXPECT_EQ(context.SettingsFile(), folder + "WS.INI");  // to be created under its own name
  std::ofstream(dir / "Ws.Ini") << "[WORKSTATION]\n";
  // Once a file exists, its own spelling is returned, which matters where file names are
  // case-sensitive.
  EXPECT_EQ(context.SettingsFile(), folder + "Ws.Ini");
  EXPECT_EQ(TClientContext(folder, DriveTable({}), "/opt/tm/").ProgramFolder(), "/opt/tm/");

  int set_calls = 0;
  context.SetRoutines(
      kDetectTurnPike, [&](TClientContext&, TMailClientRecord&, int) { ++set_calls; },
      [](TClientContext&, TMailClientRecord&) {});
  TMailClientRecord record = NewClientRecord();
  ASSERT_TRUE(context.SetRoutine(kDetectTurnPike));
  context.SetRoutine(kDetectTurnPike)(context, record, 1);
  EXPECT_EQ(set_calls, 1);
  EXPECT_TRUE(context.RestoreRoutine(kDetectTurnPike));
  // Type 1 has no routines registered here, and the other numbers lie outside the types; both give
  // a result that tests false.
  for (const std::uint8_t none : {0, 1, 11, 99, 255}) {
    EXPECT_FALSE(context.SetRoutine(none)) << int(none);
    EXPECT_FALSE(context.RestoreRoutine(none)) << int(none);
  }
}

}  // namespace
}  // namespace tesser
