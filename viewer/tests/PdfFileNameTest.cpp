// The PDF file name made of a print job's title: one plain name whatever the subject holds.
#include <gtest/gtest.h>

#include <string>

#include "viewer/PdfFileName.h"

namespace tesser {
namespace {

TEST(PdfFileNameTest, APlainNameOfOneFolder) {
  struct Case {
    std::string title;
    std::string name;
  } const cases[] = {
      {"Message - Quarterly figures", "Message - Quarterly figures.pdf"},
      {"Message - ../../etc/passwd", "Message - .._.._etc_passwd.pdf"},
      {std::string("Message - a\tb\nc\x7f", 16), "Message - a_b_c_.pdf"},
      {"..", "Message.pdf"},
      {"", "Message.pdf"},
      {"Message - M\xC3\xA4rz", "Message - M\xC3\xA4rz.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(PdfFileName(c.title), c.name);
  }
  // A long subject is cut before a character, never inside one.
  const std::string long_name = PdfFileName("Message - " + std::string(300, 'a') + "\xC3\xA4");
  EXPECT_EQ(long_name.size(), 255u);
  std::string umlauts;
  for (int i = 0; i < 5; ++i) umlauts += "\xC3\xA4";
  // 10 + 240 bytes, then a character that would need bytes 251 and 252: left out whole.
  EXPECT_EQ(PdfFileName("Message - " + std::string(240, 'a') + umlauts),
            "Message - " + std::string(240, 'a') + ".pdf");
}

}  // namespace
}  // namespace tesser
