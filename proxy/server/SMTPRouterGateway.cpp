// Gateway inbound: a message received for the internal server is decrypted and rewritten on its way
// there (an envelope), or passed as it came; the client's final reply.
#include "proxy/ReceivedRewrite.h"
#include "proxy/server/RouterDestination.h"
#include "proxy/server/SMTPRouter.h"

namespace tesser {

// Base64 turns 3 bytes into 4 characters, so the decoded size is at most about three quarters of
// the capture, and the factors bring that to 100. With 16000 captured and 12000 decoded, 12000 / 6
// * 800 / 16000 is 100. A size of zero is left out because it is the divisor.
void TSMTPRouter::DecryptProgress(Stream& decoded) {
  if (!Engine().ShowProgress || captured_size_ <= 0) return;
  SetCommunication(true, static_cast<int>(decoded.Size() / 6 * 800 / captured_size_));
}

// Runs one transaction for plain_list_, where MessageStored also put the key holders of a sealed
// message. With an empty list the server gets no message, and the client is still answered.
void TSMTPRouter::DecryptToServer() {
  try {
    if (!plain_list_.empty()) {
      Step("RSET", "Server Response:", "Time out in response to RSET",
           "Server Returned in-Valid Response RSET :");
      Step("MAIL FROM: <" + sender_ + ">", "Server Response:", "Time out in response to MAIL FROM",
           "Server Returned in-Valid Response to MAIL FROM <" + sender_ + "> :");
      for (const TRecipient& recipient : plain_list_)
        Step("RCPT TO: <" + recipient.Address + ">",
             "Server Response:", "Time out in response to RCPT TO <" + recipient.Address + ">",
             "Server Returned in-Valid Response to RCPT TO <" + recipient.Address + "> :");
      Step("DATA", "Server Response:", "Time out in response to DATA",
           "Server Returned in-Valid Response to DATA cmd: ", 354);
      SendToServer(ReceivedLine("Inbound", Forward().Host + ":" + Forward().Port));
      if (Gateway(kClientHold)) StartHoldClient(46, "250- TesserMail is processing message\r\n");
      if (decrypt_on_gateway_) {
        // Set before the rewriting starts, because DecryptProgress divides by it on each call.
        captured_size_ = static_cast<std::int64_t>(client_capture_.View().size());
        if (Engine().ShowProgress) SetCommunication(true, 0);
        SendRawToServer("Received: TesserMail SMTP Route Decryption Progress..");
        TRouterDestination server(*this, TSide::Server);
        TRewriteSettings settings;
        settings.AuthTextAttachment = auth_text_attachment_;
        settings.Progress = [this](Stream& decoded) { DecryptProgress(decoded); };
        const TRewriteOutcome outcome =
            RewriteReceivedMessage(Envelopes(), server, client_capture_.View(), settings);
        // A peer closed while the engine worked: the router is ending, nobody is owed a reply.
        if (outcome == TRewriteOutcome::Stopped) return;
        // Write failures are collected in the destination, so they are checked before the dot;
        // otherwise a message cut short would be ended as a complete one.
        if (server.Failed()) throw std::runtime_error("Time out in response to Send Encrypted Message");
        // The rewritten message is ended here with a dot. The captured one below carries its own,
        // so that step only reads.
        Step(".", "Server Response:", "Time out in response to Send Encrypted Message",
             "Server Returned in-Valid Response to End of Encrypted Message: ", 2, Timeouts().EndOfData);
        if (Engine().ShowProgress) SetCommunication(false, 100);
      } else {
        SendRawToServer(client_capture_.View());
        Step("", "Server Response:", "Time out in response to Send Plain Message",
             "Server Returned in-Valid Response to End of Plain Text Message: ", 2, Timeouts().EndOfData);
      }
    }
    StopHoldClient();
    // The same choice as in FinishTransaction, made here for the inbound wording; the call below
    // therefore passes false and no second reply goes out.
    if (!ClientConnected() || IsClosing())
      QuitServer();
    else
      SendToClient("250 OK,Message Saved");
    FinishTransaction(false);
  } catch (const std::exception& e) {
    // The hold stops first, so that no "250-" line can get into the 554.
    StopHoldClient();
    WriteRouterLog(0, std::string("INCOMING EXCEPTION:<554 MSG:") + e.what());
    if (ClientConnected()) SendToClient(std::string("554 INBOUND REMOTE SERVER ERROR: ") + e.what());
    if (ServerConnected()) SendToServer("RSET");
    FinishTransaction(false);
    StopRouting();
  }
}

}  // namespace tesser
