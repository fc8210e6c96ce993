// Delivery of a captured message with the router's own SMTP dialogues: plain copies to the recipients
// without keys, then one "FMT2" envelope for all key holders or one "MAIL" envelope each, written as
// Base64 MIME envelopes; and the client's final reply.
#include <stdexcept>

#include "mail/Base64Lines.h"
#include "proxy/EnvelopeHead.h"
#include "proxy/server/PausePoint.h"
#include "proxy/server/SMTPRouter.h"

namespace tesser {
namespace {

// A dialogue step that failed: its text becomes the client's 554 reply.
class ESmtpStep : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Goes with the error log entry when sealing fails, for one recipient or for many; the client sees
// only the short 571 line.
constexpr char kEncryptRemedy[] =
    "The public key in the TesserMail Database is corrupt or not supported in this version of TesserMail\r\nYou "
    "will not be able to send encrypted messages to this person until you get a valid key.\r\nIf you wish to send "
    "the message without using encryption Delete the key from the database\r\nusing the TesserMail Manager.";

// What a step says when the server closed instead of answering: "Time out in response to DATA" becomes
// "Server closed the connection in response to DATA".
std::string ClosedText(const std::string& timeout_text) {
  constexpr std::string_view kTimeOut = "Time out";
  // Only the first eight characters are replaced, so the part that names the command survives. A
  // text that starts otherwise is kept whole after the colon.
  if (timeout_text.starts_with(kTimeOut)) return "Server closed the connection" + timeout_text.substr(kTimeOut.size());
  return "Server closed the connection: " + timeout_text;
}

}  // namespace

// The server side of the router as the envelope writers' destination.
class TSMTPRouter::ServerSink : public TSocketFormDestination {
 public:
  // Holds a reference only, so the router has to outlive the sink; SendEnvelope keeps one on its
  // stack for the length of a single envelope.
  explicit ServerSink(TSMTPRouter& router) : router_(router) {}

 protected:
  void Send(std::string_view bytes) override { router_.SendRawToServer(bytes); }

