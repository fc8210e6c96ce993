// One recipient's SMTP dialogue of the queue: its mail host by DNS (port 25) or the last good forward
// server, then HELO, MAIL, RCPT, DATA, the message and QUIT, each reply judged by its final code.
#include <charconv>
#include <optional>

#include "engine/KeyTables.h"
#include "mail/SmtpReply.h"
#include "proxy/server/QueueRouter.h"

namespace tesser {
namespace {

// Longest reply line read; RFC 5321 allows 512.
constexpr std::size_t kReplyLineCap = 4096;

std::uint16_t PortNumber(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return 0;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

void TQUERouter::SendToRecipient(const std::string& recipient, const std::string& message,
                                 const std::string& sender, const std::string& helo, const std::string& port,
                                 const std::string& server) {
  const TQueueTimeouts& timeouts = options_.Timeouts;
  std::string host = LookupMailHost(dns_server1_, dns_server2_, DomainOfAddress(recipient),
                                    std::chrono::duration_cast<std::chrono::milliseconds>(timeouts.Lookup),
                                    true, options_.Lookup);
  const bool dns_route = host.rfind("ERR", 0) != 0;
  std::string host_port = std::to_string(options_.MailHostPort);
  if (!dns_route) {
    host = server;
    host_port = port;
  }
  const std::uint16_t number = PortNumber(host_port);
  if (host.empty() || number == 0)
    throw EQueueStep("No Relay Server for " + recipient + " (" + host + ":" + host_port + ")");

  Socket socket = Socket::ConnectTcp(host, number, timeouts.Reply, &stop_);
  const auto read = [&](std::chrono::milliseconds timeout) {
    const TSmtpReply reply = ReadSmtpReply([&]() -> std::optional<std::string> {
      std::string line;
      if (!socket.ReadLine(line, kReplyLineCap, timeout, &stop_)) return std::nullopt;
      return line;
    });
    Log(3, "Server Response:" + reply.Last());
    return reply;
  };
  const auto command = [&](const std::string& text, std::chrono::milliseconds timeout) {
    socket.SendAll(text + "\r\n", &stop_);
    return read(timeout);
  };

  const TSmtpReply greeting = read(timeouts.Reply);
  if (greeting.Code != 220)
    throw EQueueStep("Server Returned on server Connect while using Relay " + greeting.Last());

  Log(3, "PLAIN RELAY CMD: HELO");
  TSmtpReply reply = command("HELO " + helo, timeouts.Reply);
  if (!reply.Positive()) throw EQueueStep("Server Returned in-Valid Response to Relay HELO " + reply.Last());

  // The forward server's own good sender first; without one, or refused, the message's own.
  bool accepted = false;
  if (!sender.empty()) {
    Log(3, "PLAIN RELAY CMD: MAIL FROM GOOD SENDER " + sender);
    reply = command("MAIL FROM: <" + sender + ">", timeouts.Reply);
    accepted = reply.Positive();
  }
  if (!accepted) {
    Log(3, "PLAIN RELAY CMD: MAIL FROM MSG SENDER " + sender_);
    reply = command("MAIL FROM: <" + sender_ + ">", timeouts.Reply);
    if (!reply.Positive())
      throw EQueueStep("Server Returned in-Valid Response to Plain Mail From" + reply.Last());
  }

  Log(3, "PLAIN RELAY CMD: RCPT TO");
  reply = command("RCPT TO: <" + recipient + ">", timeouts.Reply);
  if (!reply.Positive()) {
    // A mail host that answered no is final for that recipient; silence is tried again later.
    if (dns_route && !reply.Empty()) throw EQueueStep("KILL RCPT " + recipient + " " + reply.Last());
    throw EQueueStep("Server Returned in-Valid Response to RCPT " + recipient + " " + reply.Last());
  }

  Log(3, "PLAIN RELAY CMD: DATA");
  reply = command("DATA", timeouts.Reply);
  if (reply.Code != 354) throw EQueueStep("Server Returned in-Valid Response to DATA " + reply.Last());
  socket.SendAll(std::string(dns_route ? "Received: TesserMail Que using DNS MX Route "
                                       : "Received: TesserMail Que using Route ") +
                     host + ":" + host_port + " [" + FormatDateTime("yyyy/mm/dd hh:nn:ss", Clock()) + "]\r\n",
                 &stop_);
  Log(3, "PLAIN RELAY CMD: SEND DATA");
  socket.SendAll(message, &stop_);
  reply = read(timeouts.EndOfData);
  if (!reply.Positive()) throw EQueueStep("Server Returned in-Valid Response to Saved " + reply.Last());

  // The message is delivered: nothing from here on may keep the recipient for another copy.
  try {
    Log(3, "PLAIN RELAY CMD: QUIT");
    reply = command("QUIT", timeouts.Reply);
    if (reply.Code != 221) Log(3, "Server Returned in-Valid Response to QUIT " + reply.Last());
  } catch (const std::exception& e) {
    Log(3, std::string("Server Returned in-Valid Response to QUIT ") + e.what());
  }
  socket.Close();
}

}  // namespace tesser
