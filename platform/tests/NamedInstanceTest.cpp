/*
 * Exercises NamedInstance and PrivateRuntimeFolder with real sockets, lock files and child
 * processes. A test usually claims a name as the holder, lets a child process or a raw socket act
 * as the sender, and collects the result through NextMessage, which polls the holder's descriptor
 * and then reads one message. Quit and command-line senders may end before the holder reads, since
 * their message waits in the socket; a hand-over sender blocks for its answer, so there the test
 * must read before it waits for the child. Where a child is the holder, a Signal tells the parent
 * that the claim is in place.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/NamedInstance.h"
#include "platform/RuntimeFolder.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/TimeScale.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Kind = InstanceMessage::Kind;
using testing::ChildProcess;

// A pipe for "go on" signals between a parent and a child process.
class Signal {
 public:
  // Aborts because a constructor has no result to report, and a test without its pipe could only
  // hang or mislead.
  Signal() {
    if (::pipe(fds_) != 0) std::abort();
  }
  ~Signal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // The negation uses the result of write, which a plain cast to void does not do for GCC's
  // unused-result warning.
  void Send() { (void)!::write(fds_[1], "x", 1); }
  // Blocks until a byte comes. Each call takes exactly one byte, so the same Signal can serve
  // several children one after another.
  bool Receive() {
    char c;
    return ::read(fds_[0], &c, 1) == 1;
  }

 private:
  // As pipe fills it: the read end first, the write end second.
  int fds_[2];
};

// The next message, once one is waiting (or nullopt after a generous wait).
std::optional<InstanceMessage> NextMessage(NamedInstance& holder) {
  pollfd wait{holder.Fd(), POLLIN, 0};
  // A time-out is recorded as a test failure here. That lets callers use
  // EXPECT_FALSE(NextMessage(holder)) for a refused message: the nullopt then has to come from
  // ReadMessage, because a connection that never arrived fails the test anyway.
  if (::poll(&wait, 1, static_cast<int>(testing::HangGuard().count())) != 1) {
    ADD_FAILURE() << "no connection arrived";
    return std::nullopt;
  }
  return holder.ReadMessage();
}

// Connects to a socket path and writes raw bytes, bypassing the senders' own checks. Without close_after
// the connection stays open (a silent client) and its descriptor is returned.
int RawConnect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the array, and the array starts zeroed, so the path is
  // terminated at any length.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// True means that the kernel took all the bytes, not that the holder accepted them. Closing the
// socket marks the end of the message.
bool RawSend(const std::string& path, const std::string& bytes) {
  const int fd = RawConnect(path);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A holder may drop the connection while bytes are still being sent. MSG_NOSIGNAL turns that
    // into an error return instead of a SIGPIPE that would end the process. A short send is
    // continued from where it stopped.
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) break;
    done += static_cast<std::size_t>(sent);
  }
  ::close(fd);
  return done == bytes.size();
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. A path that cannot be
// examined gives 0, which matches none of the modes the tests expect.
unsigned Mode(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Every test has a name of its own, and gets its runtime folder settings back afterwards.
class NamedInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order must match the array in TearDown, which pairs values with variables by index.
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(variable);
      // An unset variable is kept as nullopt, apart from one set to an empty string, so that
      // TearDown can unset the first and restore the second.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    name_ = std::string("tesser.exe ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    const char* variables[] = {"XDG_RUNTIME_DIR", "TMPDIR"};
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        ::setenv(variables[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(variables[i]);
    }
  }

  std::string name_;
  std::vector<std::optional<std::string>> saved_;
};

// The lock must hold against a second claim both inside this process and from another one, and a
// failed claim must not disturb the holder. The inner block ends the holder, after which the name
// is free again.
TEST_F(NamedInstanceTest, ASecondClaimOfAHeldNameFailsUntilTheHolderEnds) {
  std::string socket_path;
  {
    NamedInstance holder(name_);
    ASSERT_TRUE(holder.Claimed());
    socket_path = NamedInstance::SocketPath(name_);
    EXPECT_EQ(Mode(socket_path) & 0777, 0600u);
    EXPECT_EQ(Mode(NamedInstance::LockPath(name_)), 0600u);
    EXPECT_TRUE(NamedInstance::IsRunning(name_));

    NamedInstance second(name_);  // in this process too: the lock belongs to the open file
    EXPECT_FALSE(second.Claimed());
    // A failed claim leaves an object that can still be called: it has no descriptor and reads no
    // message.
    EXPECT_EQ(second.Fd(), -1);
    EXPECT_FALSE(second.ReadMessage());

    ChildProcess other([&] {
      // The temporary is gone at the end of the condition, so IsRunning on the next line sees only
      // the parent's claim. Exit status 1 means the name was claimed twice, 2 that the holder was
      // not noticed.
      if (NamedInstance(name_).Claimed()) return 1;
      return NamedInstance::IsRunning(name_) ? 0 : 2;
    });
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_TRUE(fs::exists(socket_path));  // the failed claims left the holder's socket alone
  }
  EXPECT_FALSE(fs::exists(socket_path));
  EXPECT_FALSE(NamedInstance::IsRunning(name_));
  EXPECT_FALSE(NamedInstance::SendQuit(name_));
  NamedInstance next(name_);
  EXPECT_TRUE(next.Claimed());
}

TEST_F(NamedInstanceTest, AnyNameMapsToFilesInsideThePrivateFolder) {
  const std::string folder = PrivateRuntimeFolder();
  const std::string names[] = {
      "tesser.exe /opt/a normal", "tesser.exe /opt/b normal", "", "../../etc/passwd", "a/b\\c\nd",
      std::string(5000, 'n')};
  // All holders stay alive together; if two names shared a lock, the later claim would fail.
  std::vector<std::unique_ptr<NamedInstance>> holders;
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    const fs::path lock = NamedInstance::LockPath(name);
    // PrivateRuntimeFolder ends in a slash and parent_path does not, hence the added one.
    EXPECT_EQ(lock.parent_path().string() + "/", folder);
    // The file name has a fixed length, a stem of 40 characters and an ending of 5, for the empty
    // name as for the one of 5000 characters. Slashes and dots in a name therefore cannot lead out
    // of the folder.
    EXPECT_EQ(lock.filename().string().size(), 40u + 5u);
    EXPECT_EQ(fs::path(NamedInstance::SocketPath(name)).parent_path(), lock.parent_path());
    holders.push_back(std::make_unique<NamedInstance>(name));
    EXPECT_TRUE(holders.back()->Claimed());  // no two names share a lock
  }
  ASSERT_TRUE(NamedInstance::SendQuit(names[0]));
  const auto message = NextMessage(*holders[0]);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, Kind::Quit);
  // There is no poll before this call, so it also relies on ReadMessage returning when nobody has
  // connected.
  EXPECT_FALSE(holders[1]->ReadMessage());  // it went to its own name only
}

TEST_F(NamedInstanceTest, QuitFromAnotherProcessArrives) {
  NamedInstance holder(name_);
  ASSERT_TRUE(holder.Claimed());
  ChildProcess sender([&] { return NamedInstance::SendQuit(name_) ? 0 : 1; });
  // The sender has already ended when the holder first reads, so the message must survive its
  // sender.
  ASSERT_EQ(sender.Wait(), 0);
  const auto message = NextMessage(holder);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, Kind::Quit);
  EXPECT_TRUE(message->argv.empty());
}

TEST_F(NamedInstanceTest, ACommandLineArrivesWholeWithSpacesAndEmptyArguments) {
  NamedInstance holder(name_);
  ASSERT_TRUE(holder.Claimed());
  // No arguments and one empty argument must stay distinct. Each argument ends in a NUL after the
  // NUL of the kind word, so the two travel as "argv\0" and "argv\0\0". The first case ends in an
  // empty argument to show that the last one is not lost either.
  const std::vector<std::vector<std::string>> command_lines = {
      {"/opt/tessermail/desktop", "/home/u/My Files/report 2.txt", "", "-e", "\xC3\xA9t\xC3\xA9", ""},
      {},
      {""},
  };
  for (const auto& argv : command_lines) {
    ChildProcess sender([&] { return NamedInstance::SendCommandLine(name_, argv) ? 0 : 1; });
    ASSERT_EQ(sender.Wait(), 0);
    const auto message = NextMessage(holder);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, Kind::CommandLine);
    EXPECT_EQ(message->argv, argv);
  }
}

// A clock that moves on by a step at every reading, so that a wait of seconds passes in a few real slices.
HandOverWait FastWait(std::chrono::milliseconds limit) {
  // The time is shared because the clock function may be copied; every copy must move the same
  // time on. Each reading adds 250 ms, so a limit of 5000 ms is used up after about 20 readings.
  auto time = std::make_shared<std::chrono::steady_clock::time_point>();
  return HandOverWait{limit, [time] { return *time += std::chrono::milliseconds(250); }};
}

TEST_F(NamedInstanceTest, AHandOverArrivesWithItsFolderAndIsAnsweredWithTheHoldersNumber) {
  NamedInstance holder(name_);
  ASSERT_TRUE(holder.Claimed());
  struct Case {
    std::int32_t answer;
    std::string folder;
    std::vector<std::string> argv;
  };
  // The answers include 0 and a negative number, which must not be mistaken for a missing answer.
  // The last one has four different bytes, so a reversed order would show as 0x04030201.
  const Case cases[] = {
      {1, "/home/u/work", {"/opt/tm/TesserDesktop", "ENC", "rel/a b.txt", "say \"hi\".txt", ""}},
      {0, "/", {}},
      {-2, "", {"x"}},
      {0x01020304, "/tmp/\xC3\xA9", {"/opt/tm/TesserDesktop"}},  // the bytes keep their order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Set before the message is read: after NextMessage the test makes no further call on the
    // holder for this case, yet the sender must get its number.
    holder.SetHandOverAnswer(c.answer);
    ChildProcess sender([&] {
      const auto answer = NamedInstance::HandOver(name_, c.argv, c.folder, {testing::HangGuard(), {}});
      // The optional is tested first, so that an answer of 0 still counts as one.
      return answer && *answer == c.answer ? 0 : 1;
    });
    // Reading comes before sender.Wait(), because the sender does not end until it has its answer.
    const auto message = NextMessage(holder);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, Kind::HandOver);
    EXPECT_EQ(message->folder, c.folder);
    EXPECT_EQ(message->argv, c.argv);
    EXPECT_EQ(sender.Wait(), 0);
  }
  // The explicit length keeps the NUL inside the string. NUL separates the fields of a message, so
  // a folder containing one cannot be sent.
  EXPECT_THROW(NamedInstance::HandOver(name_, {}, std::string("a\0b", 3)), ENamedInstanceError);
  // The argument alone fills the cap, so the kind word, folder and terminators push the message
  // over it.
  EXPECT_THROW(NamedInstance::HandOver(name_, {std::string(NamedInstance::kMaxMessageSize, 'x')}, "/"),
               ENamedInstanceError);
}

TEST_F(NamedInstanceTest, AHandOverWaitsForAHolderStillStartingAndGivesUpWithoutAnAnswer) {
  // The holder claims the name only after the sender began trying.
  Signal trying;
  ChildProcess sender([&] {
    trying.Send();
    const auto answer = NamedInstance::HandOver(name_, {"late"}, "/", {testing::HangGuard(), {}});
    return answer && *answer == 1 ? 0 : 1;
  });
  ASSERT_TRUE(trying.Receive());
  {
    NamedInstance holder(name_);
    ASSERT_TRUE(holder.Claimed());
    holder.SetHandOverAnswer(1);
    const auto message = NextMessage(holder);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->argv, std::vector<std::string>{"late"});
    EXPECT_EQ(sender.Wait(), 0);
  }

  // Nobody holds the name, or the holder never reads: no answer once the limit passes on the sender's clock.
  EXPECT_FALSE(NamedInstance::HandOver(name_, {"a"}, "/", FastWait(std::chrono::milliseconds(5000))));
  // Holder and sender share this thread, so nothing can read the message while HandOver waits, and
  // the limit has to run out.
  NamedInstance deaf(name_);
  ASSERT_TRUE(deaf.Claimed());
  deaf.SetHandOverAnswer(1);
  EXPECT_FALSE(NamedInstance::HandOver(name_, {"a"}, "/", FastWait(std::chrono::milliseconds(5000))));
  // The message it left behind is still read and answered to nobody.
  const auto message = NextMessage(deaf);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, Kind::HandOver);
}

TEST_F(NamedInstanceTest, StopAndWaitEndsAHolderThatObeysAndGivesUpOnOneThatDoesNot) {
  // A free name counts as stopped even with no time to wait.
  EXPECT_TRUE(NamedInstance::StopAndWait(name_, std::chrono::milliseconds(0)));  // nobody holds it

  Signal claimed;
  ChildProcess obeying([&] {
    NamedInstance me(name_);
    if (!me.Claimed()) return 1;
    claimed.Send();
    // Only a Quit ends the loop. Returning destroys the instance and releases the name, which is
    // what StopAndWait waits for.
    for (;;) {
      pollfd wait{me.Fd(), POLLIN, 0};
      ::poll(&wait, 1, -1);
      const auto message = me.ReadMessage();
      if (message && message->kind == Kind::Quit) return 0;
    }
  });
  ASSERT_TRUE(claimed.Receive());
  EXPECT_TRUE(NamedInstance::StopAndWait(name_, testing::HangGuard()));
  EXPECT_EQ(obeying.Wait(), 0);
  EXPECT_FALSE(NamedInstance::IsRunning(name_));

  // This holder never reads its socket, so the Quit stays unread and the 100 ms run out.
  ChildProcess deaf([&] {
    NamedInstance me(name_);
    if (!me.Claimed()) return 1;
    claimed.Send();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(claimed.Receive());
  EXPECT_FALSE(NamedInstance::StopAndWait(name_, std::chrono::milliseconds(100)));
  // Giving up leaves the holder running with its claim; StopAndWait does not force it to end.
  EXPECT_TRUE(NamedInstance::IsRunning(name_));
}

TEST_F(NamedInstanceTest, ANameLeftByAKilledHolderIsReclaimed) {
  Signal claimed;
  ChildProcess holder([&] {
    NamedInstance me(name_);
    if (!me.Claimed()) return 1;
    claimed.Send();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(claimed.Receive());
  // SIGKILL cannot be caught, so the holder's destructor does not run. Its socket file stays
  // behind while the kernel drops its lock.
  holder.Kill(SIGKILL);
  // A child ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
  ASSERT_EQ(holder.Wait(), 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(NamedInstance::SocketPath(name_)));  // nobody cleaned up

  // A leftover socket file alone must not count as a running holder.
  EXPECT_FALSE(NamedInstance::IsRunning(name_));
  EXPECT_FALSE(NamedInstance::SendQuit(name_));
  NamedInstance next(name_);
  ASSERT_TRUE(next.Claimed());
  // Claiming is not enough: a message that arrives shows that the new holder listens at the path
  // where the dead one's socket lay.
  ASSERT_TRUE(NamedInstance::SendCommandLine(name_, {"again"}));
  const auto message = NextMessage(next);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->argv, std::vector<std::string>{"again"});
}

TEST_F(NamedInstanceTest, TheFolderIsInXdgRuntimeDirElseOnePerUserInTheTempFolder) {
  testing::TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", (runtime.Path().string() + "//").c_str(), 1);
  // The two slashes at the end of the variable must come out as one separator.
  EXPECT_EQ(PrivateRuntimeFolder(), runtime / "tessermail/");
  EXPECT_EQ(Mode(runtime / "tessermail"), 0700u);

  testing::TempDir temp;
  ::setenv("TMPDIR", temp.Path().c_str(), 1);
  // For user number 1000 this is tessermail-1000 inside the temp folder.
  const std::string expected = temp / ("tessermail-" + std::to_string(::geteuid()));
  // The null pointer stands for an unset variable. Its cast gives the list a single element type;
  // a bare nullptr beside string literals would not compile.
  for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/run"}) {  // all unusable
    if (runtime)
      ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PrivateRuntimeFolder(), expected + "/");
  }
  EXPECT_EQ(Mode(expected), 0700u);

  // Claiming and sending must both settle on the fallback folder, or the message would not reach
  // the holder.
  NamedInstance holder(name_);
  ASSERT_TRUE(holder.Claimed());
  EXPECT_EQ(fs::path(NamedInstance::SocketPath(name_)).parent_path(), fs::path(expected));
  ASSERT_TRUE(NamedInstance::SendQuit(name_));
  EXPECT_TRUE(NextMessage(holder));
}

TEST_F(NamedInstanceTest, AFolderOthersCouldReachIsRefused) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;  // false: cannot be made here (not root)
    std::string reason;
  };
  const Case cases[] = {
      {"a link to a private folder",
       [](const std::string& folder) {
         // The target is itself private, so the link is the only reason left for a refusal.
         const std::string target = folder + "-target";
         return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), folder.c_str()) == 0;
       },
       "it is a symbolic link"},
      {"a file", [](const std::string& folder) { return std::ofstream(folder).good(); },
       "it is not a folder"},
      {"open to others",
       [](const std::string& folder) {
         // The mode is set by chmod because the umask may strip bits from the one given to mkdir.
         return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 0755) == 0;
       },
       "it is open to group or others (mode 0755)"},
      {"owned by another user",
       [](const std::string& folder) {
         // Only root can give a folder away. The mode stays 0700, so that the owner alone is at
         // fault.
         return ::geteuid() == 0 && ::mkdir(folder.c_str(), 0700) == 0 &&
                ::chown(folder.c_str(), 65534, 65534) == 0;
       },
       "it is owned by user 65534"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, since every case makes its object at the same relative path.
    testing::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string folder = runtime / "tessermail";
    if (!c.make(folder)) {
      // A case may be skipped only for want of root rights; as root, failing to make it is an
      // error.
      ASSERT_NE(::geteuid(), 0u);
      continue;
    }
    const std::string message = "Private runtime folder " + folder + " is refused: " + c.reason;
    try {
      PrivateRuntimeFolder();
      ADD_FAILURE() << "accepted";
    } catch (const ERuntimeFolderError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    // Holders and senders both depend on the folder, so each must pass the refusal on as an
    // exception.
    EXPECT_THROW(NamedInstance{name_}, ERuntimeFolderError);
    EXPECT_THROW(NamedInstance::SendQuit(name_), ERuntimeFolderError);
    // symlink_status looks at the link itself, so this also notices a removed link whose target
    // still exists.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder)));  // refused, not removed
  }

  // An absolute path that does not exist is an error, unlike an unset, empty or relative value,
  // which falls back to the temp folder.
  testing::TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", (runtime / "missing").c_str(), 1);
  EXPECT_THROW(PrivateRuntimeFolder(), ERuntimeFolderError);
}

TEST_F(NamedInstanceTest, AMessageOverTheSizeCapIsRefused) {
  NamedInstance holder(name_);
  ASSERT_TRUE(holder.Claimed());
  const std::string path = NamedInstance::SocketPath(name_);
  const auto command_line_of_size = [](std::size_t size) {
    // Six bytes are not payload: four for "argv" and one for each NUL. A size of 10 gives four x
    // characters and a message of exactly 10 bytes.
    return std::string("argv") + '\0' + std::string(size - 6, 'x') + '\0';
  };
  // The cap itself is still allowed; one byte more is not.
  for (const std::size_t size : {NamedInstance::kMaxMessageSize, NamedInstance::kMaxMessageSize + 1}) {
    SCOPED_TRACE(size);
    const std::string bytes = command_line_of_size(size);
    // The sender is a process of its own because a large send may block until the holder reads.
    // For the same reason the message is read before the Wait.
    ChildProcess sender([&] { return RawSend(path, bytes) ? 0 : 1; });
    const auto message = NextMessage(holder);
    sender.Wait();  // a refused sender may see its connection reset
    if (size <= NamedInstance::kMaxMessageSize) {
      ASSERT_TRUE(message);
      EXPECT_EQ(message->argv.at(0).size(), size - 6);
    } else {
      EXPECT_FALSE(message);
    }
  }
  // The senders refuse to build one in the first place.
  EXPECT_THROW(NamedInstance::SendCommandLine(name_, {std::string(NamedInstance::kMaxMessageSize, 'x')}),
               ENamedInstanceError);
  EXPECT_THROW(NamedInstance::SendCommandLine(name_, {std::string("a\0b", 3)}), ENamedInstanceError);
  // The holder still serves.
  ASSERT_TRUE(NamedInstance::SendQuit(name_));
  EXPECT_TRUE(NextMessage(holder));
}

TEST_F(NamedInstanceTest, MalformedOrSilentSendersAreDroppedAndTheHolderGoesOn) {
  NamedInstance holder(name_);
  ASSERT_TRUE(holder.Claimed());
  const std::string path = NamedInstance::SocketPath(name_);
  // Explicit lengths keep the NULs inside the literals. In turn: no bytes at all, a kind word
  // without its NUL, a quit with an argument, an unknown word, an unterminated "argv", and a last
  // argument without its NUL.
  const std::string malformed[] = {
      "",
      "quit",
      std::string("quit\0extra\0", 11),
      std::string("stop\0", 5),
      "argv",
      std::string("argv\0x", 6),
      std::string("hand\0", 5),  // a hand-over without its folder
  };
  for (const std::string& bytes : malformed) {
    SCOPED_TRACE(bytes);
    // These messages are short enough to rest in the socket buffer, so one thread can send first
    // and read afterwards.
    ASSERT_TRUE(RawSend(path, bytes));
    EXPECT_FALSE(NextMessage(holder));
  }

  const int silent = RawConnect(path);  // connects, sends nothing, never closes
  ASSERT_GE(silent, 0);
  EXPECT_FALSE(NextMessage(holder));  // cut off after the read time-out
  ::close(silent);

  ASSERT_TRUE(NamedInstance::SendQuit(name_));
  const auto message = NextMessage(holder);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, Kind::Quit);
}

TEST_F(NamedInstanceTest, AMessageFromAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  NamedInstance holder(name_);
  ASSERT_TRUE(holder.Claimed());
  const std::string folder = PrivateRuntimeFolder();
  const std::string socket_path = NamedInstance::SocketPath(name_);
  // Open the way for the other user, so that only the holder's own check stands between.
  ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  // Connecting to a Unix socket needs write permission on it; the 0711 above lets others pass
  // through the folder without listing it.
  ASSERT_EQ(::chmod(socket_path.c_str(), 0666), 0);
  ChildProcess stranger([&] {
    // The folder is entered while the child is still root, since the folders above it may be
    // closed to the other user. The bare file name then reaches the socket.
    if (::chdir(folder.c_str()) != 0) return 2;
    testing::DropRootRights();
    return RawSend(fs::path(socket_path).filename().string(), std::string("quit\0", 5)) ? 0 : 1;
  });
  const int sent = stranger.Wait();
  ::chmod(folder.c_str(), 0700);
  // Checked only after the folder is private again, because a failed ASSERT leaves the test at
  // once and the SendQuit below would be refused an open folder. A 0 shows that the bytes got
  // through, so the refusal that follows is the holder's own.
  ASSERT_EQ(sent, 0);
  EXPECT_FALSE(NextMessage(holder));

  ASSERT_TRUE(NamedInstance::SendQuit(name_));
  EXPECT_TRUE(NextMessage(holder));
}

}  // namespace
}  // namespace tesser