 private:
  TSMTPRouter& router_;
};

// Sends one command, waits for its reply and returns only when that reply is acceptable. Any other
// outcome leaves as ESmtpStep, so the callers can write a dialogue as a plain sequence and leave
// the failure to the catch in EncryptAndSend or DecryptToServer. An empty command only reads: that
// is how a greeting, or the reply to a message already sent, is awaited.
TSmtpReply TSMTPRouter::Step(const std::string& command, const std::string& log_prefix,
                             const std::string& timeout_text, const std::string& invalid_text, int expected,
                             std::chrono::seconds timeout) {
  if (!command.empty()) SendToServer(command);
  const TSmtpReply reply = ReadReply(timeout);
  WriteRouterLog(3, log_prefix + reply.Last());
  // An empty reply means either silence or a closed connection, and the connection state picks the
  // text. This comes before the code check because there is no code to judge yet.
  if (reply.Empty()) throw ESmtpStep(ServerConnected() ? timeout_text : ClosedText(timeout_text));
  // The value 2 accepts whatever Positive() accepts; any other value must match exactly. With 354
  // expected after DATA, a 250 is refused.
  if (expected == 2 ? !reply.Positive() : reply.Code != expected) throw ESmtpStep(invalid_text + reply.Last());
  return reply;
}

// Decides the way of a completely captured message. Sealed mail is passed on without new sealing,
// outbound mail goes to EncryptAndSend, and inbound mail is refused by policy or goes to
// DecryptToServer. The client is put back to command lines first, because the message data is
// over.
void TSMTPRouter::MessageStored() {
  SetClientMode(TDataMode::Lines);
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& text) {
    static_cast<TSMTPRouter&>(self).ClientCommand(upper, text);
  };
  // From here the client is owed one final reply whatever the server does.
  server_close_ends_session_ = false;
  // With the early reply the client has its final 250 before delivery starts, and the closing
  // state later makes FinishTransaction quit the server instead of sending a second one. The other
  // branch sends "250-": the hyphen marks a reply that continues, so a last line without it must
  // still follow.
  if (Gateway(kEarlyReply)) {
    SetClosing();
    SendToClient("250 Message Processed by TesserMail");
  } else if (Gateway(kClientHold)) {
    SendToClient("250-TesserMail has Acquired Message");
  }
  // Only the first 4024 bytes are searched, so a marker further down does not count. The file name
  // may stand in a MIME part's header and is looked for in all of them; QOR-ENVELOPE counts only
  // before the first blank line, so body text quoting it is ignored. Without a blank line, find
  // gives npos and the whole head is taken as header.
  const std::string_view head = client_capture_.View().substr(0, 4024);
  const std::string_view header_part = head.substr(0, head.find("\r\n\r\n"));
  const bool envelope = head.find("filename=\"Message.QOR\"") != std::string_view::npos ||
                        header_part.find("QOR-ENVELOPE") != std::string_view::npos;
  if (envelope) {
    // Already sealed: it is not sealed again.
    plain_list_.insert(plain_list_.end(), key_list_.begin(), key_list_.end());
    key_list_.clear();
    // Makes DecryptToServer rewrite the envelope instead of passing it on as captured.
    if (!inbound_list_.empty()) decrypt_on_gateway_ = true;
  }
  if (!Gateway(kInbound)) {
    EncryptAndSend();
    return;
  }
  // Has to follow the envelope test, since the policy refuses only what is not sealed. The 571 is
  // the client's final reply, hence FinishTransaction(false).
  if (Engine().Policy.IncomeMessage == 2 && !envelope) {
    WriteRouterLog(2, "<571 " + sender_ + " In Bound Message Policy does not permit Plain Text Messages");
    if (ClientConnected()) SendToClient("571 In Bound Message Policy does not permit Plain Text Messages");
    WriteErrorLog(" Message Not Encrypted",
                  "The message is not encrypted and will not be allowed passed the TesserMail Gateway.\r\nThe "
                  "sender must use TesserMail and hold a valid key for a recipient on the Gateway\r\n");
    FinishTransaction(false);
    return;
  }
  DecryptToServer();
}

// Ends a captured message without delivery: no recipient list is read and none of the message goes
// to the server. The client gets its 250; if it has gone, the server is told to quit instead.
void TSMTPRouter::KillMessageStored() {
  SetClientMode(TDataMode::Lines);
  client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& text) {
    static_cast<TSMTPRouter&>(self).ClientCommand(upper, text);
  };
  if (ClientConnected())
    SendToClient("250 Message Saved");
  else if (ServerConnected())
    SendToServer("QUIT");
  ResetTransaction();
}

// Outbound delivery: the plain copies first, then the sealed ones. Without DNS delivery both use
// the forward server's connection one after the other, which is why each part opens with RSET.
// Whatever a step throws ends in DeliveryFailed, which gives the client its 554.
void TSMTPRouter::EncryptAndSend() {
  try {
    if (Gateway(kClientHold)) StartHoldClient(46, "250- TesserMail is processing message\r\n");
    if (!plain_list_.empty()) {
      if (DnsDelivery())
        RelayPlainAll();
      else
        SendPlainToServer();
    }
    if (!key_list_.empty()) {
      // One shared envelope needs key holders who can all take it and a single server for all of
      // them. With DNS delivery every recipient has a host of its own, so each gets a separate
      // envelope.
      if (AllMultiRecipient() && ServerConnected() && !DnsDelivery())
        SendFmtTwo();
      else
        SendPerRecipient();
    }
    // Read before FinishTransaction, which resets the transaction, so the decision below does not
    // depend on what the reset leaves in the flag.
    const bool failed = encryption_failed_;
    FinishTransaction(!failed);
    // A failed recipient's 571 was the client's last reply.
    if (failed) StopRouting();
  } catch (const std::exception& e) {
    DeliveryFailed(e.what());
  }
}

