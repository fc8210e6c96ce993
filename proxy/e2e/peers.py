"""The real servers of the run, all private to its folder: postfix delivering a.test and b.test into
maildirs, dovecot serving those maildirs over POP3 and IMAP, and dnsmasq answering the DNS variant's MX."""
import os
import shutil
import time

from harness import StepFailed, wait_for, wait_port

PEER_HOST = "127.0.7.1"
SMTP_PORT = 2526
POP3_PORT = 1110
IMAP_PORT = 1143
MX_HOST = "127.0.5.1"  # mx.b.test's address: postfix also listens on its port 25
DNS_HOST = "127.0.9.1"
PASSWORD = "secret"
USERS = ("alice", "bob")
MAILBOXES = USERS + ("carol",)  # carol@b.test holds no key: mail to her leaves plain
MAIL_UID = 5000

MAIN_CF = """compatibility_level = 3.6
queue_directory = {d}/postfix/spool
data_directory = {d}/postfix/data
maillog_file = {d}/postfix/maillog
maillog_file_prefixes = {d}
myhostname = mail.e2e.test
mydestination =
inet_interfaces = loopback-only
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
message_size_limit = 20480000
virtual_mailbox_domains = a.test, b.test
virtual_mailbox_base = {d}/mail
virtual_mailbox_maps = texthash:{d}/postfix/etc/mailboxes
virtual_uid_maps = static:{uid}
virtual_gid_maps = static:{uid}
"""

MASTER_CF = """{peer}:{smtp} inet n - n - - smtpd
{mx}:25 inet n - n - - smtpd -o syslog_name=postfix/mx
cleanup   unix n - n -   0 cleanup
qmgr      unix n - n 300 1 qmgr
rewrite   unix - - n -   - trivial-rewrite
bounce    unix - - n -   0 bounce
defer     unix - - n -   0 bounce
trace     unix - - n -   0 bounce
verify    unix - - n -   1 verify
flush     unix n - n 1000? 0 flush
proxymap  unix - - n -   - proxymap
showq     unix n - n -   - showq
error     unix - - n -   - error
retry     unix - - n -   - error
discard   unix - - n -   - discard
virtual   unix - n n -   - virtual
anvil     unix - - n -   1 anvil
scache    unix - - n -   1 scache
postlog   unix-dgram n - n - 1 postlogd
"""

DOVECOT_CONF = """protocols = imap pop3
listen = {peer}
base_dir = {d}/dovecot/run
state_dir = {d}/dovecot/state
log_path = {d}/dovecot/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%n {d}/dovecot/users
}}
userdb {{
  driver = passwd-file
  args = username_format=%n {d}/dovecot/users
}}
service imap-login {{
  inet_listener imap {{
    address = {peer}
    port = {imap}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = {peer}
    port = {pop3}
  }}
  inet_listener pop3s {{
    port = 0
  }}
}}
"""


def maildir(h, user):
    return h.path("mail", user, "Maildir")


def start_postfix(h):
    d = h.root
    etc = h.path("postfix", "etc")
    os.makedirs(etc)
    os.makedirs(h.path("postfix", "spool"))
    with open(os.path.join(etc, "main.cf"), "w") as f:
        f.write(MAIN_CF.format(d=d, peer=PEER_HOST, mx=MX_HOST, uid=MAIL_UID))
    with open(os.path.join(etc, "master.cf"), "w") as f:
        f.write(MASTER_CF.format(peer=PEER_HOST, mx=MX_HOST, smtp=SMTP_PORT))
    with open(os.path.join(etc, "mailboxes"), "w") as f:
        f.write("alice@a.test alice/Maildir/\nbob@b.test bob/Maildir/\ncarol@b.test carol/Maildir/\n")
    for user in MAILBOXES:
        for part in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(maildir(h, user), part))
    for top, dirs, files in os.walk(h.path("mail")):
        os.chown(top, MAIL_UID, MAIL_UID)
    # Postfix re-reads a configuration file younger than a second, slowly: back-date them.
    old = time.time() - 60
    for name in ("main.cf", "master.cf", "mailboxes"):
        os.utime(os.path.join(etc, name), (old, old))
    status, text = h.run("postfix-start", ["postfix", "-c", etc, "start"], timeout=30)
    if status != 0:
        raise StepFailed("postfix did not start: " + text)
    h.add_daemon("postfix", h.path("postfix", "spool", "pid", "master.pid"))
    if not wait_port(PEER_HOST, SMTP_PORT) or not wait_port(MX_HOST, 25):
        raise StepFailed("postfix does not listen")


