// The SMTP dialogue: every client command read by the router, the sender and its policy, and each
// recipient looked up, checked against its routing controls and classified.
#include <algorithm>

#include "engine/KeyTables.h"
#include "mail/MailText.h"
#include "platform/AsciiText.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "proxy/EnvelopeHelpers.h"
#include "proxy/Notification.h"
#include "proxy/server/MXLookup.h"
#include "proxy/server/SMTPRouter.h"

namespace tesser {
namespace {


// The capabilities a relay through this router cannot keep: TLS would hide the transaction from it, and
// chunked or binary data would pass its capture by.
bool DroppedCapability(const std::string& line) {
  // The name starts after the three-digit code and its separator: "250-STARTTLS" is tested as
  // "STARTTLS". A line of four characters or fewer gives an empty string and is kept.
  const std::string upper = UpperAscii(line.size() > 4 ? line.substr(4) : "");
  // Only the start of the text is compared, so a capability followed by parameters is matched too.
  for (const char* word : {"STARTTLS", "CHUNKING", "PIPELINING", "BINARYMIME"})
    if (upper.rfind(word, 0) == 0) return true;
  return false;
}

}  // namespace

// Client lines start out going to ClientCommand. DATA swaps this handler for a line-by-line one
// while a message comes in, so how a line is read depends on the handler installed at that moment.
// The cast holds because the handler is installed by this object on itself.
TSMTPRouter::TSMTPRouter(Socket accepted, TRouterHost host)
    : TRouterThread(std::move(accepted), std::move(host), "SMTP") {
  error_prefix_ = "550";
  unavailable_prefix_ = "421";
  client_intercepts_ = {"*"};
  server_intercepts_ = {"*"};
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& line) {
    static_cast<TSMTPRouter&>(self).ClientCommand(upper, line);
  };
}

// The thread is joined first because its handlers use this class's lists and capture buffer.
// Clearing them while it still ran would be a race.
TSMTPRouter::~TSMTPRouter() {
  JoinThread();
  ResetRecipients();
}

// On a failed log-on the client has already been given its 550 when this returns false, so a
// caller need not answer again.
bool TSMTPRouter::EngineReady() {
  if (SyncLogOn()) return true;
  WriteRouterLog(1, "<550 User Cancelled Log on to TesserMail");
  SendToClient("550 User Cancelled Log on to TesserMail");
  return false;
}

void TSMTPRouter::SessionStarted() {
  if (!ServerConnected()) return;
  // The greeting may run over several lines; it is passed on whole.
  const TSmtpReply greeting = ReadReply(Timeouts().Long);
  // An empty reply stands for a time-out or a closed connection, as ReadReply cannot tell them
  // apart. Without a greeting there is no session to relay, so routing stops.
  if (greeting.Empty()) {
    SendToClient("421 Time out in response to Server Connection");
    StopRouting();
    return;
  }
  SendRawToClient(greeting.Text());
}

// Collects one whole reply, single or multi-line, by handing ReadSmtpReply one server line at a
// time until it has enough or gets nullopt. Callers pass {} (zero seconds) for the normal reply
// time-out, and a value of their own for the greeting and the end of data.
TSmtpReply TSMTPRouter::ReadReply(std::chrono::seconds timeout) {
  if (timeout.count() == 0) timeout = Timeouts().Reply;
  return ReadSmtpReply([this, timeout]() -> std::optional<std::string> {
    // Tested before each line, so a connection lost in the middle of a reply ends the reading
    // instead of costing another time-out.
    if (!ServerConnected()) return std::nullopt;
    std::string line = ReadServerLine(timeout);
    // A server never answers with an empty line: that is the time-out or the close.
    if (line.empty()) return std::nullopt;
    return line;
  });
}

