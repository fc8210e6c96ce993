// DATA: the message is captured for delivery (a key holder among the recipients, or a gateway's
// decryption), swallowed (nobody is left to receive it), or relayed plain line by line behind the
// sender's key header lines with the policy's warning text.
#include "platform/AsciiText.h"
#include "platform/IniFile.h"
#include "proxy/SenderKeyHeaders.h"
#include "proxy/server/PausePoint.h"
#include "proxy/server/SMTPRouter.h"

namespace tesser {
namespace {

constexpr char kReady[] = "354 Ready for Data, End with CRLF CRLF";

// word must be given in upper case, since it is compared with the upper-cased copy of the line.
bool Begins(const std::string& upper, const char* word) { return upper.rfind(word, 0) == 0; }

// The policy's plain warning: "," between quoted pieces starts a new line, the quotes go.
std::string WarningLines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The text "one","two" in its quotes becomes two lines, one and two. The middle three
    // characters are replaced by a line break, with i moved on by two here and by one in the loop;
    // the outer quotes are dropped singly.
    if (text.compare(i, 3, "\",\"") == 0) {
      out += "\r\n";
      i += 2;
    } else if (text[i] != '"') {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string TSMTPRouter::ReceivedLine(const std::string& kind, const std::string& host_port) const {
  return "Received: As " + kind + " on TesserMail route " + PeerAddress() + "to" + LocalAddress() + ":" +
         LocalPort() + "/" + host_port;
}

// The lines are built for the current sender_, so after an address translation they belong to the
// translated sender.
std::string TSMTPRouter::KeyHeaderLines() {
  MemoryStream lines;
  Envelopes().AppendSenderKeyHeaders(lines, sender_);
  return lines.ToString();
}

// First come the refusals, which leave ClientCommand installed so that the client can go on. Then
// one of three ways is chosen: swallow the message, capture it for delivery, or relay it plain.
// The order matters, because the rules for sender and encryption change the lists that the choice
// is made from.
void TSMTPRouter::DataDecision(const std::string& line) {
  WriteRouterLog(1, ">CLIENT DATA");
  const bool inbound = Gateway(kInbound);
  if (sender_filtered_) {
    // The message goes nowhere, and the client hears of success.
    ResetRecipients();
    dropped_on_purpose_ = true;
  }
  // Applies only without a server. With one connected, the case of no recipients is caught further
  // down by the empty lists.
  if (!ServerConnected() && !rcpt_seen_) {
    WriteRouterLog(2, "<501 Error No Message Recipients");
    SendToClient("501 Error No Message Recipients");
    return;
  }
  const TPolicy& policy = Engine().Policy;
  // A blocked sender is refused in both directions, but SendRules 2 applies to outbound mail only.
  if (sender_blocked_ || (policy.SendRules == 2 && !inbound)) {
    WriteRouterLog(2, "<571 " + sender_ + " Policy does not permit Sending");
    SendToClient("571 Policy for " + sender_ + " does not permit Sending");
    WriteErrorLog(line + " Sender NOT VALID",
                  "The message sender is not listed as a valid TesserMail Address.\r\nThe sender will not be able "
                  "to encrypt messages.\r\nTo allow the sender to encrypt messages use the TesserMail Manager "
                  "toeither\r\n1. add the email address to an existing TesserMail Key,\r\n2. create a New Private "
                  "Key for this sender.\r\n");
    return;
  }
  // With IncomeMessage above zero, at least one recipient must have a key here. One is enough, and
  // recipients without a key then stay on the plain list.
  if (inbound && policy.IncomeMessage > 0 && inbound_list_.empty()) {
    WriteRouterLog(2, "<571 " + sender_ + " Policy does In bound Message to unknown Recipient");
    SendToClient("571 Policy for " + sender_ + " in-bound messages to unknown recipients");
    WriteErrorLog(line + " Recipient NOT VALID",
                  "The message recipient is not listed as a recognised TesserMail Address on this Gateway.\r\nThe "
                  "message will not be delivered until the recipient is added to an valid Private Key on this "
                  "server.\r\nTo allow the recipient to receive messages use the TesserMail Manager to either\r\n1. "
                  "add the email address to an existing TesserMail Key,\r\n2. create a New Private Key for this "
                  "sender.\r\n");
    return;
  }
  if (!inbound) {
    IniFile settings(Engine().SettingsFile);
    // Unless STATIC is set, each outbound message that gets this far overwrites the stored server,
    // port, sender and HELO name with its own.
    if (!settings.ReadBool("ZEZUVOZUD", "STATIC", false)) {
      settings.WriteBool("ZEZUVOZUD", "AVAILABLE", true);
      settings.WriteString("ZEZUVOZUD", "SERVER", Forward().Host);
      settings.WriteString("ZEZUVOZUD", "PORT", Forward().Port);
      settings.WriteString("ZEZUVOZUD", "SENDER", sender_);
      settings.WriteString("ZEZUVOZUD", "HELO", helo_);
    }
  }
  // Moves all recipients to the plain list when EncRules is 2, when the sender has no private key,
  // or when EncRules is 1 and someone cannot be encrypted to. Under rule 1, ann with a key and bob
  // without one both get the message plain. This must come before the choice below, which takes a
  // filled key list as a reason to capture.
  if (policy.EncRules == 2 || !sender_has_private_key_ || (policy.EncRules == 1 && !plain_list_.empty())) {
    plain_list_.insert(plain_list_.end(), key_list_.begin(), key_list_.end());
    key_list_.clear();
  }
  if (key_list_.empty() && plain_list_.empty() && inbound_list_.empty()) {
    // Empty lists alone are an error. Only if a filter or policy dropped someone is the message
    // accepted and discarded.
    if (!dropped_on_purpose_) {
      SendToClient("554 No valid recipients");
      return;
    }
    // Swallowed: the client hears of success, nobody receives it.
    client_capture_.Clear();
    client_capture_.Reserve(2024);
    client_capture_terminator_ = "\r\n.\r\n";
    // Terminator and completion handler are set before capture mode is switched on, so the end of
    // data is recognised from the first byte.
    client_capture_done_ = [](TRouterThread& self) { static_cast<TSMTPRouter&>(self).KillMessageStored(); };
    WriteRouterLog(2, "KILL MESSAGE<354 Ready for Data, End with CRLF CRLF Kill Message Option");
    SendToClient("354 Ready for Data, End with CRLF CRLF, KM Option");
    SetClientMode(TDataMode::Capture);
    FlushClientToCapture();
    return;
  }
  // A message is captured if it must be encrypted, may be decrypted, has plain recipients on a
  // gateway set to capture those, or goes out by DNS delivery. What is left can pass straight
  // through to the server.
  if (!key_list_.empty() || !inbound_list_.empty() || (Gateway(kCapturePlain) && !plain_list_.empty()) ||
      DnsDelivery()) {
    decrypt_on_gateway_ = false;
    client_capture_.Clear();
    client_capture_.Reserve(2024);
    // Written into the empty buffer first, so the sender's key lines stand ahead of the client's
    // own headers.
    if (!inbound) {
      const std::string lines = KeyHeaderLines();
      client_capture_.Append(lines.data(), lines.size());
    }
    client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& text) {
      static_cast<TSMTPRouter&>(self).StoreDataLine(upper, text);
    };
    WriteRouterLog(2, std::string("STORE MESSAGE <") + kReady);
    // Sent last, because the client starts its message on this reply and the new handler must be
    // in place by then.
    SendToClient(kReady);
    return;
  }
  // Plain: the server takes the message line by line through us.
  WriteRouterLog(2, "REQUEST PLAIN MESSAGE ONLY>" + LoggedClientLine());
  SendToServer(line);
  const TSmtpReply reply = ReadReply({});
  // Anything but 354 means that the server takes no data. The client gets that answer, the handler
  // stays on commands, and nothing of the message is sent.
  if (reply.Code != 354) {
    SendRawToClient(reply.Empty() ? "451 Time out in response to DATA\r\n" : reply.Text());
    return;
  }
  // These lines go out before the client hears 354, so they are the first header lines of the
  // message. Key lines are added for outbound mail only.
  if (inbound) {
    SendToServer(ReceivedLine("Inbound", Forward().Host + ":" + Forward().Port));
  } else {
    SendToServer(ReceivedLine("Outbound", Forward().Host + ":" + Forward().Port));
    SendRawToServer(KeyHeaderLines());
  }
  WriteRouterLog(2, "SERVER PLAIN MESSAGE RESPONSE<" + reply.Last());
  SendRawToClient(reply.Text());
  // From here the client is owed one final reply whatever the server does.
  server_close_ends_session_ = false;
  plain_server_lost_ = false;
  plain_inspect_ = true;
  plain_html_seen_ = false;
  plain_mime_seen_ = false;
  // Starts out true because a message without MIME headers is plain text: its warning belongs
  // right after the first empty line.
  plain_text_pending_ = true;
  plain_warning_written_ = false;
  plain_headers_done_ = false;
  // The lines of one read from the client go to the server in one send.
  batch_client_lines_ = true;
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& text) {
    static_cast<TSMTPRouter&>(self).PlainDataLine(upper, text);
  };
}

// Takes the header lines one at a time, so that the address can be translated and the subject
// noted. The first empty line ends this, and the body is then captured in bulk without being
// looked at.
void TSMTPRouter::StoreDataLine(const std::string& upper, const std::string& line) {
  TM_PAUSE_POINT("smtp-capture");
  std::string stored = line;
  if (line == ".") {
    // A message of header lines only ends here.
    client_capture_.Append(".\r\n", 3);
    MessageStored();
    return;
  }
  // The original line is replaced as a whole; the stored message keeps nothing of the address the
  // client wrote.
  if (translation_ && Begins(upper, "FROM:")) {
    WriteRouterLog(2, "STORED TRANS: NEW FROM ADDRESS " + translated_display_);
    stored = "From: <" + translated_display_ + ">";
  } else if (translation_ && Begins(upper, "REPLY-TO:")) {
    WriteRouterLog(2, "STORED TRANS: NEW REPLY ADDRESS " + translated_display_);
    stored = "Reply-To: <" + translated_display_ + ">";
  } else if (!line.empty() && Begins(upper, "SUBJECT:")) {
    WriteRouterLog(2, "GET MESSAGE SUBJECT  ");
    const std::string rest = line.substr(8);
    const std::size_t first = rest.find_first_not_of(" \t");
    // Blanks are trimmed at both ends: "Subject:  hi " leaves "  hi ", where the text begins at 2
    // and ends at 3, so two characters are kept. A subject of blanks only becomes empty. The
    // stored header line itself is not changed.
    subject_ = first == std::string::npos ? "" : rest.substr(first, rest.find_last_not_of(" \t") - first + 1);
  }
  stored += "\r\n";
  // Any result but 1 means the line was not stored. The session ends because the client is still
  // sending its message, and the rest would be read as commands.
  if (client_capture_.Append(stored.data(), stored.size()) != 1) {
    SendToClient("552 Message too large");
    StopRouting();
    return;
  }
  // Tested after the append, so the empty line that separates headers from body is in the capture
  // too.
  if (!line.empty()) return;
  // The body is captured whole, up to the end of data.
  client_capture_terminator_ = "\r\n.\r\n";
  client_capture_done_ = [](TRouterThread& self) { static_cast<TSMTPRouter&>(self).MessageStored(); };
  // Commands are restored before the capture begins, so the first line after the message is read
  // as a command again.
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& text) {
    static_cast<TSMTPRouter&>(self).ClientCommand(upper, text);
  };
  SetClientMode(TDataMode::Capture);
  FlushClientToCapture();
}

