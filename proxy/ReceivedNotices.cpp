/*
 * Chooses which notices to spool from the policy, the facts of the message and the authentication
 * result. The receipt is decided first, whatever that result was. Result 3 then allows a key
 * notice and ends the work, while other results lead to the failure warnings. All notices pass
 * through one lambda, which deals with missing addresses and failed writes.
 */
#include "proxy/ReceivedNotices.h"

#include "engine/KeyTags.h"
#include "proxy/Notification.h"

namespace tesser {
namespace {

constexpr char kPolicyManager[] = "TesserMail Policy Manager";
constexpr char kKeyManager[] = "TesserMail Key Manager";
constexpr char kFailedSubject[] = "TesserMail Policy Warning: Message Authentication Failed";
constexpr char kFailedText[] = " Failed to authenticate with the following message :\r\n \r\n";

}  // namespace

void QueueReceivedNotices(TEnvelopeSet& set, const TReceivedMessageFacts& facts,
                          const TEnvelopeSources& sources,
                          const std::function<void(const std::string&)>& log) {
  TTesserCrypto& engine = set.Engine();
  // A copy, so changes to the engine's Policy while a notice is being written cannot alter the
  // later choices.
  const TPolicy policy = engine.Policy;
  const TNotificationSources notification_sources{sources.Clock, sources.Random};
  const auto queue = [&](const char* from_name, const std::string& from_address, const std::string& to,
                         const std::string& subject, const std::string& body, bool encrypt) {
    // A message without a usable address drops the notice silently, with no log line.
    if (to.empty()) return;
    if (QueueNotification(engine, from_name, from_address, to, subject, body, encrypt, notification_sources)
            .empty() &&
        log)
      log("Notification \"" + subject + "\" to " + to + " not written: " + engine.LastError);
  };

  if (policy.InReceipts == 1 || facts.DecryptNotify)
    queue(kPolicyManager, facts.Recipient, facts.Sender, "Notification: Message Received and Decrypted",
          "Your message sent to " + facts.To + " re: \"" + std::string(TrimKeyText(facts.Subject)) +
              "\" was succesfully received and decrypted at " +
              FormatDateTime("hh:nn:ss dd mmm yyyy", sources.Now()) +
              "\r\n \r\nThe Message Authentication was:\r\n" + set.AuthReport,
          false);

  if (set.AuthResult == 3) {
    // NewRecipMessage serves as the address to notify. The rewrite clears NewKeyFlag before
    // importing, so a 1 here comes from this message's own key lines.
    if (engine.NewKeyFlag == 1 && !policy.NewRecipMessage.empty()) {
      const std::string& account = engine.NewKeyTitle;
      if (policy.NewRecipAction > 2)
        queue(
            kKeyManager, facts.Recipient, policy.NewRecipMessage, "New TesserMail Detected",
            "The Mail Account " + account + " sent an TesserMail Key, the key was not added to any database.",
            false);
      else
        queue(kKeyManager, facts.Recipient, policy.NewRecipMessage, "New TesserMail Key Added to Database",
              "The Mail Account " + account +
                  " sent an TesserMail Key which has been added to the TesserMail Database ",
              false);
    }
    // An authenticated message must not reach the warnings below.
    return;
  }

  if (!policy.DecryptFailRejectTo.empty())
    queue(kPolicyManager, policy.DecryptFailRejectTo, policy.DecryptFailRejectTo, kFailedSubject,
          "A Message sent by " + facts.From + " to " + facts.To + kFailedText + set.AuthReport, true);
  // DecryptFailReject is a bit mask: 1 warns the sender, 2 the recipient, and 3 both, each in a
  // notice of its own.
  if (policy.DecryptFailReject & 1)
    queue(kPolicyManager, facts.Recipient, facts.Sender, kFailedSubject,
          "A Message sent by you to " + facts.To + kFailedText + set.AuthReport, true);
  if (policy.DecryptFailReject & 2)
    queue(kPolicyManager, facts.Recipient, facts.Recipient, kFailedSubject,
          "A Message sent to you by " + facts.From + kFailedText + set.AuthReport, true);
}

}  // namespace tesser