// Sends one command and gives the client exactly one answer: the server's reply unchanged, or
// timeout_reply when none came. Callers must not answer the client again.
TSmtpReply TSMTPRouter::ForwardAndRelay(const std::string& line, const std::string& timeout_reply) {
  SendToServer(line);
  TSmtpReply reply = ReadReply({});
  if (reply.Empty())
    SendToClient(timeout_reply);
  else
    SendRawToClient(reply.Text());
  return reply;
}

// The order of the tests matters: login answers first, then the closing state, then the commands.
// MAIL FROM and RCPT TO are searched for anywhere in the line, while most others are matched on
// their first four letters after trimming. upper serves only for matching; addresses are taken
// from line, which keeps its case.
void TSMTPRouter::ClientCommand(const std::string& upper, const std::string& line) {
  const std::string trimmed = Trim(upper);
  const std::string command = trimmed.substr(0, 4);
  // An answer within a login exchange is no command, whatever its first letters spell.
  if (ClientLineInExchange() && ServerConnected()) {
    RelayCommand(line, command);
    return;
  }
  // Only RSET and QUIT are answered by AnswerWhileClosing. Any other command returns false there
  // and goes through the normal dispatch below.
  if (IsClosing() && AnswerWhileClosing(line)) {
    // From the loop the delivery is over: a QUIT ends the router.
    if (command == "QUIT") StopRouting();
    return;
  }
  if (upper.find("MAIL FROM:") != std::string::npos) {
    WriteRouterLog(1, "CLIENT MAIL FROM > " + LoggedClientLine());
    // Done before MailFrom, so that recipients, translation and subject of an earlier message
    // cannot carry over into this one.
    ResetTransaction();
    MailFrom(line, true);
    // Without a server, RcptTo looks up a mail host only when this is set, and otherwise answers
    // 501.
    mail_from_seen_ = true;
  } else if (trimmed == "TESSER ID") {
    TesserId();
  } else if (upper.find("RCPT TO:") != std::string::npos) {
    WriteRouterLog(1, "CLIENT RCPT TO > " + LoggedClientLine());
    // A recipient with this prefix is no recipient but an instruction: it names the sender to put
    // in the message's From and Reply-To lines. It joins no list and is not passed to the server.
    if (upper.find("TESSERSENDERNAME.") != std::string::npos) {
      translation_ = true;
      std::string address = ExtractEnvelopeAddress(line);
      // The prefix with its dot is 17 characters long, so "TESSERSENDERNAME.ann" leaves "ann". An
      // address of 17 characters or fewer leaves the sender empty.
      sender_ = address.size() > 17 ? address.substr(17) : "";
      translated_display_ = SenderDisplayName(sender_);
      // MailFrom runs again so that the block, filter and key flags belong to the new sender. With
      // forward false a connected server is not sent a second MAIL FROM, and the client gets the
      // translation reply instead.
      MailFrom("MAIL FROM: <" + sender_ + ">", false);
      return;
    }
    const std::string address = ExtractEnvelopeAddress(line);
    if (address.size() > MaxAddressLength) {
      SendToClient("501 Recipient address too long");
      return;
    }
    // A name without "@" is taken for a list or alias, which the server is asked to expand.
    if (address.find('@') == std::string::npos) {
      ExpandRecipient(address);
    } else {
      RcptTo(address);
      // Set even when RcptTo refused the address. It only gets DATA past its "No Message
      // Recipients" test when no server is connected; the lists decide later whether anyone is
      // left.
      rcpt_seen_ = true;
    }
  } else if (command == "RSET") {
    if (ServerConnected()) {
      WriteRouterLog(1, ">CLIENT RSET REQUEST");
      ResetTransaction();
      ForwardAndRelay(line, "451 Time out in response to RSET");
    } else {
      // With no server to keep the state, the two seen flags are cleared here as well, so the
      // client must begin again with MAIL FROM.
      ResetTransaction();
      mail_from_seen_ = false;
      rcpt_seen_ = false;
      SendToClient("250 OK Reset");
    }
  } else if (command == "DATA") {
    DataDecision(line);
  } else if (command == "QUIT") {
    if (ServerConnected()) {
      WriteRouterLog(1, ">CLIENT QUIT REQUEST");
      // A stored ETRN line goes out just before the QUIT. Its reply is read and dropped, since
      // otherwise it would be taken for the answer to QUIT and relayed to the client.
      if (!etrn_string_.empty()) {
        WriteRouterLog(2, "TESSER ETRN> " + etrn_string_);
        SendToServer(etrn_string_);
        ReadReply({});
        WriteRouterLog(2, "TESSER QUIT AFTER ETRN> " + LoggedClientLine());
      } else {
        WriteRouterLog(2, "TESSER QUIT");
      }
      // The time-out text is itself a 221, so the client is released normally even if the server
      // never answers.
      ForwardAndRelay(line, "221 Goodbye");
    } else {
      SendToClient("221 Goodbye");
    }
    StopRouting();
  } else if (trimmed.rfind("STARTTLS", 0) == 0) {
    // Answered here whether or not a server is connected. A client may try it although
    // RelayCommand took it out of the EHLO reply.
    SendToClient("454 TLS not available");
  } else if (command == "BDAT") {
    // Its chunk would be read as commands.
    SendToClient("502 BDAT not supported");
    // Stopping is needed because the client sends the chunk straight after the command, without
    // waiting for this refusal.
    StopRouting();
  } else if (!ServerConnected()) {
    // With no server only HELO is accepted. EHLO falls to the 501 below, upon which clients
    // normally try HELO. MailFrom answers 501 in this mode until helo_seen_ is set.
    if (command == "HELO") {
      helo_ = Trim(line.size() > 4 ? line.substr(4) : "");
      helo_seen_ = true;
      SendToClient("250 HELO " + (line.size() > 4 ? line.substr(4) : ""));
    } else {
      SendToClient("501 Command Not Supported");
    }
  } else {
    // The name is remembered because DataDecision writes it to the settings with the sender and
    // the forwarding server.
    if (command == "HELO" || command == "EHLO") helo_ = Trim(line.size() > 4 ? line.substr(4) : "");
    RelayCommand(line, command);
  }
}

