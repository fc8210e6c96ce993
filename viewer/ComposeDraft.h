#pragma once
// The drafts of the answers to a shown message: the quoted text with its block of the original's
// headers, the subject with its prefix, and who it goes to. "Reply to Author" answers the sender,
// "Reply All" also everyone the message went to except the address it was decrypted for (the user's own,
// whichever of the user's addresses that was), "Forward" goes to nobody yet and keeps the attachments.
#include <string>
#include <vector>

#include "mail/Message.h"

namespace tesser {

enum class TAnswerKind { ReplyToAuthor, ReplyAll, Forward };

struct TDraft {
  std::string To;
  std::string CC;
  std::string BCC;
  std::string Subject;
  std::vector<std::string> Body;
  bool KeepAttachments = false;
};

// Two empty lines, "ORIGINAL MESSAGE", "TO : " and "CC: " (each only with recipients), "Date :",
// "Subject :", a rule and an empty line, then every body line with ">" in front.
std::vector<std::string> QuotedDraftBody(const TmsMessage& message, const std::string& date_text);

// The draft of the answer; from_text is what the From field shows, date_text the Date field,
// decrypted_for the address the message was decrypted for ("" when none).
TDraft AnswerDraft(TAnswerKind kind, const TmsMessage& message, const std::string& from_text,
                   const std::string& date_text, const std::string& decrypted_for);

}  // namespace tesser