// Common end of a failed outbound delivery. Both holds stop before anything is sent, so that no
// hold line can fall between or after the 554 and the RSET. The RSET's answer is not awaited,
// because routing stops right after it.
void TSMTPRouter::DeliveryFailed(const std::string& reason) {
  WriteRouterLog(0, "OUTGOING EXCEPTION:<554 MSG" + reason);
  WriteErrorLog("The message from " + sender_ + " could not be delivered: " + reason,
                "The mail server refused the message or closed the connection.\r\nThe message was not sent; send "
                "it again, and if the problem persists check the mail server settings of TesserMail.");
  StopHoldClient();
  StopHoldServer();
  if (ClientConnected()) SendToClient("554 OUTBOUND REMOTE SERVER ERROR: " + reason);
  if (ServerConnected()) SendToServer("RSET");
  server_close_ends_session_ = true;
  StopRouting();
}

// One transaction for all plain recipients. A single refused RCPT TO throws, so DATA is sent only
// when the server took every address.
void TSMTPRouter::SendPlainToServer() {
  WriteRouterLog(3, "PLAIN CMD: RSET");
  Step("RSET", "Server Response:", "Time out in response to RSET", "Server Returned in-Valid Response to Plain RSET ");
  WriteRouterLog(3, "PLAIN CMD: MAIL FROM");
  Step("MAIL FROM: <" + sender_ + ">", "Server Response:", "Time out in response to MAIL FROM",
       "Server Returned in-Valid Response to Plain Mail From");
  for (const TRecipient& recipient : plain_list_) {
    WriteRouterLog(3, "PLAIN CMD: RCPT TO");
    Step("RCPT TO: <" + recipient.Address + ">", "Server Response:",
         "Time out in response to RCPT TO <" + recipient.Address + ">",
         "Server Returned in-Valid Response to RCPT " + recipient.Address + " ");
  }
  WriteRouterLog(3, "PLAIN CMD: DATA");
  Step("DATA", "Server Response:", "Time out in response to DATA", "Server Returned in-Valid Response to DATA ", 354);
  // The first line after the 354, so it lands on top of the message's own header.
  SendToServer(ReceivedLine("Outbound", Forward().Host + ":" + Forward().Port));
  WriteRouterLog(3, "PLAIN CMD: SEND DATA");
  // The capture has to bring its own closing dot line: nothing more is sent before the server's
  // reply is awaited.
  SendRawToServer(client_capture_.View());
  Step("", "Server Response:", "Time out in response to Saved Message", "Server Returned in-Valid Response to Saved ",
       2, Timeouts().EndOfData);
}

void TSMTPRouter::RelayPlainAll() {
  for (const TRecipient& recipient : plain_list_) RelayPlainToHost(recipient);
}

// Opens a server connection and waits for its greeting, which must be exactly 220 before the
// caller may send HELO. A connect error is turned into an ESmtpStep that names host and port, so
// the client's 554 tells which server was meant.
void TSMTPRouter::ConnectRelay(const std::string& host, const std::string& port, const std::string& timeout_text) {
  try {
    ConnectServer(host, port);
  } catch (const std::exception& e) {
    throw ESmtpStep(timeout_text + " " + host + ":" + port);
  }
  Step("", "Server Response:", timeout_text, "Server Returned on server Connect while using Relay ", 220,
       Timeouts().Long);
}