// Returns true when the line was answered here and must not be dispatched. RSET is refused because
// the message is already on its way and can no longer be withdrawn.
bool TSMTPRouter::AnswerWhileClosing(const std::string& line) {
  const std::string command = UpperAscii(Trim(line)).substr(0, 4);
  if (command == "RSET") {
    SendToClient("501 Reset Not Available");
    return true;
  }
  if (command != "QUIT") return false;
  // The client leaves; the delivery goes on to the server's last reply.
  SendToClient("221 Goodbye");
  // Only the client's side is closed. Calling StopRouting here would also end the delivery still
  // waiting for the server.
  CloseClient();
  return true;
}

// Passes on a command the router has no handling for, and also the answers inside a login
// exchange. Each line sent is matched by one reply read, so client and server stay in step.
void TSMTPRouter::RelayCommand(const std::string& line, const std::string& command) {
  WriteRouterLog(2, "TESSER IGNORED CMD>" + LoggedClientLine());
  SendToServer(line);
  TSmtpReply reply = ReadReply({});
  if (reply.Empty()) {
    SendToClient("451 Time out in response to " + command);
    return;
  }
  // Within a login exchange a line starting with these letters is an answer, not a greeting, so
  // its reply is left alone.
  if (command == "EHLO" && !ClientLineInExchange()) {
    std::vector<std::string> kept;
    // The first line carries the server's greeting, not a capability, and stays whatever it says.
    for (std::size_t i = 0; i < reply.Lines.size(); ++i)
      if (i == 0 || !DroppedCapability(reply.Lines[i])) kept.push_back(reply.Lines[i]);
    // The fourth character tells whether more lines follow, so it is rewritten after lines were
    // dropped. From "250-SIZE" and "250 STARTTLS" only the first is left and becomes "250 SIZE";
    // with its dash kept, the client would wait for a line that never comes.
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i].size() > 3) kept[i][3] = i + 1 == kept.size() ? ' ' : '-';
    reply.Lines = kept;
  }
  SendRawToClient(reply.Text());
}

