/*
 * Sets up a complete postfix in a folder of the test, starts it through a TestPeer and reads back
 * what it delivered. The constructor keeps a fixed order, folders and their permissions,
 * certificate, configuration files, then the start, because the running postfix depends on all of
 * them. From then on this object and postfix share only the file system: the maildirs that Mail()
 * lists and WaitForMail() polls, and the log that Log() returns. Nothing is cached, so each call
 * reads the files afresh.
 */
#include "proxy/server/tests/PostfixPeer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/testing/TempDir.h"
#include "platform/testing/TimeScale.h"

namespace tesser::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPostfix[] = "/usr/sbin/postfix";
// The maildirs' owner (virtual_uid_maps); postfix's virtual delivery needs no account for it.
constexpr int kMailUid = 5000;

// Every "{base}" in text replaced by base.
std::string WithBase(std::string text, const std::string& base) {
  // The search resumes behind the inserted text, so a base that itself held "{base}" could not
  // make the loop run forever. With base "/t/p", "{base}/spool" becomes "/t/p/spool" and the
  // search goes on at index 4.
  for (std::size_t at = text.find("{base}"); at != std::string::npos;
       at = text.find("{base}", at + base.size()))
    text.replace(at, 6, base);
  return text;
}

// Postfix takes only configured interface addresses in inet_interfaces; master.cf binds the test's
// own one. The virtual agent allows no $1 in a regexp result, so mail goes into one maildir per domain.
constexpr char kMainCf[] = R"(compatibility_level = 3.6
queue_directory = {base}/spool
data_directory = {base}/data
maillog_file = {base}/maillog
maillog_file_prefixes = {base}
myhostname = mx.a.test
mydestination =
inet_interfaces = all
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
smtpd_relay_restrictions = reject_unauth_destination
smtpd_peername_lookup = no
smtp_dns_support_level = disabled
default_transport = error:outbound mail disabled in tests
relay_transport = error:outbound mail disabled in tests
alias_maps =
alias_database =
biff = no
virtual_mailbox_domains = a.test, b.test
virtual_mailbox_base = {base}/mail
virtual_mailbox_maps = regexp:{base}/etc/mailboxes
virtual_uid_maps = static:5000
virtual_gid_maps = static:5000
smtpd_tls_security_level = may
smtpd_tls_cert_file = {base}/etc/cert.pem
smtpd_tls_key_file = {base}/etc/key.pem
)";

// The first service is named address:port, so smtpd listens there alone although main.cf says
// inet_interfaces = all. The fifth column (chroot) is n throughout, which spares the spool copies
// of system files. The virtual agent has n in the fourth (unprivileged) column too: it needs root
// to write as the maildirs' owner.
std::string MasterCf(const std::string& address, std::uint16_t port) {
  return address + ":" + std::to_string(port) +
         " inet n - n - - smtpd\n"
         "cleanup unix n - n - 0 cleanup\n"
         "qmgr unix n - n 300 1 qmgr\n"
         "rewrite unix - - n - - trivial-rewrite\n"
         "bounce unix - - n - 0 bounce\n"
         "defer unix - - n - 0 bounce\n"
         "trace unix - - n - 0 bounce\n"
         "verify unix - - n - 1 verify\n"
         "flush unix n - n 1000? 0 flush\n"
         "proxymap unix - - n - - proxymap\n"
         "showq unix n - n - - showq\n"
         "error unix - - n - - error\n"
         "retry unix - - n - - error\n"
         "discard unix - - n - - discard\n"
         "virtual unix - n n - - virtual\n"
         "anvil unix - - n - 1 anvil\n"
         "scache unix - - n - 1 scache\n"
         "tlsmgr unix - - n 1000? 1 tlsmgr\n"
         "postlog unix-dgram n - n - 1 postlogd\n";
}

