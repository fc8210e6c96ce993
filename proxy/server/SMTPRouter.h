#pragma once
// TSMTPRouter: the road of every outgoing message. It stands between a mail program and its SMTP server
// (or, in DNS delivery mode, in the server's place), reads every client command itself, looks up and
// classifies every recipient (with key, without key, blocked, filtered, re-routed) under the sender's
// policy, and at DATA chooses how the message travels: captured whole and delivered encrypted to the key
// holders and plain to the others, relayed plain line by line with the sender's key header lines, or
// swallowed. Server replies are read whole and judged by their code.
//
// SMTPRouterCommands.cpp holds the dialogue and the recipients, SMTPRouterData.cpp the three ways of
// DATA, SMTPRouterDelivery.cpp the delivery of a captured message, SMTPRouterGateway.cpp the inbound
// gateway's delivery to the internal server.
#include <memory>
#include <string>
#include <vector>

#include "mail/SmtpReply.h"
#include "platform/Stream.h"
#include "proxy/server/MXLookup.h"
#include "proxy/server/RouterThread.h"

namespace tesser {

class TSMTPRouter : public TRouterThread {
 public:
  static constexpr std::size_t MaxAddressLength = 250;
  static constexpr char FmtTwoRecipient[] = "recipients@qor-envelope.invalid";

  // The [SendType] bits; they count only with WS.INI SMTPGateway.
  enum : std::int32_t {
    kInbound = 1,
    kEarlyReply = 2,
    kClientHold = 4,
    kDnsDelivery = 8,
    kCapturePlain = 16,
  };

  struct TRecipient {
    std::string Address;
    std::string Host;
    std::string Port;
    bool Encrypt = false;
    bool ShowSubject = false;
    bool MultiRecipient = false;
  };

  // How DNS delivery reaches recipients' mail hosts: the lookup's network and the SMTP port connected
  // to. The defaults are the real ones; tests point them at servers of their own.
  struct TMailHostOptions {
    TMXLookupOptions Lookup;
    std::string Port = "25";
  };

  TSMTPRouter(Socket accepted, TRouterHost host);
  ~TSMTPRouter() override;

  // Before Start.
  void SetMailHostOptions(TMailHostOptions options) { mail_host_options_ = std::move(options); }

  // What the tests read once the router has ended.
  const std::string& Sender() const { return sender_; }

 protected:
  bool EngineReady() override;
  void SessionStarted() override;
  // While closing: RSET is refused, QUIT answered and the client side closed.
  bool AnswerWhileClosing(const std::string& line) override;
  std::string OverflowReply() const override { return "552 Message too large"; }

 private:
  // --- Dialogue (SMTPRouterCommands.cpp) ---------------------------------------------------------------
  void ClientCommand(const std::string& upper, const std::string& line);
  // A command the router leaves to the server (or an answer within a login exchange): logged as the
  // log may show it, forwarded, and the server's reply relayed (EHLO's without what the relay cannot keep).
  void RelayCommand(const std::string& line, const std::string& command);
  void TesserId();
  void MailFrom(const std::string& line, bool forward);
  void RcptTo(std::string address);
  bool ClassifyRecipient(const std::string& address, const std::string& host, const std::string& port);
  void ExpandRecipient(const std::string& address);
  void ResetRecipients();
  void ResetTransaction();
  bool AnyShowSubject() const;
  bool AllMultiRecipient() const;
  std::string SenderDisplayName(const std::string& address) const;
  void Notify(const std::string& to, const std::string& body);
  // Forwards a command and relays the server's whole reply; the reply (empty after a time-out).
  TSmtpReply ForwardAndRelay(const std::string& line, const std::string& timeout_reply);
  TSmtpReply ReadReply(std::chrono::seconds timeout);
  bool Gateway(std::int32_t bit) const { return smtp_gateway_ && (send_type_ & bit) != 0; }

  // --- DATA (SMTPRouterData.cpp) -------------------------------------------------------------------
  void DataDecision(const std::string& line);
  void StoreDataLine(const std::string& upper, const std::string& line);
  void PlainDataLine(const std::string& upper, const std::string& line);
  void PlainDataEnd();
  // A line of plain data to the server; a send that fails marks the server lost for the rest of the data.
  void PlainToServer(const std::string& line);
  void SendToServerLines(const std::string& text);
  std::string KeyHeaderLines();
  std::string ReceivedLine(const std::string& kind, const std::string& host_port) const;

  // --- Delivery (SMTPRouterDelivery.cpp) -------------------------------------------------------------
  void MessageStored();
  void KillMessageStored();
  void EncryptAndSend();
  void SendPlainToServer();
  void RelayPlainAll();
  void RelayPlainToHost(const TRecipient& recipient);
  void SendFmtTwo();
  void SendPerRecipient();
  // Sends the encrypted message as a Base64 MIME envelope, then ".", and reads the reply.
  void SendEnvelope(Stream& envelope, const std::string& to, const std::string& subject);
  // One dialogue step: send, read the reply, log it; raises with the given texts on a time-out or a
  // reply without the expected code (2xx unless given).
  TSmtpReply Step(const std::string& command, const std::string& log_prefix, const std::string& timeout_text,
                  const std::string& invalid_text, int expected = 2, std::chrono::seconds timeout = {});
  void ConnectRelay(const std::string& host, const std::string& port, const std::string& timeout_text);
  void FinishTransaction(bool final_reply);
  // In place of the client's final reply when it is gone or was answered early.
  void QuitServer();
  void DeliveryFailed(const std::string& reason);

  // --- Gateway inbound (SMTPRouterGateway.cpp) -------------------------------------------------------
  // The stored message to the internal server, decrypted and rewritten when it is an envelope.
  void DecryptToServer();
  void DecryptProgress(Stream& decoded);

  class ServerSink;

  std::string sender_;
  std::string recipient_error_;
  std::string helo_;
  std::string subject_;
  std::string copy_to_;
  std::string translated_display_;
  bool translation_ = false;
  bool quiet_rcpt_ = false;
  bool sender_has_private_key_ = false;
  bool sender_blocked_ = false;
  bool sender_filtered_ = false;
  bool dropped_on_purpose_ = false;
  bool helo_seen_ = false;
  bool mail_from_seen_ = false;
  bool rcpt_seen_ = false;
  bool decrypt_on_gateway_ = false;
  bool encryption_failed_ = false;
  std::int64_t captured_size_ = 0;
  TMailHostOptions mail_host_options_;
  // Plain DATA state.
  bool plain_inspect_ = true;
  bool plain_html_seen_ = false;
  bool plain_mime_seen_ = false;
  bool plain_text_pending_ = true;
  bool plain_warning_written_ = false;
  bool plain_headers_done_ = false;
  // The server went away during plain data: the client's remaining lines are read and dropped, and its
  // end of data gets the one error reply.
  bool plain_server_lost_ = false;
  std::vector<TRecipient> key_list_;
  std::vector<TRecipient> plain_list_;
  std::vector<std::string> inbound_list_;
};

}  // namespace tesser