// Answers from the router's own state and does not involve the server. The text has no reply
// codes, and "END." marks its last line. The sender lines show what the latest MailFrom found, so
// before any MAIL FROM they hold the initial values.
void TSMTPRouter::TesserId() {
  const bool inbound = Gateway(kInbound);
  std::vector<std::string> lines = {" SERVER ADDR  : " + LocalAddress(), " SERVER PORT  : " + LocalPort(),
                                    " YOUR ADDR    : " + PeerAddress(),
                                    smtp_gateway_ ? " GATEWAY      : YES" : " GATEWAY      : NO"};
  if (inbound) {
    lines.insert(lines.end(), {" CONNECTION   : NOT TRUSTED", " ENCRYPTION   : NOT AVAILABLE",
                               " DECRYPTION   : AVAILABLE"});
  } else {
    lines.insert(lines.end(), {" CONNECTION   : TRUSTED", " ENCRYPTION   : AVAILABLE",
                               " DECRYPTION   : NOT AVAILABLE", " FORWARD ADDR : " + Forward().Host,
                               " FORWARD PORT : " + Forward().Port});
  }
  lines.push_back(" MAIL FROM    : " + sender_);
  lines.push_back(sender_has_private_key_ ? " SENDER       : RECOGNISED" : " SENDER       : NOT KNOWN");
  lines.push_back(sender_blocked_ ? " BLOCKING     : SENDER BLOCKED" : " BLOCKING     : NO BLOCKING");
  lines.push_back(sender_filtered_ ? " FILTERING    : SENDER FILTERED" : " FILTERING    : NO FILTERING");
  lines.push_back("END.");
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  SendRawToClient(text);
}

// Sets sender_ and the flags that the later steps depend on. A blocked or filtered sender is not
// refused here: the flags are recorded and DataDecision acts on them. The caller must already have
// reset the transaction where a new one begins.
void TSMTPRouter::MailFrom(const std::string& line, bool forward) {
  std::string address = ExtractEnvelopeAddress(line);
  // Removes what may be left around the address: an opening bracket, a source route up to the
  // first colon, then a closing bracket. "<@relay:ann>" becomes "@relay:ann>", then "ann>", then
  // "ann".
  if (!address.empty() && address.front() == '<') address.erase(0, 1);
  if (const std::size_t colon = address.find(':'); colon != std::string::npos) address.erase(0, colon + 1);
  if (!address.empty() && address.back() == '>') address.pop_back();
  sender_ = address;
  Envelopes().LoadControlRecord(sender_);
  // One lookup serves both directions, and the gateway's direction decides which entry counts.
  const TControlEntry& entry = Gateway(kInbound) ? Envelopes().InboundControl : Envelopes().OutboundControl;
  sender_blocked_ = entry.Block != 0;
  sender_filtered_ = entry.Filter != 0;
  sender_has_private_key_ = !Engine().PolicyForAddress(sender_).empty();
  WriteRouterLog(1, (sender_has_private_key_ ? "HAS PRIVATE KEY>" : "NO PRIVATE KEY>") + line);
  if (sender_filtered_) WriteRouterLog(2, "Sender Filter Set\r\n");
  if (sender_blocked_) WriteRouterLog(2, "Sender Block Set\r\n");
  if (ServerConnected() && forward) {
    ForwardAndRelay(line, "451 Time out in response to MAIL FROM");
  } else if (ServerConnected()) {
    WriteRouterLog(2, "ADDRESS TRANSLATION ACCEPTED");
    SendToClient("250 OK Sender Translation Accepted");
  } else {
    // Without a server the router keeps the order of commands itself: MAIL FROM is accepted only
    // after HELO.
    SendToClient(helo_seen_ ? "250 Mail From OK" : "501 Command Out of Sequence");
  }
}

