// The parser holds about twice its input besides the input itself, however the input is laid out, and
// refuses an input over the caller's cap before reading any of it.
#include <gtest/gtest.h>

#include <string>

#include "mail/MailErrors.h"
#include "mail/Message.h"
#include "platform/testing/AllocatedBytes.h"

namespace tesser {
namespace {

// 4194304 characters, enough for the fixed costs of a load to vanish beside the cost of the long
// line.
constexpr std::size_t kLong = std::size_t{4} << 20;

TEST(DecoderMemory, ALongLineCostsAboutTwiceTheInput) {
  if (!testing::HeapPeak::Available()) GTEST_SKIP() << "needs the sanitizer's allocator";
  const std::string x(kLong, 'x');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"subject", "From: a@b.example\r\nSubject: " + x + "\r\n\r\nbody\r\n"},
      {"recipients", "From: a@b.example\r\nTo: " + x + ", c@d.example\r\n\r\nbody\r\n"},
      {"other header", "From: a@b.example\r\nX-Long: " + x + "\r\n\r\nbody\r\n"},
      {"body line", "From: a@b.example\r\n\r\n" + x + "\r\n"},
      {"multipart header",
       "From: a@b.example\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\nX-Long: " +
           x + "\r\n\r\n--b\r\n\r\ntext\r\n--b--\r\n"},
  };
  for (const auto& c : cases) {
    // The text and its stream exist before the peak is taken, so the growth measured is what the
    // load adds.
    MemoryStream input(c.text);
    TmsMessage message;
    const testing::HeapPeak peak;
    message.LoadFromStream(input);
    // The factor is 2.25, which leaves a quarter of the input for small costs. Multiplying before
    // dividing matters, as 9 / 4 alone would be 2 in integers.
    EXPECT_LT(peak.Growth(), c.text.size() * 9 / 4) << c.name;
  }
}

TEST(DecoderMemory, AnInputOverTheCapIsRefusedAndLeavesTheMessageAlone) {
  // 40 characters of headers and empty line plus 1000 of body make 1040, so the limit has to count
  // the whole message to refuse it.
  MemoryStream input(std::string("From: a@b.example\r\nSubject: kept out\r\n\r\n") + std::string(1000, 'x'));
  TmsMessage message;
  message.SetSubject("before");
  try {
    message.LoadFromStream(input, 1000);
    FAIL() << "read an input over the cap";
  } catch (const EMessageTooLarge& e) {
    EXPECT_STREQ(e.what(), ("Message of " + std::to_string(input.Size()) +
                            " bytes is larger than the limit of 1000 bytes")
                               .c_str());
  }
  EXPECT_EQ(message.Subject(), "before");
  // A limit equal to the size is accepted, and the refused stream can be loaded without a rewind
  // by the caller.
  message.LoadFromStream(input, static_cast<std::size_t>(input.Size()));
  EXPECT_EQ(message.Subject(), "kept out");
}

}  // namespace
}  // namespace tesser
