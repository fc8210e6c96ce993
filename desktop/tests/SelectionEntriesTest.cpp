/*
 * Checks how selected paths become entries named relative to a base folder, with repeats dropped
 * and an empty base standing for the root.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/SelectionEntries.h"

namespace tesser {
namespace {

TEST(SelectionEntries, NamesArePathsBelowTheBaseByWholeComponentsWithCase) {
  const std::vector<TSelectionEntry> entries =
      SelectionEntries("/a/b/", {"/a/b/f", "/a/b/c/g", "/a/b/f", "/a/b/ü/h"});
  std::vector<std::string> names;
  for (const TSelectionEntry& entry : entries) names.push_back(entry.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"f", "c/g", "ü/h"}));
  EXPECT_EQ(entries[1].Path, "/a/b/c/g");
  EXPECT_EQ(SelectionEntries("", {"/a/b/f1", "/c/f2"}).back().Name, "c/f2");

  // /a/b/ok is valid, so the throw comes from the other path: /a/bc/f shares only leading text
  // with the base, and /a/b is the base itself.
  for (const char* outside :
       {"/a/bc/f", "/A/b/f", "/a/b", "/a/b/", "/a/b/../x", "/a/b//f", "/a/b/./f", "b/f"})
    EXPECT_THROW(SelectionEntries("/a/b", {"/a/b/ok", outside}), ESelectionError) << outside;
}

}  // namespace
}  // namespace tesser