// Handles one recipient in a fixed order: block, redirect, filter, then the server or a DNS
// lookup, then classification, and last the copy recipient through a nested call. address is taken
// by value because a RouteTo entry replaces it.
void TSMTPRouter::RcptTo(std::string address) {
  // The client hears one reply per RCPT: the copy of a refused recipient runs without one.
  const auto reply = [this](const std::string& text) {
    if (!quiet_rcpt_) SendRawToClient(text);
  };
  const bool inbound = Gateway(kInbound);
  Envelopes().LoadControlRecord(address);
  // Taken by value, unlike in MailFrom, because the nested call for a copy recipient loads another
  // control record before this call returns.
  const TControlEntry entry = inbound ? Envelopes().InboundControl : Envelopes().OutboundControl;
  if (entry.Block != 0) {
    WriteErrorLog("Email Address " + address + " is Blocked",
                  inbound ? "The email address for this recipient is blocked by TesserMail.\r\nContact the site "
                            "Administrator to enable message delivery."
                          : "The email address for this recipient is blocked by TesserMail.\r\nIf you wish to "
                            "re-enable this email address use the TesserMail Manager,\r\nRecipients section to un "
                            "block the email address.");
    WriteRouterLog(1, std::string(inbound ? "RECIPIENT INBOUND" : "RECIPIENT OUTBOUND") +
                          "<571 Recipient Error : Email Address " + address + " is Blocked");
    reply("571 Recipient Error : Email Address " + address + " is Blocked" + "\r\n");
    // A blocked recipient ends the whole session when a server is connected. Without one, the
    // client may go on with other recipients.
    if (ServerConnected()) StopRouting();
    return;
  }
  const std::string as_given = address;
  // RouteTo replaces the recipient, while CopyTo adds a second one that is handled at the end. The
  // address the client gave is kept for the filter reply, so a redirect does not show there.
  if (!entry.RouteTo.empty()) address = entry.RouteTo;
  if (!entry.CopyTo.empty()) copy_to_ = entry.CopyTo;
  if (entry.Filter != 0) {
    WriteRouterLog(2, "FILTERING<250 Okay Recipient Filtered" + address);
    reply("250 Recipient," + as_given + " Filtered" + "\r\n");
    // The client hears 250 although the recipient joins no list. If nobody else is left, this flag
    // makes DataDecision swallow the message instead of answering 554.
    dropped_on_purpose_ = true;
    return;
  }
  address = ExtractEnvelopeAddress(address);
  std::string host;
  std::string port;
  TSmtpReply test;
  // Each branch fills test, either with the server's real reply or with one made up here, so the
  // code below treats both modes alike.
  if (ServerConnected()) {
    SendToServer("RCPT TO: <" + address + ">");
    test = ReadReply({});
  } else if (mail_from_seen_) {
    port = mail_host_options_.Port;
    host = LookupMailHost(dns_server1_, dns_server2_, std::string(DomainOfAddress(address)),
                          std::chrono::seconds(dns_timeout_), true, mail_host_options_.Lookup);
    // A lookup result starting with "ERR" is a failure. The forwarding server then stands in with
    // its own port, and only when none is configured is the recipient refused.
    if (host.rfind("ERR", 0) == 0) {
      if (!Forward().Host.empty()) {
        host = Forward().Host;
        port = Forward().Port;
        test.Lines = {"250 Default Relay Server"};
      } else {
        test.Lines = {"501 Recipient Unknown"};
      }
    } else {
      test.Lines = {"250 DNS lookup Okay"};
    }
    // Only the text was set above, so the code is taken from it: "250 DNS lookup Okay" gives 250
    // and "501 Recipient Unknown" gives 501.
    test.Code = SmtpReplyCode(test.Lines[0]);
  } else {
    test.Lines = {"501 Command out of Sequence"};
    test.Code = 501;
  }
  bool answered = false;
  if (!test.Positive()) {
    // A refused recipient joins no list; the client hears the refusal itself.
    reply(test.Empty() ? "451 Time out in response to RCPT TO\r\n" : test.Text());
    // The refusal has been sent, but a copy recipient is still tried below, silently.
    answered = true;
  } else if (!ClassifyRecipient(address, host, port)) {
    // recipient_error_ was filled by ClassifyRecipient just before it returned false.
    WriteRouterLog(1, "RECIPIENT ERROR<571 Recipient Error :" + recipient_error_);
    reply("571 Recipient Error :" + recipient_error_ + "\r\n");
    if (ServerConnected()) StopRouting();
    return;
  }
  if (!copy_to_.empty()) {
    // Emptied before the nested call, which would otherwise find the same copy address and repeat
    // it without end.
    const std::string copy = std::exchange(copy_to_, {});
    const bool was_quiet = quiet_rcpt_;
    // If nothing was answered yet, the nested call's reply is the one the client gets: for ann
    // with a copy to bob, it hears the outcome for bob. The old value is put back afterwards, so
    // an outer silent call stays silent.
    if (answered) quiet_rcpt_ = true;
    RcptTo(copy);
    quiet_rcpt_ = was_quiet;
    return;
  }
  if (!answered) reply("250 Recipient OKay\r\n");
}

