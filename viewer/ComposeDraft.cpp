/*
 * Builds the starting text, subject and recipients for a reply or forward. AnswerDraft fills the
 * body and subject alike for the three kinds, then the switch sets only what differs; fields it
 * does not touch, BCC among them, stay empty for the user.
 */
#include "viewer/ComposeDraft.h"

#include "mail/MailText.h"
#include "viewer/MessageTexts.h"

namespace tesser {
namespace {

bool SameAddress(const std::string& a, const std::string& b) {
  // An empty b matches nothing, so a message without a decrypted-for address keeps its whole
  // recipient list.
  return !TrimView(b).empty() && SameText(TrimView(a), TrimView(b));
}

// The recipients of list but the one it was decrypted for, as the received-header fields write them.
std::string OthersText(const TmsAddressList& list, const std::string& decrypted_for) {
  TmsAddressList others;
  for (const TmsMailAddress& each : list)
    if (!SameAddress(each.Address(), decrypted_for)) others.Add(each);
  return RecipientsText(others);
}

}  // namespace

std::vector<std::string> QuotedDraftBody(const TmsMessage& message, const std::string& date_text) {
  std::vector<std::string> lines = {"", "", "ORIGINAL MESSAGE"};
  if (message.Recipients().Count() > 0) lines.push_back("TO : " + RecipientsText(message.Recipients()));
  if (message.CC().Count() > 0) lines.push_back("CC: " + RecipientsText(message.CC()));
  lines.push_back("Date :" + date_text);
  lines.push_back("Subject :" + message.Subject());
  lines.push_back("-----------------");
  lines.push_back("");
  // An empty line becomes ">", and a line already quoted gains another level, ">>".
  for (const std::string& line : message.Body()) lines.push_back(">" + line);
  return lines;
}

TDraft AnswerDraft(TAnswerKind kind, const TmsMessage& message, const std::string& from_text,
                   const std::string& date_text, const std::string& decrypted_for) {
  TDraft draft;
  draft.Body = QuotedDraftBody(message, date_text);
  // The prefix is put in front without a blank and without looking for an earlier one: "Lunch"
  // gives "RE:Lunch", "RE:Lunch" gives "RE:RE:Lunch".
  draft.Subject = (kind == TAnswerKind::Forward ? "FWD:" : "RE:") + message.Subject();
  switch (kind) {
    case TAnswerKind::ReplyToAuthor:
      draft.To = from_text;
      break;
    case TAnswerKind::ReplyAll: {
      draft.To = from_text;
      const std::string others = OthersText(message.Recipients(), decrypted_for);
      // The comma goes in only when both sides have text, so no empty recipient arises at either
      // end.
      if (!others.empty()) draft.To += (draft.To.empty() ? "" : ",") + others;
      draft.CC = OthersText(message.CC(), decrypted_for);
      break;
    }
    case TAnswerKind::Forward:
      draft.KeepAttachments = true;
      break;
  }
  return draft;
}

}  // namespace tesser