// Postfix's own users and the maildirs' owner must pass through the folder and those above it up to
// the test root (mkdtemp makes them 0700); nothing outside the root is touched.
void OpenForTraversal(const fs::path& folder) {
  const std::string root = TestRoot().string();
  for (fs::path p = folder;; p = p.parent_path()) {
    fs::permissions(p, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    // With root /tmp/r and folder /tmp/r/t/postfix, this opens postfix, t and r, then stops at r.
    // The second test ends the climb at "/", which is its own parent.
    if (p == TestRoot() || p == p.parent_path() || p.parent_path().string().rfind(root, 0) != 0) break;
  }
}

// Maildir names begin "<seconds>.", and hold "M<microseconds>"; delivery order follows them.
std::pair<long long, long long> DeliveryTime(const std::string& name) {
  // Zeros stand for whatever cannot be parsed, so a file with an odd name sorts first instead of
  // raising out of the sort.
  long long seconds = 0, micros = 0;
  try {
    seconds = std::stoll(name);
    // The M is looked for only behind the first dot, and stoll stops at the first non-digit:
    // "1700000000.V8I5M42.mx" gives {1700000000, 42}.
    const std::size_t m = name.find('M', name.find('.'));
    if (m != std::string::npos) micros = std::stoll(name.substr(m + 1));
  } catch (const std::exception&) {
  }
  return {seconds, micros};
}

}  // namespace

std::string PostfixPeer::Unavailable() {
  if (::geteuid() != 0) return "postfix runs only as root";
  if (::access(kPostfix, X_OK) != 0) return std::string(kPostfix) + " is not installed (./tm deps)";
  return {};
}

PostfixPeer::PostfixPeer(const std::filesystem::path& folder, const std::string& address)
    : base_(folder / "postfix"), address_(address), port_(FreePort(address)) {
  for (const char* sub : {"etc", "spool", "mail"}) fs::create_directories(base_ / sub);
  OpenForTraversal(base_);
  // The virtual agent creates each domain's maildir as this user, so it must own the parent
  // folder. The call needs root, which Unavailable() checks.
  if (::chown((base_ / "mail").c_str(), kMailUid, kMailUid) != 0)
    throw std::runtime_error("cannot hand the maildirs to their owner");
  const fs::path etc = base_ / "etc";
  // The key stays unencrypted (-nodes) because smtpd has nobody to ask for a passphrase. Any
  // result but 0 raises, including the -1 for a program that did not start or ran out of time.
  if (RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  "/CN=mx.a.test", "-keyout", etc / "key.pem", "-out", etc / "cert.pem"},
                 base_ / "openssl.out") != 0)
    throw std::runtime_error("openssl req failed: " + FileText(base_ / "openssl.out"));
  WriteFile(etc / "main.cf", WithBase(kMainCf, base_.string()));
  WriteFile(etc / "master.cf", MasterCf(address_, port_));
  WriteFile(etc / "mailboxes", "/@a\\.test$/ a.test/\n/@b\\.test$/ b.test/\n");
  // Postfix waits for files changed within the last second to settle; these are finished.
  const auto settled = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  for (const char* name : {"main.cf", "master.cf", "mailboxes"}) fs::last_write_time(etc / name, settled);
  // "postfix start" returns while master runs on in the background, so the process is found by the
  // pid file that master writes below the queue directory.
  peer_ = std::make_unique<TestPeer>(TestPeerOptions{.argv = {kPostfix, "-c", etc.string(), "start"},
                                                     .address = address_,
                                                     .port = port_,
                                                     .pid_file = (base_ / "spool/pid/master.pid").string()});
}

PostfixPeer::~PostfixPeer() = default;

std::vector<std::string> PostfixPeer::Mail(const std::string& domain) const {
  std::vector<fs::path> files;
  std::error_code ignored;
  // A maildir exists only after its first delivery; until then the error code turns the missing
  // folder into an empty list. Files are moved into "new" once written, so none is read half done.
  for (const auto& entry : fs::directory_iterator(base_ / "mail" / domain / "new", ignored))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Compared as numbers, since as text M10 would come before M5.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return DeliveryTime(a.filename().string()) < DeliveryTime(b.filename().string());
  });
  std::vector<std::string> texts;
  for (const fs::path& file : files) texts.push_back(FileText(file));
  return texts;
}

std::vector<std::string> PostfixPeer::WaitForMail(const std::string& domain, std::size_t count,
                                                  std::chrono::milliseconds wait) const {
  const auto deadline = std::chrono::steady_clock::now() + Scaled(wait);
  for (;;) {
    std::vector<std::string> texts = Mail(domain);
    // The folder is read before the clock is checked, so even a zero wait looks once. After a
    // timeout the caller gets what is there and must check the size itself.
    if (texts.size() >= count || std::chrono::steady_clock::now() > deadline) return texts;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Empty while postfix has not yet made the file, as FileText() gives no text for a file it cannot
// open.
std::string PostfixPeer::Log() const { return FileText(base_ / "maillog"); }

}  // namespace tesser::testing
