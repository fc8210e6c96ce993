/*
 * Prepares a private mail server's folders on disk, starts it, and feeds mail to it through the
 * file system rather than by SMTP. The constructor's order matters: ids and ports come first
 * because the config text contains them, the certificate and maildirs follow, and the process
 * starts last. The uid and gid chosen there are used again for each delivery, so the mail
 * processes own what they read. Root and ordinary users take different paths, since only root can
 * switch accounts.
 */
#include "proxy/server/tests/DovecotPeer.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/Socket.h"
#include "platform/testing/TimeScale.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {
namespace fs = std::filesystem;

namespace {

// The config wants account names, not numbers. The name is copied into a string because getpwuid
// returns storage that a later call may overwrite. A uid without an account entry, as can happen
// in a container, raises.
std::string UserName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  if (entry == nullptr) throw std::runtime_error("no account name for uid " + std::to_string(uid));
  return entry->pw_name;
}

std::string GroupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  if (entry == nullptr) throw std::runtime_error("no group name for gid " + std::to_string(gid));
  return entry->gr_name;
}

}  // namespace

DovecotPeer::DovecotPeer(const fs::path& folder, const std::string& address, const std::vector<User>& users)
    : folder_(folder), address_(address) {
  const bool root = ::geteuid() == 0;
  // As root, the number 5000 serves as both uid and gid. Otherwise the process's own ids are kept,
  // which makes the later chown calls permissible without privileges.
  uid_ = root ? kMailUid : ::geteuid();
  gid_ = root ? kMailUid : ::getegid();
  pop3_port_ = FreePort(address_);
  imap_port_ = FreePort(address_);
  fs::create_directories(folder_ / "dovecot");
  const fs::path openssl_output = folder_ / "dovecot" / "openssl.out";
  // -nodes leaves the key without a passphrase, so dovecot can load it unattended.
  if (RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  "/CN=mail.example.test", "-keyout", (folder_ / "dovecot" / "key.pem").string(), "-out",
                  (folder_ / "dovecot" / "cert.pem").string()},
                 openssl_output) != 0)
    throw std::runtime_error("openssl req failed: " + FileText(openssl_output));
  for (const User& user : users) {
    for (const char* part : {"new", "cur", "tmp"}) fs::create_directories(Maildir(user.name) / part);
    // create_directories leaves new folders owned by the running user, so the user's home, the
    // Maildir and its three subfolders are each handed over.
    for (const fs::path& dir :
         {Maildir(user.name).parent_path(), Maildir(user.name), Maildir(user.name) / "new",
          Maildir(user.name) / "cur", Maildir(user.name) / "tmp"})
      if (::chown(dir.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot chown " + dir.string());
  }
  WriteConfig(users);
  if (root) OpenPathForMailUid();
  peer_ = std::make_unique<TestPeer>(TestPeerOptions{
      .argv = {"/usr/sbin/dovecot", "-F", "-c", (folder_ / "dovecot" / "dovecot.conf").string()},
      .address = address_,
      .port = imap_port_});
  // The two listeners open one after the other.
  const auto deadline = std::chrono::steady_clock::now() + HangGuard();
  // The deadline is checked only after a failed attempt, so at least one connection is tried. A
  // successful probe is dropped at once.
  for (;;) {
    try {
      Socket::ConnectTcp(address_, pop3_port_, std::chrono::milliseconds(200));
      break;
    } catch (const ESocketError&) {
      if (std::chrono::steady_clock::now() >= deadline)
        throw std::runtime_error("dovecot's POP3 listener did not open: " + Log());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

DovecotPeer::~DovecotPeer() = default;

void DovecotPeer::WriteConfig(const std::vector<User>& users) {
  const std::string d = (folder_ / "dovecot").string();
  const bool root = ::geteuid() == 0;
  std::string users_text;
  // With uid 5000, bob and password pw give "bob:{PLAIN}pw:5000:5000::<folder>/mail/bob". The last
  // field is the home, the Maildir's parent, so that ~/Maildir in the config resolves to the
  // folder Deliver fills.
  for (const User& user : users)
    users_text += user.name + ":{PLAIN}" + user.password + ":" + std::to_string(uid_) + ":" +
                  std::to_string(gid_) + "::" + Maildir(user.name).parent_path().string() + "\n";
  WriteFile(d + "/users", users_text);
  // Without root, every service runs as the running user and none chroots.
  const std::string self = root ? "" : UserName(::geteuid());
  const std::string self_group = root ? "" : GroupName(::getegid());
  const std::string chroot = root ? "" : "  chroot =\n";
  // Port 0 turns off the implicit-TLS listeners. first_valid_uid is lowered or raised to the mail
  // uid because dovecot refuses users below it.
  std::string conf =
      "protocols = imap pop3\n"
      "listen = " +
      address_ +
      "\n"
      "base_dir = " +
      d +
      "/run\n"
      "state_dir = " +
      d +
      "/state\n"
      "log_path = " +
      d +
      "/dovecot.log\n"
      "ssl = yes\n"
      "ssl_cert = <" +
      d +
      "/cert.pem\n"
      "ssl_key = <" +
      d +
      "/key.pem\n"
      "disable_plaintext_auth = no\n"
      "auth_mechanisms = plain login\n"
      "mail_location = maildir:~/Maildir\n"
      "first_valid_uid = " +
      std::to_string(uid_) +
      "\n"
      "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
      d +
      "/users\n}\n"
      "userdb {\n  driver = passwd-file\n  args = username_format=%u " +
      d +
      "/users\n}\n"
      "service imap-login {\n" +
      chroot + "  inet_listener imap {\n    port = " + std::to_string(imap_port_) +
      "\n  }\n"
      "  inet_listener imaps {\n    port = 0\n  }\n}\n"
      "service pop3-login {\n" +
      chroot + "  inet_listener pop3 {\n    port = " + std::to_string(pop3_port_) +
      "\n  }\n"
      "  inet_listener pop3s {\n    port = 0\n  }\n}\n";
  // Dovecot's default service accounts differ from the running user, and switching to them needs
  // root.
  if (!root)
    conf += "default_internal_user = " + self + "\ndefault_internal_group = " + self_group +
            "\ndefault_login_user = " + self + "\nservice anvil {\n  chroot =\n}\n";
  WriteFile(d + "/dovecot.conf", conf);
}

void DovecotPeer::OpenPathForMailUid() const {
  // The mail processes run as the mail uid and the auth process as dovecot's own user: both must be
  // able to pass through the test's private folders (search only; nothing becomes listable).
  for (fs::path dir = folder_; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    struct stat info {};
    // Folders owned by others, such as a shared temporary directory, are left unchanged.
    if (::stat(dir.c_str(), &info) != 0 || info.st_uid != ::geteuid()) continue;
    // Masking with 07777 drops the file-type bits: 040700 becomes 0701.
    if ((info.st_mode & S_IXOTH) == 0) ::chmod(dir.c_str(), (info.st_mode & 07777) | S_IXOTH);
  }
}

fs::path DovecotPeer::Maildir(const std::string& user) const { return folder_ / "mail" / user / "Maildir"; }

fs::path DovecotPeer::Deliver(const std::string& user, const std::string& message) {
  // The first delivery is named 1700000001.M1P<pid>.test. The leading numbers have equal width, so
  // text order matches delivery order.
  ++delivered_;
  // A name sorting after the ones before it, in maildir's form "time.unique.host".
  const std::string name = std::to_string(1700000000 + delivered_) + ".M" + std::to_string(delivered_) + "P" +
                           std::to_string(::getpid()) + ".test";
  const fs::path temporary = Maildir(user) / "tmp" / name;
  const fs::path path = Maildir(user) / "new" / name;
  {
    // Binary mode keeps line endings as given. The inner block closes the stream, flushing it
    // before the rename.
    std::ofstream out(temporary, std::ios::binary);
    out << message;
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  if (::chown(temporary.c_str(), uid_, gid_) != 0)
    throw std::runtime_error("cannot chown " + temporary.string());
  // Renaming within one Maildir is atomic, so dovecot sees the message in new only when complete
  // and already owned by the mail uid.
  fs::rename(temporary, path);
  return path;
}

std::string DovecotPeer::Log() const { return FileText(folder_ / "dovecot" / "dovecot.log"); }

}  // namespace tesser::testing
