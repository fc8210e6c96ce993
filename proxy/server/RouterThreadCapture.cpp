// Raw relay and message captures: bytes passed on as they come, or collected in memory up to a
// terminator for the protocol router to work on.
#include <array>
#include <exception>

#include "proxy/server/RouterThread.h"

namespace tesser {

// Each pump makes one receive and hands the block straight to the other side. The capture methods
// append theirs to client_capture_ or server_capture_ and search for the terminator; once it is
// found, the capture is cut behind it, the surplus goes to that side's line buffer and the done
// handler runs. Bytes still in a line buffer came before anything the socket yields next, so the
// flush methods move them into the capture first. An append that fails ends the session through
// CaptureOverflow.
void TRouterThread::PumpClientToServer() {
  std::array<char, ClientPumpSize> bytes;
  const std::ptrdiff_t got = ReceiveFrom(TSide::Client, bytes.data(), bytes.size());
  if (got > 0) SendRawToServer({bytes.data(), static_cast<std::size_t>(got)});
}

void TRouterThread::PumpServerToClient() {
  std::array<char, ServerPumpSize> bytes;
  const std::ptrdiff_t got = ReceiveFrom(TSide::Server, bytes.data(), bytes.size());
  if (got <= 0) return;
  const std::string_view chunk(bytes.data(), static_cast<std::size_t>(got));
  // The server's answer ends a login exchange whose client lines the log masks.
  if (redactor_.InExchange()) {
    std::size_t start = 0;
    for (std::size_t end; (end = chunk.find("\r\n", start)) != std::string_view::npos; start = end + 2)
      redactor_.ServerLine(chunk.substr(start, end - start));
  }
  SendRawToClient(chunk);
}

bool TRouterThread::AppendToCapture(TDBMemoryStream& capture, std::span<const char> bytes) {
  return bytes.empty() || capture.Append(bytes.data(), bytes.size()) == 1;
}

// With the terminator "\r\n.\r\n", a capture of "Hi\r\n.\r\nQUIT\r\n" gives at = 2 and end = 7:
// seven bytes stay and "QUIT\r\n" goes to the front of buffer. An empty terminator never matches,
// so the capture just keeps growing.
bool TRouterThread::CutAtTerminator(TDBMemoryStream& capture, const std::string& terminator,
                                    std::size_t search_from, LineBuffer& buffer) {
  if (terminator.empty()) return false;
  const std::string_view data = capture.View();
  const std::size_t at = data.find(terminator, std::min(search_from, data.size()));
  if (at == std::string_view::npos) return false;
  const std::size_t end = at + terminator.size();
  // Bytes behind the terminator (a pipelined command) belong to the next exchange.
  buffer.PutFront(data.substr(end));
  // Shrink only after PutFront has copied the surplus, because data is a view into this capture.
  capture.SetSize(static_cast<std::int64_t>(end));
  return true;
}

namespace {

// Where a terminator that was not in the first old bytes may begin.
std::size_t SearchStart(std::size_t old_size, const std::string& terminator) {
  // A terminator may straddle two receives. With 10 old bytes and a 5-byte terminator the search
  // starts at 6, since a match at 5 would have ended inside the old bytes.
  return old_size >= terminator.size() ? old_size - terminator.size() + 1 : 0;
}

}  // namespace

void TRouterThread::CaptureClientData() { CaptureClientDataFrom(client_capture_.View().size()); }

void TRouterThread::CaptureClientDataFrom(std::size_t unsearched) {
  std::array<char, ClientPumpSize> bytes;
  const std::ptrdiff_t got = ReceiveFrom(TSide::Client, bytes.data(), bytes.size());
  // Receiving nothing does not return here: bytes that FlushClientToCapture has just added may
  // already hold the terminator.
  if (got > 0 && !AppendToCapture(client_capture_, {bytes.data(), static_cast<std::size_t>(got)})) {
    CaptureOverflow(TSide::Client);
    return;
  }
  if (CutAtTerminator(client_capture_, client_capture_terminator_,
                      SearchStart(unsearched, client_capture_terminator_), client_buffer_) &&
      client_capture_done_) {
    try {
      client_capture_done_(*this);
    } catch (const std::exception& e) {
      WriteRouterLog(1, std::string("EXE: client capture handler failed: ") + e.what());
    }
  }
}

void TRouterThread::CaptureServerData() {
  std::array<char, ClientPumpSize> bytes;
  const std::ptrdiff_t got = ReceiveFrom(TSide::Server, bytes.data(), bytes.size());
  if (got <= 0) return;
  const std::size_t old = server_capture_.View().size();
  if (!AppendToCapture(server_capture_, {bytes.data(), static_cast<std::size_t>(got)})) {
    CaptureOverflow(TSide::Server);
    return;
  }
  captured_bytes_ += got;
  try {
    // Runs before the cut, so the size reported can include bytes behind the terminator.
    if (server_capture_progress_) server_capture_progress_(*this, server_capture_.Size());
    if (CutAtTerminator(server_capture_, server_capture_terminator_, SearchStart(old, server_capture_terminator_),
                        server_buffer_) &&
        server_capture_done_)
      server_capture_done_(*this);
  } catch (const std::exception& e) {
    WriteRouterLog(1, std::string("EXE: server capture handler failed: ") + e.what());
  }
}

void TRouterThread::FlushClientToCapture() {
  // Taken before the append, so that the search also covers the bytes moved from the line buffer.
  const std::size_t old = client_capture_.View().size();
  if (!AppendToCapture(client_capture_, client_buffer_.View())) {
    CaptureOverflow(TSide::Client);
    return;
  }
  // Must come before the capture call, which may put surplus bytes back into this buffer.
  client_buffer_.Clear();
  CaptureClientDataFrom(old);
}

void TRouterThread::FlushServerToCapture() {
  if (!AppendToCapture(server_capture_, server_buffer_.View())) {
    CaptureOverflow(TSide::Server);
    return;
  }
  server_buffer_.Clear();
}

void TRouterThread::CaptureOverflow(TSide side) {
  const TDBMemoryStream& capture = side == TSide::Client ? client_capture_ : server_capture_;
  // Shifting by 20 divides by 1048576 and rounds down, so a cap of 67108864 reads as 64.
  const std::string megabytes = std::to_string(capture.Cap() >> 20);
  WriteRouterLog(1, "<EXE: Message larger than " + megabytes + " MB");
  WriteErrorLog("A message " + std::string(side == TSide::Client ? "from " : "for ") + peer_address_ +
                    " is larger than the " + megabytes + " MB TesserMail can hold in memory",
                "The message was not delivered. Send it in smaller parts,\r\n"
                "or ask the sender to send it in smaller parts");
  // The client gets the reply whichever side overflowed, and it has to go out before the sides are
  // closed.
  SendToClient(OverflowReply());
  CloseSide(TSide::Client);
  CloseSide(TSide::Server);
  StopRouting();
}

}  // namespace tesser
