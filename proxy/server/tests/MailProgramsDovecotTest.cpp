// Unmodified mail programs fetching an envelope through the routers from a real dovecot: fetchmail by
// POP3 (RETR) into a file, and mutt by IMAP, driven on a private tmux server and read off its screen.
// Both get the decrypted text with the sender's authentication report.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/testing/WaitUntil.h"
#include "proxy/server/IMAPRouter.h"
#include "proxy/server/POPRouter.h"
#include "proxy/server/tests/DovecotRouterBed.h"

namespace tesser::testing {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Adds a mailbox with one envelope, and a tmux server for programs that need a terminal, to the
// bed that runs dovecot and a router. A test calls Serve first, so that the mail program has a
// port to connect to.
class MailProgramsDovecotTest : public DovecotRouterBed {
 protected:
  void SetUp() override {
    DovecotRouterBed::SetUp();
    // A fatal failure in the base only returns from the base's SetUp, so it has to be checked
    // before dovecot is used.
    if (HasFatalFailure()) return;
    dovecot->Deliver(kReader, MakeEnvelope(kDotsBody));
  }
  void TearDown() override {
    // The program in the terminal is a client of the router, so it is stopped before the base is
    // torn down.
    StopTmux();
    DovecotRouterBed::TearDown();
  }

  // The tmux server of this test, on its own socket; its pid from tmux itself.
  void StartTmux(const std::string& command) {
    tmux_socket_ = peers / "tmux.sock";
    // The session is detached, so the test needs no terminal of its own. The 150 by 60 size bounds
    // what ScreenWith can see.
    ASSERT_EQ(Tmux({"new-session", "-d", "-s", "m", "-x", "150", "-y", "60", command}), 0)
        << FileText(peers / "tmux.out");
    const fs::path pid_file = peers / "tmux.pid";
    ASSERT_EQ(RunProgram({"/usr/bin/tmux", "-S", tmux_socket_, "display", "-p", "#{pid}"}, pid_file), 0);
    tmux_pid_ = std::stoi(FileText(pid_file));
    // The pid is later passed to kill, where 0 would mean the test's own process group and 1 the
    // init process.
    ASSERT_GT(tmux_pid_, 1);
  }
  int Tmux(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/tmux", "-S", tmux_socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, peers / "tmux.out");
  }
  // The screen once it shows text, or as it is when that never comes.
  std::string ScreenWith(const std::string& text) {
    std::string screen;
    // Takes a new capture on each try, and the last one stays in screen. On a timeout the caller
    // gets that one for its failure message, so it has to check the text itself.
    WaitUntil([&] {
      const fs::path shot = peers / "screen.txt";
      RunProgram({"/usr/bin/tmux", "-S", tmux_socket_, "capture-pane", "-p", "-t", "m"}, shot);
      screen = FileText(shot);
      return Has(screen, text);
    });
    return screen;
  }
  void StopTmux() {
    // Tests that start no tmux leave the pid at 0, and there is nothing to stop.
    if (tmux_pid_ <= 1) return;
    ::kill(tmux_pid_, SIGTERM);
    // Signal 0 sends nothing and only tells whether the process still exists. The wait is at most
    // 500 times 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && ::kill(tmux_pid_, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tmux_pid_ = 0;
  }

