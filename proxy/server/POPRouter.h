#pragma once
// TPOPRouter: the road of every message a mail program fetches by POP3. The session passes unchanged but
// for RETR: the router first asks the server for the message's size and first lines. An envelope this
// user may open is fetched whole while both sides are kept alive, decrypted and authenticated, and the
// mail program gets the rebuilt plain message with its report; any other message is relayed, without
// its "KELD-QOR-" key lines, which are imported.
#include <string>
#include <vector>

#include "proxy/server/RouterThread.h"

namespace tesser {

class TPOPRouter : public TRouterThread {
 public:
  // The size taken when the server tells none.
  static constexpr std::int64_t UnknownSize = 100000;
  // Header lines read of a relayed message before it passes raw; a TOP answer's lines.
  static constexpr int MaxHeadLines = 5000;

  TPOPRouter(Socket accepted, TRouterHost host);
  ~TPOPRouter() override;

 private:
  void ClientCommand(const std::string& upper, const std::string& line);
  void Retrieve(const std::string& line, const std::string& number);
  // The server's capability list without STLS and PIPELINING.
  void Capabilities(const std::string& line);
  // Logs on through the main thread once the first lines show an envelope or key lines; a refusal holds
  // for the rest of the session.
  bool LogOnForMessage();
  void RelayPlain();
  void FetchEncrypted();
  void MessageCaptured();
  // The message over the capture cap, from the line that did not fit on, as the server sends it.
  void RelayOversized(const std::string& line);
  // Relays the server's lines up to the message's closing "." (none when ended is already true).
  void RelayRestOfMessage(bool ended);
  static constexpr std::size_t RelayBatchSize = 64 * 1024;
  void ImportKeyLines();
  bool ReadLine(std::string& line) { return ReadServerLine(line, Timeouts().Reply); }

  std::string retr_line_;
  std::string retr_logged_;  // as the log may show it
  std::int64_t size_ = 0;
  bool envelope_ = false;
  bool already_processed_ = false;
  bool logon_allowed_ = true;
  std::vector<std::string> key_lines_;
};

}  // namespace tesser