void TSMTPRouter::PlainToServer(const std::string& line) {
  // Once the server is lost, lines are dropped without an error. PlainDataEnd reports the loss
  // when the client has finished.
  if (!plain_server_lost_) QueueToServer(line);
}

void TSMTPRouter::PlainDataLine(const std::string& upper, const std::string& line) {
  // The flag is not cleared again during the message. The client's lines are still read up to the
  // single dot, as it expects no reply before that.
  if (!ServerConnected() || QueuedSendFailed()) plain_server_lost_ = true;
  if (line == ".") {
    // The end of data goes in one send with the lines still queued.
    if (!plain_server_lost_ && !SendToServer(line)) plain_server_lost_ = true;
    PlainDataEnd();
    return;
  }
  if (plain_server_lost_) return;
  // Later lines pass unchanged. The client has already doubled their leading dots, so nothing is
  // added here.
  if (!plain_inspect_) {
    PlainToServer(line);
    return;
  }
  const TPolicy& policy = Engine().Policy;
  // Past what needs looking at, the rest passes as it came.
  bool stop_after = !translation_ && !policy.AddWarning;
  if (translation_ && Begins(upper, "FROM:")) {
    WriteRouterLog(2, "FROM: MESSAGE TRANSLATION> New Address :" + translated_display_);
    PlainToServer("From: " + translated_display_);
  } else if (translation_ && Begins(upper, "REPLY-TO:")) {
    WriteRouterLog(2, "REPLY-TO: MESSAGE TRANSLATION> New Address :" + translated_display_);
    PlainToServer("Reply-To: " + translated_display_);
  } else if (!line.empty()) {
    // In a MIME message the first empty line may only end the outer headers. The plain warning
    // therefore waits until a text/plain header has been seen, and goes in after the empty line
    // that follows it.
    if (Begins(upper, "MIME-VERSION: 1.0")) {
      plain_mime_seen_ = true;
      plain_text_pending_ = false;
    } else if (Begins(upper, "CONTENT-TYPE: TEXT/PLAIN;")) {
      plain_text_pending_ = true;
    } else if (Begins(upper, "CONTENT-TYPE: TEXT/HTML;")) {
      plain_html_seen_ = true;
    }
    PlainToServer(line);
  } else {
    if (!plain_headers_done_) WriteRouterLog(2, "END OF HEADERS>");
    plain_headers_done_ = true;
    // The empty line goes out first, so the warning lands in the body and not among the headers.
    PlainToServer(line);
    // Without MIME there are no further parts to look for.
    if (!plain_mime_seen_) stop_after = true;
    if (plain_text_pending_) {
      if (plain_warning_written_) {
        stop_after = true;
      } else if (policy.AddWarning) {
        WriteRouterLog(2, "ADD MESSAGE WARNING TEXT:");
        SendToServerLines(WarningLines(policy.WarningPlain) + "\r\n");
        // Inspection goes on after the plain warning in a MIME message, so a following HTML part
        // can get its own. A second plain part ends it.
        plain_text_pending_ = false;
        plain_warning_written_ = true;
      }
    } else if (plain_mime_seen_ && plain_html_seen_) {
      WriteRouterLog(2, "ADD MESSAGE WARNING HTML:");
      SendToServerLines(policy.WarningHTML);
      plain_html_seen_ = false;
      stop_after = true;
    }
  }
  // With neither translation nor warning wanted, this is reached on the first line, and everything
  // after it passes uninspected.
  if (stop_after) plain_inspect_ = false;
}