// Puts an accepted recipient on the list that decides how DATA treats it. True means it was dealt
// with, which includes being dropped under SendRules 3; false means it is refused and
// recipient_error_ holds the reason.
bool TSMTPRouter::ClassifyRecipient(const std::string& address, const std::string& host, const std::string& port) {
  TRecipient record{address, host, port};
  if (Gateway(kInbound)) {
    std::string key_ref;
    Envelopes().OwnKeyRefForAddress(address, key_ref);
    // On an inbound gateway each recipient goes on the plain list, and those with a key of their
    // own on the inbound list as well. An entry there makes DataDecision capture the message
    // instead of relaying it.
    if (key_ref != "NO KEY") inbound_list_.push_back(address);
    plain_list_.push_back(record);
    return true;
  }
  // Encryption needs a key on both sides, so without a sender key the recipient's is not even
  // looked up. The values are copied into the record because RecipientKey is shared by the engine
  // and later lookups use it too.
  if (sender_has_private_key_ && Engine().FindRecipientKey(address)) {
    record.Encrypt = Engine().RecipientKey.Encrypt;
    record.ShowSubject = Engine().RecipientKey.ShowSubject;
    record.MultiRecipient = Engine().RecipientKey.MultiRecip;
  }
  // A key that was found but has Encrypt off counts as no key, and the policy rules below apply.
  if (record.Encrypt) {
    key_list_.push_back(record);
    return true;
  }
  const TPolicy& policy = Engine().Policy;
  const std::string remedy = "The email address " + address + " has no public key." + "\r\n" +
                             "Please get a public key for this email address if you wish to" + "\r\n" +
                             "enable this email address used with your current Policy.";
  // Rule 1 refuses a recipient without a key, rule 3 drops just that recipient, and other values
  // let it through as plain. Rule 2 is not tested here: DataDecision refuses outbound sending
  // under it.
  if (policy.SendRules == 1) {
    WriteErrorLog("Policy Violation: All Messages must be ENCRYPTED.", remedy);
    recipient_error_ = "Policy Violation, Messages to " + address + " can not be encrypted.";
    // Zero means that the sender is told. The notice to SendRejectTo does not depend on it, so
    // both, one or neither may go out.
    if (policy.SendReject == 0)
      Notify(sender_, "You attempted to send a message to " + address + " which has no public key." +
                          "Please get a public key for this email address if you wish to" +
                          "enable this email address to be used with your current policy settings.");
    if (!policy.SendRejectTo.empty())
      Notify(policy.SendRejectTo, "The Mail Account " + sender_ + " attempted to send a message to " + address +
                                      " which has no public key." + "\r\n" + "The policy for the sender " +
                                      sender_ + " requires that all messages are encrypted before sending." +
                                      "In order to send this message you must acquire a public key for " +
                                      address);
    return false;
  }
  if (policy.SendRules == 3) {
    WriteErrorLog("Policy Violation: Message only sent to encrypted recipients.",
                  remedy + "\r\n" + "\r\n" + "This Message will be sent to recipeints that can accept encrypted mail.");
    if (policy.SendReject == 0)
      Notify(sender_, "You attempted to send a message to " + address + " which has no public key." +
                          "The message was not forwarded by TesserMail." + "\r\n" +
                          "Your Security Policy requires that you obtain a public key for this email address, " +
                          "before you can send this message.");
    if (!policy.SendRejectTo.empty())
      Notify(policy.SendRejectTo, "The Mail Account " + sender_ + " attempted to send a message to " + address +
                                      " which has no public key." + "\r\n" + "The policy for the sender " +
                                      sender_ + " requires that all messages are encrypted before sending. " +
                                      "You are listed as the administrative contact for this policy.");
    // The result is still true, so the client hears 250 and the other recipients go on. The flag
    // explains an empty list to DataDecision.
    dropped_on_purpose_ = true;
    return true;
  }
  plain_list_.push_back(record);
  return true;
}