// A complete session for one recipient, from connect to close; two recipients on the same host get
// two sessions.
void TSMTPRouter::RelayPlainToHost(const TRecipient& recipient) {
  ConnectRelay(recipient.Host, recipient.Port, "Time out in response to Server Connection");
  WriteRouterLog(3, "PLAIN RELAY CMD: HELO");
  Step("HELO " + LocalAddress(), "Server Response:", "Time out in response to HELO",
       "Server Returned in-Valid Response to Relay HELO ");
  WriteRouterLog(3, "PLAIN RELAY CMD: MAIL FROM");
  Step("MAIL FROM: <" + sender_ + ">", "Server Response:", "Time out in response to MAIL FROM",
       "Server Returned in-Valid Response to Plain Mail From");
  WriteRouterLog(3, "PLAIN RELAY CMD: RCPT TO");
  Step("RCPT TO: <" + recipient.Address + ">", "Server Response:",
       "Time out in response to RCPT TO <" + recipient.Address + ">",
       "Server Returned in-Valid Response to RCPT " + recipient.Address + " ");
  WriteRouterLog(3, "PLAIN RELAY CMD: DATA");
  Step("DATA", "Server Response:", "Time out in response to DATA", "Server Returned in-Valid Response to DATA ", 354);
  SendToServer(ReceivedLine("Outbound", recipient.Host + ":25"));
  WriteRouterLog(3, "PLAIN RELAY CMD: SEND DATA");
  SendRawToServer(client_capture_.View());
  Step("", "Server Response:", "Time out in response to Saved Message", "Server Returned in-Valid Response to Saved ",
       2, Timeouts().EndOfData);
  WriteRouterLog(3, "PLAIN RELAY CMD: QUIT");
  SendToServer("QUIT");
  // Read directly instead of through Step: the message is already accepted, so an odd answer to
  // QUIT is logged and does not fail the delivery.
  const TSmtpReply bye = ReadReply({});
  if (bye.Code != 221) WriteRouterLog(3, "Server Returned in-Valid Response to QUIT " + bye.Last());
  CloseServer();
}

// One transaction and one envelope for all key holders. The addresses are collected as the server
// accepts them, and the envelope is sealed for exactly that list. DATA is already open while the
// engine seals.
void TSMTPRouter::SendFmtTwo() {
  WriteRouterLog(3, "F2 - ENCRYPT CMD: RSET");
  Step("RSET", "F2 - Server Response:", "Time out in response to RSET", "Server Returned in-Valid Response RSET");
  WriteRouterLog(3, "F2 - ENCRYPT CMD: MAIL FROM");
  Step("MAIL FROM: <" + sender_ + ">", "F2 - Server Response:", "Time out in response to MAIL FROM",
       "Server Returned in-Valid Response to MAIL FROM ");
  std::vector<std::string> addresses;
  for (const TRecipient& recipient : key_list_) {
    WriteRouterLog(3, "ENCRYPT CMD: RCPT TO");
    Step("RCPT TO: <" + recipient.Address + ">", "Server Response:",
         "Time out in response to RCPT TO <" + recipient.Address + ">",
         "Server Returned in-Valid Response to RCPT" + recipient.Address + " ");
    addresses.push_back(recipient.Address);
  }
  WriteRouterLog(3, "ENCRYPT CMD: DATA");
  Step("DATA", "F2 - Server Response:", "Time out in response to DATA", "Server Returned in-Valid Response to DATA ",
       354);
  SendToServer(ReceivedLine("Outbound", Forward().Host + ":" + Forward().Port));

  // Sealing can take a while with DATA open. The held line has the form of a header field, so it
  // still fits between the Received line and the envelope's header; the hold must stop before
  // SendEnvelope writes.
  StartHoldServer(26, "X-Encrypting:\r\n");
  BeginCritical();
  MemoryStream message(client_capture_.View());
  MemoryStream envelope;
  TM_PAUSE_POINT("smtp-encrypt");
  const bool sealed = Envelopes().EncryptEnvelope(message, envelope, addresses, sender_, "");
  // True means the work is to be dropped: the result is not looked at and nothing more is sent
  // from here.
  if (EndCritical()) return;
  if (!sealed) {
    WriteRouterLog(1, "<571 ENCRYPTION PROCESS ERROR for Mutliple Recipients");
    WriteErrorLog("Encryption Process Error " + Engine().LastError + " for Mutliple Recipients", kEncryptRemedy);
    StopHoldServer();
    StopHoldClient();
    if (ClientConnected()) SendToClient("571 ENCRYPTION PROCESS ERROR for Mutliple Recipients");
    // Tells EncryptAndSend that the client has its final reply, so no 250 follows the 571.
    encryption_failed_ = true;
    SendToServer("RSET");
    StopRouting();
    return;
  }
  StopHoldServer();
  SendEnvelope(envelope, FmtTwoRecipient,
               AnyShowSubject() ? subject_ : "QOR Encrypted Message for Multiple Recipients");
}

