// The answers' drafts: who they go to, the subject's prefix, the quoted text and its header block.
#include "viewer/ComposeDraft.h"

#include <gtest/gtest.h>

namespace tesser {
namespace {

// Alice wrote to Bob (named), to Bob's second address and Carol, with Dave and Bob's second address in CC.
void Fill(TmsMessage& message) {
  message.Sender() = TmsMailAddress("Alice Example", "alice@a.test");
  message.Recipients().Add(TmsMailAddress("Bob Builder", "bob@b.test"));
  message.Recipients().Add(TmsMailAddress("", "BOB2@b.test"));
  message.Recipients().Add(TmsMailAddress("", "carol@b.test"));
  message.CC().Add(TmsMailAddress("Dave", "dave@a.test"));
  message.CC().Add(TmsMailAddress("", "bob2@b.test"));
  message.SetSubject("Figures");
  message.Body() = {"Hello Bob,", "", "end"};
}

struct Received {
  Received() { Fill(message); }
  operator const TmsMessage&() const { return message; }
  TmsMessage message;
};

constexpr char kFrom[] = "\"Alice Example\" <alice@a.test>";

TEST(ComposeDraftTest, TheQuotedTextBeginsWithTheOriginalsHeadersAndQuotesEveryLine) {
  const TDraft draft = AnswerDraft(TAnswerKind::ReplyToAuthor, Received(), kFrom, "2/3/21 2:05 PM +0100", "");
  const std::vector<std::string> expected = {"",
                                             "",
                                             "ORIGINAL MESSAGE",
                                             "TO : \"Bob Builder\" bob@b.test,BOB2@b.test,carol@b.test",
                                             "CC: \"Dave\" dave@a.test,bob2@b.test",
                                             "Date :2/3/21 2:05 PM +0100",
                                             "Subject :Figures",
                                             "-----------------",
                                             "",
                                             ">Hello Bob,",
                                             ">",
                                             ">end"};
  EXPECT_EQ(draft.Body, expected);

  // Without recipients the "TO : " and "CC: " lines are left out.
  TmsMessage bare;
  bare.SetSubject("S");
  bare.Body() = {"x"};
  EXPECT_EQ(QuotedDraftBody(bare, "Unknown"),
            (std::vector<std::string>{"", "", "ORIGINAL MESSAGE", "Date :Unknown", "Subject :S", "-----------------",
                                      "", ">x"}));
}

TEST(ComposeDraftTest, EachAnswerHasItsRecipientsPrefixAndAttachments) {
  struct Case {
    TAnswerKind kind;
    const char* to;
    const char* cc;
    const char* subject;
    bool keep;
  } cases[] = {
      {TAnswerKind::ReplyToAuthor, kFrom, "", "RE:Figures", false},
      // Decrypted for Bob's second address: it leaves To and CC, in any case; his first stays.
      {TAnswerKind::ReplyAll, "\"Alice Example\" <alice@a.test>,\"Bob Builder\" bob@b.test,carol@b.test",
       "\"Dave\" dave@a.test", "RE:Figures", false},
      {TAnswerKind::Forward, "", "", "FWD:Figures", true},
  };
  for (const Case& c : cases) {
    const TDraft draft = AnswerDraft(c.kind, Received(), kFrom, "d", "bob2@b.test");
    SCOPED_TRACE(c.subject);
    EXPECT_EQ(draft.To, c.to);
    EXPECT_EQ(draft.CC, c.cc);
    EXPECT_EQ(draft.BCC, "");
    EXPECT_EQ(draft.Subject, c.subject);
    EXPECT_EQ(draft.KeepAttachments, c.keep);
  }
  // Nothing decrypted for: every recipient stays.
  EXPECT_EQ(AnswerDraft(TAnswerKind::ReplyAll, Received(), kFrom, "d", "").CC, "\"Dave\" dave@a.test,bob2@b.test");
}

}  // namespace
}  // namespace tesser