void TSMTPRouter::SendToServerLines(const std::string& text) {
  // Text of ours inside the message data: a line that begins with a dot gets one more.
  std::size_t start = 0;
  // A line break at the end closes the last line and does not add an empty one; text without one
  // is sent up to its end.
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The receiving server takes the extra dot off again. A warning line of a single dot goes out
    // as ".."; sent as it is, it would end the message early.
    PlainToServer((line.rfind('.', 0) == 0 ? "." : "") + line);
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

// Commands and unbatched reading are restored first, so each way out of here leaves the router
// ready for the next command.
void TSMTPRouter::PlainDataEnd() {
  batch_client_lines_ = false;
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& text) {
    static_cast<TSMTPRouter&>(self).ClientCommand(upper, text);
  };
  if (plain_server_lost_ || !ServerConnected()) {
    DeliveryFailed("Server closed the connection during the message data");
    return;
  }
  // The end of data has a time-out of its own, separate from the one for ordinary replies.
  const TSmtpReply reply = ReadReply(Timeouts().EndOfData);
  WriteRouterLog(2, "SERVER END OF PLAIN MESSAGE RESPONSE<" + reply.Last());
  // An empty reply has two meanings: with the connection gone the delivery failed, and with it
  // still open the server was only too slow, which gives the client a 451.
  if (reply.Empty() && !ServerConnected()) {
    DeliveryFailed("Server closed the connection in response to Saved Message");
    return;
  }
  if (reply.Empty())
    SendToClient("451 Time out in response to Saved Message");
  else
    SendRawToClient(reply.Text());
  // The final reply has been given, so a server that closes may end the session again. The reset
  // then drops this message's recipients before another can begin on the same connection.
  server_close_ends_session_ = true;
  ResetTransaction();
}

}  // namespace tesser
