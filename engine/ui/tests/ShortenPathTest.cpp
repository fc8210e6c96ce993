/*
 * Checks that a path over the limit, 35 characters by default, has its second part replaced by a
 * filler and then loses the parts after it, one by one, until it fits or three parts are left.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/ShortenPath.h"

namespace tesser {
namespace {

struct TShortenCase {
  const char* name;
  std::string text;
  char separator;
  std::string expected;
};

TEST(ShortenPath, Table) {
  const std::string five_parts = "C:\\AAAAAAAAAAAAA\\BBBBBBBBBBBB\\CCCCCCCCCCC\\DDDDDD";  // 48
  const std::string long_two(60, 'x');
  // In the case of 48, the filler takes the place of 13 letters and leaves 38, still over 35.
  // Dropping the B part with its separator leaves 25.
  const TShortenCase cases[] = {
      {"at the limit", std::string(35, 'a'), '\\', std::string(35, 'a')},
      {"short", "C:\\Program Files\\TesserMail", '\\', "C:\\Program Files\\TesserMail"},
      {"five parts of 48", five_parts, '\\', "C:\\...\\CCCCCCCCCCC\\DDDDDD"},
      {"two parts never", "C:\\" + long_two, '\\', "C:\\" + long_two},
      {"one part never", long_two, '/', long_two},
      {"three parts: only the filler", "/" + std::string(40, 'h') + "/x", '/', "/.../x"},
      {"slash paths", "/home/somebody/Documents/TesserMail/old/users/alice", '/',
       "/.../TesserMail/old/users/alice"},
      {"down to three parts", "/a/b/c/" + std::string(50, 'z'), '/', "/.../" + std::string(50, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenPath(c.text, c.separator), c.expected) << c.name;
}

TEST(ShortenPath, FiveParts) {
  const std::string text = "C:\\AAAAAAAAAAAAA\\BBBBBBBBBBBB\\CCCCCCCCCCC\\DDDDDD";
  ASSERT_EQ(text.size(), 48u);
  // A limit that stops after the filler shows the middle step.
  const std::string filled = ShortenPath(text, '\\', "...", 40);
  EXPECT_EQ(filled, "C:\\...\\BBBBBBBBBBBB\\CCCCCCCCCCC\\DDDDDD");
  EXPECT_EQ(filled.size(), 38u);
  EXPECT_EQ(ShortenPath(text, '\\').size(), 25u);
}

}  // namespace
}  // namespace tesser
