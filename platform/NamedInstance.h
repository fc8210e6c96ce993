#pragma once
// One running instance per name, and messages to it from the suite's other programs: the manager and
// the set-up program end the proxy with "quit", and a second desktop program hands its command line to
// the first. A name is held by a lock on a file in the private runtime folder; the lock dies with its
// process, so a holder killed outright blocks nobody. The holder listens on a user-only local socket
// beside the lock file. Both file names are the hex SHA-1 of the name, so any name is safe.
//
// The lock is an open-file-description lock (fcntl F_OFD_SETLK on the whole file; flock semantics:
// held per open file, released on its last close) because IsRunning can test such a lock without
// taking it; a probe that took the lock even briefly could make a starting instance give up.
//
// A message is one connection: "quit\0", or "argv\0" followed by each argument and a NUL, or the hand-over
// "hand\0" followed by the sender's current folder, each argument, and a NUL after each. The holder takes
// messages only from its own user, at most kMaxMessageSize bytes, each within kReadTimeout. A hand-over is
// answered at once on the same connection: four bytes, the holder's number in network order.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace tesser {

// The lock file or the socket cannot be made, or a message cannot be encoded.
TM_DECLARE_EXCEPTION(ENamedInstanceError, Exception);

struct InstanceMessage {
  enum class Kind { Quit, CommandLine, HandOver };
  Kind kind = Kind::Quit;
  std::vector<std::string> argv;  // CommandLine, HandOver: the arguments in order, empty ones kept
  std::string folder;             // HandOver: the sender's current folder
};

// How long a hand-over waits for its answer, measured on a clock that tests may replace by one that runs
// fast. The sockets themselves are waited on in short real slices.
struct HandOverWait {
  std::chrono::milliseconds limit{5000};
  std::function<std::chrono::steady_clock::time_point()> now;  // empty: the steady clock
};

class NamedInstance {
 public:
  static constexpr std::size_t kMaxMessageSize = 64 * 1024;
  static constexpr std::chrono::milliseconds kReadTimeout{1000};
  static constexpr std::chrono::milliseconds kSendTimeout{2000};

  // Claims the name; Claimed() is false when another live process holds it. Raises ERuntimeFolderError
  // when the private runtime folder is refused, ENamedInstanceError when the lock file or the socket
  // cannot be made.
  explicit NamedInstance(const std::string& name);
  // Removes the socket and releases the name.
  ~NamedInstance();
  NamedInstance(const NamedInstance&) = delete;
  NamedInstance& operator=(const NamedInstance&) = delete;

  bool Claimed() const { return lock_fd_ >= 0; }
  // The listening socket, readable when a message waits; -1 when the name was not claimed.
  int Fd() const { return listen_fd_; }
  // Takes one waiting message; one reading thread only. nullopt when none waits, when the sender is
  // another user, sends more than kMaxMessageSize bytes, stays silent past kReadTimeout or sends no
  // well-formed message. A hand-over is answered with HandOverAnswer() before it is returned (a sender
  // gone by then changes nothing). Never raises.
  std::optional<InstanceMessage> ReadMessage();

  // What hand-overs are answered; 0 until set.
  void SetHandOverAnswer(std::int32_t answer) { hand_over_answer_ = answer; }
  std::int32_t HandOverAnswer() const { return hand_over_answer_; }

  // Senders for other processes. True when the message was handed to a listening holder, false when
  // none listens under the name. Raise ERuntimeFolderError as above, and ENamedInstanceError for an
  // argument holding a NUL, a message over kMaxMessageSize, or a failing socket call.
  static bool SendQuit(const std::string& name);
  static bool SendCommandLine(const std::string& name, const std::vector<std::string>& argv);
  // Hands the arguments and the folder to the holder and returns its answer. While nobody listens under
  // the name yet (a holder still starting) it tries again until the wait's limit; nullopt when no answer
  // came by then. Raises as SendCommandLine (a NUL in the folder too).
  static std::optional<std::int32_t> HandOver(const std::string& name, const std::vector<std::string>& argv,
                                              const std::string& folder, const HandOverWait& wait = {});
  // True when some process holds the name. Raises ERuntimeFolderError.
  static bool IsRunning(const std::string& name);
  // Sends "quit" and waits until the name is released or the time-out passes; True when it was
  // released (also when nobody held it). Raises as SendQuit.
  static bool StopAndWait(const std::string& name, std::chrono::milliseconds timeout);

  // Where the name's files are. Raise ERuntimeFolderError.
  static std::string LockPath(const std::string& name);
  static std::string SocketPath(const std::string& name);

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::string socket_path_;
  std::int32_t hand_over_answer_ = 0;
};

}  // namespace tesser