// A notice that cannot be queued is only logged; the reply to the client and the handling of the
// recipient stay the same.
void TSMTPRouter::Notify(const std::string& to, const std::string& body) {
  if (QueueNotification(Engine(), "TesserMail Sender", sender_, to, "TesserMail Security Policy Violation", body,
                        false)
          .empty())
    WriteRouterLog(1, "NOTICE NOT QUEUED: " + Engine().LastError);
}

void TSMTPRouter::ExpandRecipient(const std::string& address) {
  if (!ServerConnected()) {
    SendToClient("501 EXPN not Support in DNS Mode");
    return;
  }
  SendToServer("EXPN " + address);
  const TSmtpReply reply = ReadReply({});
  // Any other outcome, including a time-out, hands the name unchanged to RcptTo, so the server can
  // still accept a local name it will not expand.
  if (reply.Code != 250 && reply.Code != 251) {
    RcptTo(address);
    return;
  }
  // Each line names one address after its code: "250-Name <address>" or "250 address".
  for (const std::string& line : reply.Lines)
    RcptTo(ExtractEnvelopeAddress(line.size() > 4 ? line.substr(4) : ""));
}

// Also empties the capture buffer, so it must not run while a stored message is still needed.
void TSMTPRouter::ResetRecipients() {
  key_list_.clear();
  plain_list_.clear();
  inbound_list_.clear();
  client_capture_.Clear();
}

// Leaves sender_ and its block, filter and key flags as they are, because MailFrom sets them anew.
// The two seen flags stay as well; RSET without a server clears them itself.
void TSMTPRouter::ResetTransaction() {
  ResetRecipients();
  translation_ = false;
  translated_display_.clear();
  subject_.clear();
  copy_to_.clear();
  dropped_on_purpose_ = false;
  encryption_failed_ = false;
}

// One recipient is enough; with no encrypted recipients the result is false.
bool TSMTPRouter::AnyShowSubject() const {
  return std::any_of(key_list_.begin(), key_list_.end(), [](const TRecipient& r) { return r.ShowSubject; });
}

// A single recipient without the flag makes this false. On an empty list it is true, so a caller
// that needs a recipient must test the list itself.
bool TSMTPRouter::AllMultiRecipient() const {
  return std::all_of(key_list_.begin(), key_list_.end(), [](const TRecipient& r) { return r.MultiRecipient; });
}

// The name comes from the EMAILS section, keyed by the address. An address not listed there gives
// empty brackets, as in "ann ()".
std::string TSMTPRouter::SenderDisplayName(const std::string& address) const {
  const IniFile lists(ResolveExisting(ProgramFolder(), "LISTS.DAT"));
  return address + " (" + lists.ReadString("EMAILS", address, "") + ")";
}

}  // namespace tesser
