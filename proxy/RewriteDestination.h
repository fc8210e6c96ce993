#pragma once
// Where the envelope writers and the rewrite of received mail put a message, and the router they run
// in. Two forms: the socket form sends the text at once (to the mail program of a POP3 session, or to
// the server of an SMTP session, both reading data with the dot rule), the list form keeps it as
// lines for a caller that must know its size first (the IMAP router's literal). The writers never
// raise through a destination: a peer that went away simply gets nothing more.
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

class TRewriteDestination {
 public:
  virtual ~TRewriteDestination() = default;

  virtual bool ListForm() const = 0;
  // A line the writer composed, without its line end.
  virtual void WriteLine(std::string_view line) = 0;
  // A text as lines: its complete lines, then its last line ended when the text does not end with a
  // line end. received: bytes as a peer sent them (they already follow the dot rule); otherwise text
  // of the writer's or of a decrypted message.
  virtual void WriteText(std::string_view text, bool received) = 0;
  // The socket form ends the caller's open progress line with the word; the list form has none.
  virtual void WriteStatus(std::string_view word) = 0;

  // --- The router around the writer (a destination without one does nothing) ---------------------
  // Engine work begins; no peer closed so far.
  virtual void BeginCritical() {}
  // Engine work ended; True when a peer closed meanwhile (the router is then ending: write no more).
  virtual bool EndCritical() { return false; }
  virtual void Log(int /*level*/, const std::string& /*text*/) {}
};

// The socket form over a byte sink of the subclass. Every line that begins with a dot leaves with one
// more, but for received text.
class TSocketFormDestination : public TRewriteDestination {
 public:
  bool ListForm() const final { return false; }
  void WriteLine(std::string_view line) final;
  void WriteText(std::string_view text, bool received) final;
  // Stops the keep-alive on the progress line first, then the word and CR LF.
  void WriteStatus(std::string_view word) final;

 protected:
  // Sends the bytes; a failure is the sink's to note (the writer goes on into nothing).
  virtual void Send(std::string_view bytes) = 0;
  // Before the status word: the router's keep-alive of the progress line must stop.
  virtual void StopKeepAlive() {}
};

// The list form into the caller's list, every line one entry without its line end.
class TListDestination : public TRewriteDestination {
 public:
  explicit TListDestination(std::vector<std::string>& list) : list_(list) {}
  bool ListForm() const final { return true; }
  void WriteLine(std::string_view line) final { list_.emplace_back(line); }
  void WriteText(std::string_view text, bool received) final;
  void WriteStatus(std::string_view /*word*/) final {}

  const std::vector<std::string>& List() const { return list_; }

 private:
  std::vector<std::string>& list_;
};

}  // namespace tesser