def postfix_queue_empty(h):
    """True once postfix holds no message any more (everything accepted is delivered)."""
    spool = h.path("postfix", "spool")
    for queue in ("incoming", "active", "deferred", "maildrop"):
        for top, dirs, files in os.walk(os.path.join(spool, queue)):
            if files:
                return False
    return True


def start_dovecot(h):
    os.makedirs(h.path("dovecot", "run"))
    os.makedirs(h.path("dovecot", "state"))
    conf = h.path("dovecot", "dovecot.conf")
    with open(conf, "w") as f:
        f.write(DOVECOT_CONF.format(d=h.root, peer=PEER_HOST, pop3=POP3_PORT, imap=IMAP_PORT))
    with open(h.path("dovecot", "users"), "w") as f:
        for user in USERS:
            f.write("%s:{PLAIN}%s:%d:%d::%s\n" % (user, PASSWORD, MAIL_UID, MAIL_UID, h.path("mail", user)))
    process = h.start("dovecot", ["dovecot", "-F", "-c", conf])
    if not wait_port(PEER_HOST, POP3_PORT) or not wait_port(PEER_HOST, IMAP_PORT):
        raise StepFailed("dovecot does not listen")
    return process


def start_dnsmasq(h):
    process = h.start("dnsmasq", [
        shutil.which("dnsmasq") or "/usr/sbin/dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
        "--local=/#/", "--port=53", "--listen-address=" + DNS_HOST, "--bind-interfaces", "--pid-file=",
        "--log-facility=-", "--log-queries", "--mx-host=b.test,mx.b.test,10", "--host-record=mx.b.test," + MX_HOST
    ])
    if not wait_port(DNS_HOST, 53):
        raise StepFailed("dnsmasq does not listen")
    return process


def write_resolver(h):
    """A resolv.conf naming dnsmasq, for a process in a private mount namespace; its path."""
    path = h.path("resolv.conf")
    with open(path, "w") as f:
        f.write("nameserver %s\noptions timeout:1 attempts:1\n" % DNS_HOST)
    return path


def mx_sessions(h):
    """The disconnect lines of the mail exchanger's smtpd (one per session, with its command counts)."""
    try:
        with open(h.path("postfix", "maillog"), errors="replace") as f:
            return [line for line in f if "postfix/mx/smtpd" in line and "disconnect from" in line]
    except OSError:
        return []


def delivered(h, user):
    """The files in user's maildir, oldest first: [(name, bytes)]."""
    found = []
    for part in ("new", "cur"):
        folder = os.path.join(maildir(h, user), part)
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            found.append((os.path.getmtime(path), name, path))
    result = []
    for mtime, name, path in sorted(found):
        with open(path, "rb") as f:
            result.append((name, f.read()))
    return result


def wait_delivered(h, user, count, timeout=120):
    """Waits until user's maildir holds at least count messages; the messages."""
    wait_for(lambda: len(delivered(h, user)) >= count and postfix_queue_empty(h), timeout)
    return delivered(h, user)


def wait_for_quiet(h, timeout=120):
    """Waits until postfix holds nothing more to deliver."""
    time.sleep(0.2)
    wait_for(lambda: postfix_queue_empty(h), timeout)


def clear_maildir(h, user):
    for part in ("new", "cur"):
        folder = os.path.join(maildir(h, user), part)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))


