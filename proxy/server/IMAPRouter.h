#pragma once
// TIMAPRouter: the road of every message a mail program fetches by IMAP. The session passes unchanged
// but for whole-message fetches by UID (UID FETCH ... BODY[] or BODY.PEEK[]): the literal of each
// message in the answer is read by its byte count, rebuilt by the list form of the rewrite (an envelope
// this user may open arrives decrypted with its report) and sent on under its new size, RFC822.SIZE of
// the same response included. Every other literal passes by its byte count, never read as lines.
//
// A fetch is served whole before the client's next line is read, so back-to-back fetches are answered
// in order. STARTTLS is refused and left out of the capabilities: TLS would hide the fetches.
// Nothing here raises to the caller. A literal goes on unchanged under its own size when the logon was
// refused or it is larger than the router's capture cap.
#include <cstdint>
#include <string>

#include "proxy/server/RouterThread.h"

namespace tesser {

class TIMAPRouter : public TRouterThread {
 public:
  // The size the progress shows: unknown ("Size Unknown").
  static constexpr std::int64_t UnknownSize = 100000;
  // A line without CR LF longer than this is taken whole (a broken server must not grow us).
  static constexpr std::size_t MaxLine = std::size_t{1} << 20;

  TIMAPRouter(Socket accepted, TRouterHost host);
  ~TIMAPRouter() override;

 private:
  void ClientCommand(const std::string& upper, const std::string& line);
  // Sends the fetch and serves the server's lines up to its tagged completion.
  void SendNextCommand(const std::string& line);
  // One server response starting with line (whole: it came with its line end), its literals passed on;
  // with rewrite, the message literal of an untagged FETCH is rebuilt.
  void ServerLine(std::string line, bool whole, bool rewrite);
  // The rebuilt literal; the literal itself when it is not to be or cannot be rewritten.
  std::string MessageCaptured(const std::string& literal);
  bool LogOnForMessage();

  // Reads through pending_, so that bytes read past a literal stay in order. False on time-out or close.
  // whole: the line came with its line end (else it is a piece of a line over MaxLine).
  bool ReadLine(std::string& line, bool& whole);
  bool ReadBytes(std::size_t count, std::string& bytes);
  // Server bytes as they come, count of them.
  bool RelayBytes(std::size_t count);

  std::string pending_;
  bool logon_allowed_ = true;
};

}  // namespace tesser
