// The split of a dropped file's path into the name and extension the viewer lists.
#include <gtest/gtest.h>

#include "viewer/DroppedPath.h"

namespace tesser {
namespace {

TEST(DroppedPathTest, NameAfterLastSlashExtensionAfterFirstDot) {
  struct Case {
    const char* path;
    const char* name;
    const char* extension;
  } const cases[] = {
      {"/home/ann/report.final.txt", "report.final.txt", "final.txt"},
      {"/srv/a.b/README", "README", ""},  // a dot in a folder is not the name's
      {"/tmp/notes.", "notes.", ""},
      {"/tmp/.profile", ".profile", "profile"},
      {"plain.doc", "plain.doc", "doc"},
      {"/tmp/folder/", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const TDroppedPath split = SplitDroppedPath(c.path);
    EXPECT_EQ(split.NameOnly, c.name);
    EXPECT_EQ(split.Extension, c.extension);
  }
}

}  // namespace
}  // namespace tesser
