#pragma once
// TInstanceListener: the running desktop program's ear for second starts. Hand-overs arrive on the
// NamedInstance's socket, watched in the Qt loop, and NamedInstance answers each at once; the command is
// acted on afterwards, through the event loop and never while a modal dialog runs, so that no dialog of
// this instance holds up the sender. Commands wait in a queue until the window sets its handler.
// Nothing here raises.
#include <QObject>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/NamedInstance.h"

class QSocketNotifier;

namespace tesser {

class TInstanceListener final : public QObject {
 public:
  using THandler = std::function<void(const std::vector<std::string>& argv, const std::string& folder)>;

  // instance: claimed, and outlives the listener.
  explicit TInstanceListener(NamedInstance& instance, QObject* parent = nullptr);

  // Runs the waiting commands and every later one through handler.
  void SetHandler(THandler handler);
  // While held, the socket is not read and nobody is answered.
  void Hold(bool held);
  std::size_t Waiting() const { return queue_.size(); }
  // Runs when a "quit" arrives; none: "quit" is ignored.
  std::function<void()> OnQuit;

 private:
  struct TCommand {
    std::vector<std::string> argv;
    std::string folder;
  };
  void Readable();
  void Deliver();

  NamedInstance& instance_;
  QSocketNotifier* notifier_;
  std::deque<TCommand> queue_;
  THandler handler_;
  bool delivering_ = false;
};

}  // namespace tesser
