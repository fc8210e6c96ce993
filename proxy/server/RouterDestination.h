#pragma once
// The destinations of the envelope writers and of the rewrite of received mail inside a router. Engine
// work is marked on the router, so that a peer that closes meanwhile ends the rewrite silently, and the
// logs are the router's.
//
// TRouterDestination, the socket form: the bytes go to one side of the router as they are written (the
// mail program of a POP3 session, the server of an SMTP gateway); the status word first stops the
// client keep-alive that fed the open progress line.
// TRouterListDestination, the list form: the lines stay in the caller's list (the IMAP router sends
// them as a literal once it knows their size).
#include <string>
#include <string_view>
#include <vector>

#include "proxy/RewriteDestination.h"
#include "proxy/server/RouterThread.h"

namespace tesser {

class TRouterDestination : public TSocketFormDestination {
 public:
  TRouterDestination(TRouterThread& router, TRouterThread::TSide side) : router_(router), side_(side) {}

  void BeginCritical() override { router_.BeginCritical(); }
  bool EndCritical() override { return router_.EndCritical(); }
  void Log(int level, const std::string& text) override { router_.WriteRouterLog(level, text); }

  // A send failed (the side is gone); nothing more was sent after it.
  bool Failed() const { return failed_; }

 protected:
  void Send(std::string_view bytes) override;
  void StopKeepAlive() override { router_.StopHoldClient(); }

 private:
  TRouterThread& router_;
  TRouterThread::TSide side_;
  bool failed_ = false;
};

class TRouterListDestination : public TListDestination {
 public:
  TRouterListDestination(TRouterThread& router, std::vector<std::string>& list)
      : TListDestination(list), router_(router) {}

  void BeginCritical() override { router_.BeginCritical(); }
  bool EndCritical() override { return router_.EndCritical(); }
  void Log(int level, const std::string& text) override { router_.WriteRouterLog(level, text); }

 private:
  TRouterThread& router_;
};

}  // namespace tesser
