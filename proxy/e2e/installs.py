"""The two installations, Alice's and Bob's: each made by setup-unattended with its own program folder,
registry, HOME, runtime folder and shared-memory names, and each served by its own tesser process."""
import os
import re
import sqlite3

from harness import StepFailed, port_open, tail, wait_for
import peers

SMTP_PORT = 2525
POP3_PORT = 1110
IMAP_PORT = 1143


class Installation:
    def __init__(self, h, name, email, listen, tesser, setup):
        self.h = h
        self.name = name
        self.email = email
        self.listen = listen
        self.tesser = tesser
        self.setup = setup
        self.base = h.path(name)
        self.folder = os.path.join(self.base, "program")
        self.process = None
        self.wrapper = None  # argv put in front of tesser (the DNS variant's private mount namespace)
        self.extra_env = {}
        self.key_id = None
        self.starts = 0

    def env(self):
        env = dict(os.environ)
        # No display: the proxy runs without windows, as a service does.
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "DISPLAY",
                    "WAYLAND_DISPLAY", "TESSERMAIL_PAUSE_AT"):
            env.pop(var, None)
        home = os.path.join(self.base, "home")
        env.update({
            "TESSERMAIL_REGISTRY": os.path.join(self.base, "registry"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.base, "run"),
            "TESSERMAIL_SHM_PREFIX": "tme2e%d%s" % (os.getpid(), self.name),
            "TESSERMAIL_PULSE_MS": "20",
        })
        env.update(self.extra_env)
        return env

    def make(self, forward_smtp, extra_listeners=()):
        for sub in ("home", "run"):
            os.makedirs(os.path.join(self.base, sub), mode=0o700, exist_ok=True)
        status, text = self.h.run("setup-" + self.name, [
            self.setup, "--address", self.email, "--listen", self.listen, "--smtp", str(SMTP_PORT), "--pop3",
            str(POP3_PORT), "--imap", str(IMAP_PORT), "--forward-smtp", forward_smtp,
            "--forward-pop3", "%s:%d" % (peers.PEER_HOST, peers.POP3_PORT),
            "--forward-imap", "%s:%d" % (peers.PEER_HOST, peers.IMAP_PORT), self.folder
        ], env=self.env())
        if status != 0:
            raise StepFailed("setup-unattended for %s: %s" % (self.name, text))
        found = re.search(r"key ([0-9a-fA-F]+)\.", text)
        self.key_id = found.group(1).lower() if found else None
        self.set("WORKSTATION", "DEBUG", "1")
        self.set("WORKSTATION", "SHARE", "0")
        # Every look-up goes to the run's own DNS server, never to the machine's.
        self.set("DNS", "Server1", peers.DNS_HOST)
        self.set("DNS", "Server2", "")
        for listen, server in extra_listeners:
            self.set("OUTMAPSERVER", "%s:%d" % (listen, SMTP_PORT), server)

    def use_resolver(self, resolv_conf):
        """Runs the proxy in a mount namespace of its own whose /etc/resolv.conf is resolv_conf."""
        self.wrapper = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                        'mount --bind "$0" /etc/resolv.conf && exec "$1"', resolv_conf]

    def spool_files(self):
        """{name: bytes} of the spool files waiting in the message folder."""
        folder = os.path.join(self.folder, "Messages")
        found = {}
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if name.lower().endswith(".msg") and os.path.isfile(path):
                try:
                    with open(path, "rb") as f:
                        found[name] = f.read()
                except OSError:
                    pass
        return found

    def settings_file(self):
        return os.path.join(self.folder, "WS.INI")

    def set(self, section, key, value):
        set_ini(self.settings_file(), section, key, value)

    def set_policy(self, key, value):
        set_ini(os.path.join(self.folder, "Data", "Users.ini"), "Default*PolicyData", key, value)

    def start(self):
        self.starts += 1
        argv = self.wrapper + [self.tesser] if self.wrapper else [self.tesser]
        self.process = self.h.start("tesser-%s-%d" % (self.name, self.starts), argv, env=self.env(),
                                    output=self.output())
        for port in (SMTP_PORT, POP3_PORT, IMAP_PORT):
            if not wait_for(lambda: self.process.poll() is not None or port_open(self.listen, port)) or \
                    self.process.poll() is not None:
                raise StepFailed("%s's proxy does not listen on %s:%d: %s" %
                                 (self.name, self.listen, port, tail(self.output())))
        return self.process

    def paused(self):
        """True once the proxy has stopped itself at its pause point."""
        try:
            with open("/proc/%d/stat" % self.process.pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "T"
        except OSError:
            return False

    def stop(self):
        """SIGTERM; the proxy must end cleanly (the test build's sanitizers report at exit)."""
        if self.process is not None:
            status = self.h.end(self.process)
            self.process = None
            if status != 0:
                raise StepFailed("%s's proxy ended with status %s on SIGTERM: %s" %
                                 (self.name, status, tail(self.output(), 30)))

    def kill(self):
        if self.process is not None:
            self.h.end(self.process, sig=9)
            self.process = None

    def output(self):
        return os.path.join(self.base, "tesser.out")

    def recipient_keys(self):
        """{address: key id} of the recipient tables."""
        path = os.path.join(self.folder, "Data", "URLRECIPS.DAT")
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
            return {url.lower(): key.lower() for url, key in db.execute("SELECT URL, KEY_ID FROM URLLINK")}

    def log_files(self):
        files = [("%s's TesError.Log" % self.name, os.path.join(self.folder, "TesError.Log")),
                 ("%s's tesser output" % self.name, self.output())]
        logs = os.path.join(self.folder, "LOGS")
        if os.path.isdir(logs):
            for name in sorted(os.listdir(logs)):
                files.append(("%s's LOGS" % self.name, os.path.join(logs, name)))
        return files


def set_ini(path, section, key, value):
    """Sets one key of an INI file, keeping every other line as it is."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().splitlines()
    out, current, done = [], None, False
    for i, line in enumerate(lines):
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            if current is not None and current.lower() == section.lower() and not done:
                out.append("%s=%s" % (key, value))
                done = True
            current = stripped[1:-1]
        elif current is not None and current.lower() == section.lower() and "=" in line and \
                line.split("=", 1)[0].strip().lower() == key.lower():
            if not done:
                out.append("%s=%s" % (key, value))
                done = True
            continue
        out.append(line)
    if not done:
        if current is None or current.lower() != section.lower():
            out.append("[%s]" % section)
        out.append("%s=%s" % (key, value))
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(out) + "\n")