 private:
  std::string tmux_socket_;
  pid_t tmux_pid_ = 0;
};

TEST_F(MailProgramsDovecotTest, FetchmailDeliversTheDecryptedMessageWithItsReport) {
  Serve<TPOPRouter>(dovecot->Pop3Port());
  const fs::path home = peers.Path() / "fetchmail";
  fs::create_directories(home);
  const fs::path rc = home / "rc";
  WriteFile(rc,
            "set no syslog\n"
            "poll " +
                address + " service " + ListenPort() +
                " protocol POP3 auth password\n"
                "  user \"" +
                kReader + "\" there with password \"" + kReaderPassword +
                "\"\n"
                "  sslproto ''\n"
                "  mda \"cat > " +
                (home / "delivered").string() + "\"\n");
  // fetchmail refuses a control file that other users can access.
  ASSERT_EQ(::chmod(rc.c_str(), 0600), 0);
  // --keep leaves the message on the server and --fetchall also takes messages already seen.
  // FETCHMAILHOME keeps fetchmail's own files inside the test folder.
  const int status = RunProgram({"/usr/bin/fetchmail", "--keep", "--fetchall", "-f", rc.string()},
                                home / "fetchmail.out", {"FETCHMAILHOME=" + home.string()});
  EXPECT_EQ(status, 0) << FileText(home / "fetchmail.out");
  const std::string delivered = FileText(home / "delivered");
  // POP3 doubles a leading dot on the wire, so the line "." travels as ".." and "..x" as "...x".
  // Finding the lines as they were shows that the dots were removed exactly once. Either line
  // ending is accepted.
  EXPECT_TRUE(Has(delivered, "\nmarker-77aa\r\n.\r\n.x\r\n..x\r\nend\r\n") ||
              Has(delivered, "\nmarker-77aa\n.\n.x\n..x\nend\n"))
      << delivered;
  EXPECT_TRUE(Has(delivered, "Subject: dots")) << delivered;
  EXPECT_TRUE(Has(delivered, "filename=\"File Signature.qo1\"")) << delivered;
  EXPECT_TRUE(Has(delivered, "Successfully Authenticated Digital Signature of the sender (" +
                                 std::string(kSender) + ") "))
      << delivered;
  EXPECT_FALSE(Has(delivered, "Message.QOR"));
  EXPECT_TRUE(Has(RouterLogText(), "GET ENCRYPTED MESSAGE>RETR 1")) << "fetchmail fetched by RETR";
}

TEST_F(MailProgramsDovecotTest, MuttShowsTheDecryptedMessageWithItsReport) {
  Serve<TIMAPRouter>(dovecot->ImapPort());
  const fs::path home = peers.Path() / "mutt";
  fs::create_directories(home);
  const std::string folder_url = "imap://" + address + ":" + ListenPort() + "/";
  WriteFile(home / "muttrc",
            "set hostname = client.example.test\n"
            "set imap_user = \"" +
                std::string(kReader) +
                "\"\n"
                "set imap_pass = \"" +
                kReaderPassword +
                "\"\n"
                "set ssl_starttls = no\n"
                "set ssl_force_tls = no\n"
                "set folder = \"" +
                folder_url +
                "\"\n"
                "set spoolfile = \"+INBOX\"\n"
                "set header_cache = \"\"\n"
                "set message_cachedir = \"\"\n");
  // -n skips the system-wide settings and -F names the test's own file, so the machine's mutt
  // setup has no effect.
  StartTmux("HOME=" + home.string() + " TERM=xterm /usr/bin/mutt -n -F " + (home / "muttrc").string() +
            " -f " + folder_url + "INBOX");
  // An ASSERT inside StartTmux returns only from there, so the test has to stop here itself.
  ASSERT_FALSE(HasFatalFailure());
  // The index lists the headers as stored: the envelope's own.
  const std::string index = ScreenWith("QOR Encrypted Message for");
  ASSERT_TRUE(Has(index, "QOR Encrypted Message for")) << "the message in mutt's index:\n" << index;
  // The key is sent only after the index has been seen; sent earlier, it could reach mutt before
  // the message list is there.
  Tmux({"send-keys", "-t", "m", "Enter"});
  // All the checks below use this one capture, so the text and the report have to fit on the
  // screen together.
  const std::string pager = ScreenWith("File Signature.qo1");
  EXPECT_TRUE(Has(pager, "marker-77aa")) << pager;
  EXPECT_TRUE(Has(pager, "File Signature.qo1")) << pager;
  EXPECT_TRUE(Has(pager, "Successfully Authenticated Digital Signature of the sender")) << pager;
  EXPECT_FALSE(Has(pager, "Message.QOR")) << pager;
  // The first q leaves the pager and the second quits mutt.
  Tmux({"send-keys", "-t", "m", "q", "q"});
}

}  // namespace
}  // namespace tesser::testing