// Gives each key holder an envelope and a transaction of its own. The shared preparation is
// checked once before the loop, while no transaction is open yet; its failure is thrown and ends
// the whole delivery. A sealing failure inside the loop concerns one recipient, and the loop goes
// on.
void TSMTPRouter::SendPerRecipient() {
  BeginCritical();
  MemoryStream message(client_capture_.View());
  MemoryStream prepared;
  TTesserCrypto::TMessageDigest digest{};
  const bool ready = Engine().PrepareMail(message, prepared, true, digest);
  if (EndCritical()) return;
  if (!ready) throw ESmtpStep("Message Preparation Error " + Engine().LastError);
  for (const TRecipient& recipient : key_list_) {
    Engine().PrepareMail(message, prepared, false, digest);
    // A failed recipient before this one closed the forward server's connection: it is opened anew.
    if (DnsDelivery() || encryption_failed_) {
      // The branch serves two cases: with DNS delivery the recipient's own host is connected,
      // otherwise the forward server again.
      const bool dns = DnsDelivery();
      ConnectRelay(dns ? recipient.Host : Forward().Host, dns ? recipient.Port : Forward().Port,
                   "Time out in response to Relay Server Connect");
      WriteRouterLog(3, "ENCRYPT RELAY CMD: HELO");
      Step("HELO " + LocalAddress(), "Server Response:", "Time out in response to HELO",
           "Server Returned in-Valid Response to Relay HELO ");
    } else {
      WriteRouterLog(3, "ENCRYPT CMD: RSET");
      Step("RSET", "Server Response:", "Time out in response to RSET", "Server Returned in-Valid Response RSET");
    }
    WriteRouterLog(3, "ENCRYPT CMD: MAIL FROM");
    Step("MAIL FROM: <" + sender_ + ">", "Server Response:", "Time out in response to MAIL FROM",
         "Server Returned in-Valid Response to MAIL FROM ");
    WriteRouterLog(3, "ENCRYPT CMD: RCPT TO");
    Step("RCPT TO: <" + recipient.Address + ">", "Server Response:",
         "Time out in response to RCPT TO <" + recipient.Address + ">",
         "Server Returned in-Valid Response to RCPT" + recipient.Address + " ");
    WriteRouterLog(3, "ENCRYPT CMD: DATA");
    Step("DATA", "Server Response:", "Time out in response to DATA", "Server Returned in-Valid Response to DATA ",
         354);
    SendToServer(ReceivedLine("Encrypted Outbound", Forward().Host + ":" + Forward().Port));

    StartHoldServer(26, "X-Encrypting:\r\n");
    BeginCritical();
    MemoryStream sealed;
    // Sealing starts at the first byte of the prepared message, wherever the preparation left the
    // position.
    prepared.SetPosition(0);
    TM_PAUSE_POINT("smtp-encrypt");
    const bool ok = Engine().EncryptMail(prepared, sealed, digest, sender_, "", recipient.Address);
    if (EndCritical()) return;
    if (!ok) {
      WriteRouterLog(1, "<571 ENCRYPTION PROCESS ERROR for " + recipient.Address);
      WriteErrorLog("Encryption Process Error " + Engine().LastError + " for " + recipient.Address, kEncryptRemedy);
      StopHoldServer();
      StopHoldClient();
      // The client's final reply; the other key holders still get theirs.
      if (ClientConnected()) SendToClient("571 ENCRYPTION PROCESS ERROR for " + recipient.Address);
      // With the client closed, a second failed recipient is logged but sends no second 571.
      CloseClient();
      encryption_failed_ = true;
      // The open DATA ends without its message: the server drops the transaction.
      SendToServer("RSET");
      CloseServer();
      continue;
    }
    StopHoldServer();
    SendEnvelope(sealed, recipient.Address,
                 recipient.ShowSubject ? subject_ : "QOR Encrypted Message for " + recipient.Address);
    // Only a recipient's own host is left here; the forward server's connection stays open for the
    // next recipient's RSET.
    if (DnsDelivery()) {
      WriteRouterLog(3, "ENCRYPT RELAY CMD: QUIT");
      SendToServer("QUIT");
      const TSmtpReply bye = ReadReply({});
      if (bye.Code != 221) WriteRouterLog(3, "Server Returned in-Valid Response to QUIT " + bye.Last());
      CloseServer();
    }
  }
}

