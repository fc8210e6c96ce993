// What a shell and its handlers exchange: identifier texts, the dropped-files block and the data object
// that gives it, and the menu model.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/DropFiles.h"
#include "platform/DropFilesDataObject.h"
#include "platform/Guid.h"
#include "platform/MenuModel.h"

namespace tesser {
namespace {

// Parse returns an empty optional for a malformed text, while MakeGuid gives the Guid itself. Text
// writes capitals and braces whatever the case of the input.
TEST(GuidTest, TextsParseInEitherCaseAndAnythingElseIsRefused) {
  const Guid menu = MakeGuid("{8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381A}");
  EXPECT_EQ(menu.Data1, 0x8E3E0F0Au);
  EXPECT_EQ(menu.Data2, 0x0FCC);
  // Data4 holds the last two groups byte by byte in text order: BCB0 fills elements 0 and 1, and
  // B3FD0E25381A fills 2 to 7.
  EXPECT_EQ(menu.Data4[0], 0xBC);
  EXPECT_EQ(menu.Data4[7], 0x1A);
  EXPECT_EQ(Guid::Parse("{8e3e0f0a-0fcc-11ce-bcb0-b3fd0e25381a}"), menu);
  EXPECT_EQ(Guid::Parse("{8e3E0F0a-0FCC-11ce-BCB0-b3fd0e25381A}"), menu);
  EXPECT_EQ(menu.Text(), "{8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381A}");
  EXPECT_FALSE(menu == MakeGuid("{8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381B}"));
  // Each text breaks the form in its own way. The one with the moved hyphen still has the full 38
  // characters, so a check of length alone would let it through.
  for (const char* bad : {"", "8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381A", "{8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381A",
                          "{8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381A} ", "{8E3E0F0A-0FCC-11CE-BCB0B3FD0E25381A-}",
                          "{8E3E0F0G-0FCC-11CE-BCB0-B3FD0E25381A}", "{8E3E0F0A-0FCC-11CE-BCB0-B3FD0E2538 A}",
                          "(8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381A)"})
    EXPECT_EQ(Guid::Parse(bad), std::nullopt) << bad;
}

TEST(DropFilesTest, PathsAreReadByIndexLengthFirstAndNeverPastTheBlock) {
  // A space, a quote, shell syntax and UTF-8 bytes must all come back unchanged, since the block
  // stores plain bytes.
  const std::vector<std::string> paths = {"/home/a b/x.ZIP", "/tmp/q\"x $(touch y)",
                                          "/srv/\xc3\xa9t\xc3\xa9"};
  HDROP drop = MakeDropFiles(paths);
  ASSERT_NE(drop, nullptr);
  // One NUL ends each of the three paths and one more ends the list: 15 + 19 + 10 + 4 = 48 bytes.
  EXPECT_EQ(GlobalSize(drop), paths[0].size() + paths[1].size() + paths[2].size() + 4);
  // The special index kDropFilesCount asks for the number of paths. With a real index, a null
  // buffer asks for the length without the NUL, so a caller must allocate one byte more.
  EXPECT_EQ(DragQueryFile(drop, kDropFilesCount, nullptr, 0), 3u);
  EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), paths[1].size());
  EXPECT_EQ(DroppedPaths(drop), paths);

  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(DragQueryFile(drop, 0, buffer, 1), 0u);  // a 1-byte buffer holds the NUL only
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'z');
  // Six bytes hold five characters and the NUL, so the path is cut to "/home" and the return value
  // counts only what was copied.
  EXPECT_EQ(DragQueryFile(drop, 0, buffer, 6), 5u);
  EXPECT_STREQ(buffer, "/home");
  EXPECT_EQ(DragQueryFile(drop, 0, buffer, 0), 0u);
  EXPECT_EQ(DragQueryFile(drop, 3, nullptr, 0), 0u);
  // An index past the end still empties the buffer, so the "/home" from the earlier call cannot be
  // taken for a result.
  EXPECT_EQ(DragQueryFile(drop, 3, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
  GlobalFree(drop);

  // Blocks from elsewhere: the list ends at an empty path or where the block ends; a path without its NUL
  // is not part of it.
  struct Case {
    std::string bytes;
    std::vector<std::string> paths;
  };
  // The lengths are given because a string built from a bare literal would stop at its first NUL.
  // In the 11-byte case the empty path after "/b" ends the list, so "/c" is not reported.
  for (const Case& c : std::vector<Case>{{std::string("/a\0/b\0\0/c\0\0", 11), {"/a", "/b"}},
                                         {std::string("/a\0/b", 5), {"/a"}},
                                         {std::string("/a\0", 3), {"/a"}},
                                         {std::string("\0/a\0", 4), {}},
                                         {"", {}}}) {
    HDROP given = GlobalAlloc(c.bytes.size());
    ASSERT_NE(given, nullptr);
    if (!c.bytes.empty()) std::memcpy(GlobalLock(given), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(DroppedPaths(given), c.paths) << c.bytes.size();
    GlobalFree(given);
  }
  EXPECT_EQ(DragQueryFile(nullptr, kDropFilesCount, nullptr, 0), 0u);
  // Neither list can be stored faithfully: an empty path would read as the end of the list, and a
  // NUL inside a path would split it into "/a" and "b".
  for (const std::vector<std::string>& unwritable :
       {std::vector<std::string>{"/a", ""}, std::vector<std::string>{std::string("/a\0b", 4)}})
    EXPECT_EQ(MakeDropFiles(unwritable), nullptr);
}

TEST(DropFilesTest, TheDataObjectGivesTheBlockOnlyInTheDroppedFilesFormat) {
  ComPtr<IDataObject> data = MakeDropFilesDataObject({"/x/one", "/x/two"});
  ASSERT_TRUE(data);
  StgMedium medium;
  ASSERT_EQ(data->GetData(kDropFilesFormat, medium), S_OK);
  EXPECT_EQ(medium.Tymed, TYMED_HGLOBAL);
  EXPECT_EQ(DroppedPaths(medium.Global), (std::vector<std::string>{"/x/one", "/x/two"}));
  // The caller owns the block that GetData put in the medium. Releasing it also clears the handle,
  // as the next check shows.
  ReleaseStgMedium(medium);  // the sanitizers see the block freed
  EXPECT_EQ(medium.Global, nullptr);

  struct Case {
    FormatEtc format;
    HRESULT result;
  };
  // Each row spoils one field of an otherwise acceptable request, in the order format, aspect,
  // index, medium, and expects the error for that field. QueryGetData must give the same answer as
  // GetData, and a refused medium stays empty.
  for (const Case& c :
       std::vector<Case>{{{1, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
                         {{CF_HDROP, nullptr, 4, -1, TYMED_HGLOBAL}, DV_E_DVASPECT},
                         {{CF_HDROP, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL}, DV_E_LINDEX},
                         {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, 4}, DV_E_TYMED}}) {
    StgMedium refused;
    EXPECT_EQ(data->GetData(c.format, refused), c.result);
    EXPECT_EQ(data->QueryGetData(c.format), c.result);
    EXPECT_EQ(refused.Global, nullptr);
  }
}

TEST(MenuModelTest, ItemsGoInByPositionAndPopupsBelongToTheirMenu) {
  MenuHandle menu(CreatePopupMenu());
  ASSERT_TRUE(InsertMenu(menu.get(), 0, MF_BYPOSITION | MF_STRING, 1, "Open"));
  // A position past the end appends, so 99 puts this item second.
  ASSERT_TRUE(InsertMenu(menu.get(), 99, MF_BYPOSITION | MF_STRING, 2, "Properties"));
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(InsertMenu(sub, 0, MF_BYPOSITION | MF_STRING, 3, "Inner"));
  ASSERT_TRUE(InsertMenu(sub, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  // From here the popup belongs to the outer menu and goes with it, so the test does not destroy
  // it separately. Inserting at 1 moves "Properties" to index 2, which the check of Items[2]
  // relies on.
  ASSERT_TRUE(
      InsertMenu(menu.get(), 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<std::uintptr_t>(sub), "More"));
  // A popup's items follow its own line, indented by two spaces, and a separator shows as "-". It
  // stands above "Inner" because it was inserted at 0 afterwards.
  EXPECT_EQ(MenuTreeText(menu.get()), "Open\nMore\n  -\n  Inner\nProperties\n");
  EXPECT_EQ(GetMenuItemCount(menu.get()), 3);
  EXPECT_EQ(menu->Items[2].Id, 2u);

  // Refused, and nothing changes: no position flag, no text, no popup, the menu inside itself.
  EXPECT_FALSE(InsertMenu(menu.get(), 0, MF_STRING, 4, "By command"));
  EXPECT_FALSE(InsertMenu(menu.get(), 0, MF_BYPOSITION | MF_STRING, 4, nullptr));
  EXPECT_FALSE(InsertMenu(menu.get(), 0, MF_BYPOSITION | MF_POPUP, 0, "Empty"));
  // A menu that contained itself would be its own owner, and a walk through the tree would never
  // end.
  EXPECT_FALSE(InsertMenu(menu.get(), 0, MF_BYPOSITION | MF_POPUP,
                          reinterpret_cast<std::uintptr_t>(menu.get()), "Self"));
  EXPECT_FALSE(InsertMenu(nullptr, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(GetMenuItemCount(menu.get()), 3);
}

}  // namespace
}  // namespace tesser
