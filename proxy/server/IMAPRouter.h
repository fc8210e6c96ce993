#pragma once
// TIMAPRouter: the road of every message a mail program fetches by IMAP. The session passes unchanged
// but for whole-message fetches by UID (UID FETCH ... BODY[] or BODY.PEEK[]): the literal of each
// message in the answer is read by its byte count. An envelope (its header says so) is held once, whole,
// rebuilt by the list form of the rewrite (an envelope this user may open arrives decrypted with its
// report) and sent on under its new size, RFC822.SIZE of the same response included; any other message
// passes as it arrives once its header was read, without its key lines. Every other literal passes by
// its byte count, never read as lines nor logged.
//
// Only a command's own first line is looked at as a command (tag, then FETCH or UID FETCH): a client's
// literal (an APPENDed message, a LOGIN's password) passes by its byte count, and lines within a login
// exchange are answers. A fetch is served whole before the client's next line is read, so back-to-back
// fetches are answered in order. STARTTLS is refused and left out of the capabilities: TLS would hide
// the fetches. Nothing here raises to the caller. An envelope goes on unchanged under its own size when
// the logon was refused or it is larger than the router's capture cap.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/ReceivedRewrite.h"
#include "proxy/server/RouterThread.h"

namespace tesser {

class TIMAPRouter : public TRouterThread {
 public:
  // The size the progress shows: unknown ("Size Unknown").
  static constexpr std::int64_t UnknownSize = 100000;
  // A line without CR LF longer than this is taken whole (a broken server must not grow us).
  static constexpr std::size_t MaxLine = std::size_t{1} << 20;
  // The most of a fetched message read to find the end of its header.
  static constexpr std::size_t MaxHeadBytes = std::size_t{64} << 10;

  TIMAPRouter(Socket accepted, TRouterHost host);
  ~TIMAPRouter() override;

 private:
  enum class TCommand { Other, Fetch, UidFetch, StartTls };
  // A command's first line (upper-cased): tag, then FETCH, UID FETCH or STARTTLS as words.
  static TCommand CommandOf(const std::string& upper);

  void ClientCommand(const std::string& upper, const std::string& line);
  std::uint64_t ClientLiteralAfter(const std::string& line) override;
  // Sends the fetch and serves the server's lines up to its tagged completion.
  void SendNextCommand(const std::string& line);
  // One server response starting with line (whole: it came with its line end), its literals passed on;
  // with rewrite, the message literal of an untagged FETCH is rebuilt.
  void ServerLine(std::string line, bool whole, bool rewrite);
  // The message literal of size bytes announced by line (its "{" at brace) to the client under its new
  // size, which is the result; -1 when a side went away. Only an envelope is held whole, once; any other
  // message is passed on as it arrives once its header was read.
  std::int64_t PassMessage(const std::string& line, std::size_t brace, std::uint64_t size);
  // The rewrite of a message into list; none when the logon was refused.
  std::optional<TRewriteOutcome> Rewrite(std::string_view message, std::vector<std::string>& list);
  // The header of a message that is no envelope as the client gets it (its key lines imported and left
  // out); none when the rewrite needs the whole message.
  std::optional<std::string> PlainHead(std::string_view head);
  bool LogOnForMessage();

  // Reads through pending_, so that bytes read past a literal stay in order. False on time-out or close.
  // whole: the line came with its line end (else it is a piece of a line over MaxLine).
  bool ReadLine(std::string& line, bool& whole);
  // Appends at least one and at most count bytes of the server's data to bytes.
  bool ReadSome(std::size_t count, std::string& bytes);
  // Appends count bytes to bytes.
  bool ReadBytes(std::size_t count, std::string& bytes);
  // Server bytes as they come, count of them.
  bool RelayBytes(std::size_t count);

  std::string pending_;
  bool logon_allowed_ = true;
  // The tag of the command the client is sending; its next line goes on with it (after a literal).
  std::string command_tag_;
  bool continues_command_ = false;
};

}  // namespace tesser