// Writes header, Base64 lines and closing boundary into a DATA that is already open, then ends it
// with the dot and waits for the server's verdict. The server hold must be stopped before the
// call, or its lines would fall into the envelope.
void TSMTPRouter::SendEnvelope(Stream& envelope, const std::string& to, const std::string& subject) {
  ServerSink sink(*this);
  const std::string boundary = WriteEnvelopeHeader(sink, to, sender_, "TesserMail 3.0 Encrypted Envelope", subject);
  TM_PAUSE_POINT("smtp-envelope-data");
  const bool show = Engine().ShowProgress;
  if (show) SetCommunication(true, 0);
  envelope.SetPosition(0);
  // At least 1, because the progress calculation divides by it.
  const std::int64_t size = std::max<std::int64_t>(1, envelope.Size());
  std::string line;
  std::string batch;
  int lines = 0;
  bool more = true;
  while (more) {
    // The last line can come together with false, so it is still added before the loop ends; an
    // empty line means there is nothing left.
    more = ReadBase64StreamLine(envelope, line);
    if (line.empty()) break;
    batch += line + "\r\n";
    if (++lines % 21 == 0) {
      SendRawToServer(batch);
      batch.clear();
      if (show) SetCommunication(true, static_cast<int>(envelope.Position() * 100 / size));
    }
  }
  // The leading line break sets the boundary apart from the last Base64 line, and the trailing one
  // puts the dot of the next step on a line of its own. Base64 lines never begin with a dot, so
  // none has to be doubled.
  batch += "\r\n--" + boundary + "\r\n";
  SendRawToServer(batch);
  WriteRouterLog(3, "ENCRYPT CMD: EOM");
  Step(".", "Server Response:", "Time out in response to Save Message", "Server Returned in-Valid Response to Save ",
       2, Timeouts().EndOfData);
  if (show) SetCommunication(false, 100);
}

void TSMTPRouter::QuitServer() {
  SendToServer("QUIT");
  // Its answer is the router's: a client still there was answered already.
  ReadReply({});
  CloseServer();
}

// Ends a transaction in both directions. Callers pass false when the client has its answer
// already. The client hold stops first, since a "250-" line after the final reply would read as
// the start of another.
void TSMTPRouter::FinishTransaction(bool final_reply) {
  StopHoldClient();
  SetServerMode(TDataMode::Raw);
  SetClientMode(TDataMode::Lines);
  if (final_reply) {
    WriteRouterLog(3, "ENCRYPTION: 250 Message Saved");
    TM_PAUSE_POINT("smtp-before-reply");
    // A client that left or was answered early gets nothing more; the server session is ended
    // instead.
    if (!ClientConnected() || IsClosing())
      QuitServer();
    else
      SendToClient("250 Message Saved");
  }
  ResetTransaction();
  // Takes back what MessageStored set: no reply is owed any more, so a closing server may end the
  // session again.
  server_close_ends_session_ = true;
}

}  // namespace tesser
