/*
 * Talks to a mail listener over TCP, either to fetch one greeting line or to hand over a whole
 * test message. In SendTestMessage, TTestDialogue pairs each command with its reply, and Require
 * raises on an unwanted one, so a step runs only after the server accepted the step before. The
 * stop event goes into each connect, read and send. The last two functions only cut text and need
 * no connection.
 */
#include "manager/TestSend.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "mail/SmtpReply.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

// A port written as 1..65535 in decimal, nothing else; 0 otherwise.
std::uint16_t PortNumber(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars takes no blank or sign and reports an overflow as an error. "25x" parses as 25 but
  // stops before the end, and "70000" is out of range, so both give 0.
  if (error != std::errc() || stop != end || value == 0 || value > 65535) return 0;
  return static_cast<std::uint16_t>(value);
}

class TTestDialogue {
 public:
  // Both references must outlive the dialogue. The default waits of SendTestMessage are a
  // temporary that lasts for the whole call.
  TTestDialogue(Socket& socket, const TTestSendWaits& waits) : socket_(socket), waits_(waits) {}

  TSmtpReply Read(std::chrono::milliseconds wait) {
    // ReadSmtpReply draws lines until it has the whole reply. The wait applies to each line, so a
    // reply of several lines may take longer than one wait; nullopt tells it that no further line
    // came.
    return ReadSmtpReply([&]() -> std::optional<std::string> {
      std::string line;
      if (!socket_.ReadLine(line, kTestReplyLineCap, wait, waits_.Stop)) return std::nullopt;
      return line;
    });
  }
  TSmtpReply Say(const std::string& command) {
    // Commands are passed without a line end, which is added here.
    socket_.SendAll(command + "\r\n", waits_.Stop);
    return Read(waits_.Reply);
  }

 private:
  Socket& socket_;
  const TTestSendWaits& waits_;
};

void Require(bool passed, const std::string& failure, const TSmtpReply& reply) {
  if (!passed) throw ETestSendError(failure + reply.Last());
}

}  // namespace

std::string ProbeListener(const std::string& host, const std::string& port, std::chrono::milliseconds wait,
                          const WakeEvent* stop) {
  try {
    const std::uint16_t number = PortNumber(port);
    if (number == 0) return "";
    Socket socket = Socket::ConnectTcp(host, number, wait, stop);
    std::string line;
    if (!socket.ReadLine(line, kTestReplyLineCap, wait, stop)) return "";
    return line;
  } catch (const std::exception&) {
    return "";
  }
}

void SendTestMessage(const std::string& recipient, const std::string& host, const std::string& port,
                     const std::string& text, const std::string& sender, const std::string& helo,
                     const TTestSendWaits& waits) {
  const std::uint16_t number = PortNumber(port);
  // Raised as ESocketError, so to the caller a bad port looks like a failed connection and not
  // like a refusal by the server.
  if (number == 0) throw ESocketError("connect " + host + ":" + port + ": no such port");
  Socket socket = Socket::ConnectTcp(host, number, waits.Reply, waits.Stop);
  TTestDialogue dialogue(socket, waits);

  // The server speaks first. Were the greeting not read here, it would be taken for the reply to
  // HELO, and each later reply would be off by one.
  TSmtpReply reply = dialogue.Read(waits.Reply);
  Require(reply.Code == 220, "Server Returned on server Connect while using Relay ", reply);
  reply = dialogue.Say("HELO " + helo);
  Require(reply.Positive(), "Server Returned in-Valid Response to Relay HELO ", reply);
  reply = dialogue.Say("MAIL FROM: <" + sender + ">");
  Require(reply.Positive(), "Server Returned in-Valid Response to Plain Mail From", reply);
  reply = dialogue.Say("RCPT TO: <" + recipient + ">");
  Require(reply.Positive(), "Server Returned in-Valid Response to RCPT " + recipient + " ", reply);
  reply = dialogue.Say("DATA");
  // 354 asks for the text and is not a 2xx code, so Positive() does not fit here.
  Require(reply.Code == 354, "Server Returned in-Valid Response to DATA ", reply);

  socket.SendAll(text, waits.Stop);
  // The server answers only after the end marker; without it the read below would run into its
  // timeout.
  if (text.find("\r\n.\r\n") == std::string::npos) socket.SendAll("\r\n.\r\n", waits.Stop);
  // The server may work on the message before it answers, so this wait is the longer one, by
  // default 600 seconds instead of 60.
  reply = dialogue.Read(waits.Saved);
  Require(reply.Positive(), "Server Returned in-Valid Response to Saved ", reply);

  // The message is with the server; how it takes the goodbye changes nothing.
  try {
    dialogue.Say("QUIT");
  } catch (const ESocketError&) {
  }
  socket.Close();
}

std::string MapKeyHost(const std::string& key) {
  std::string upper = UpperAscii(key);
  // "mx1 to box" is "MX1 TO BOX" by now and leaves " BOX", with the blank after "TO" still in
  // front.
  if (const std::size_t to = upper.find("TO"); to != std::string::npos) upper.erase(0, to + 2);
  return upper;
}

std::string DomainOfTestAddress(const std::string& address) {
  const std::size_t at = address.find('@');
  // "user@" gives an empty text, "user" comes back whole.
  return at == std::string::npos ? address : address.substr(at + 1);
}

}  // namespace tesser
