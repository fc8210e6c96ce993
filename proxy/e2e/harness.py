"""The run's frame: one temporary folder, every started process ended by its pid (also on failure), a
transcript of what each step did, and the report a failed run prints."""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def _time_scale():
    """TM_TEST_TIME_SCALE, at least 1 (./tm sets it from the load average): how much longer than on a
    quiet machine the run may wait for a condition before it gives up."""
    try:
        value = float(os.environ.get("TM_TEST_TIME_SCALE", "1"))
    except ValueError:
        return 1.0
    return min(max(value, 1.0), 100.0) if value == value else 1.0


TIME_SCALE = _time_scale()


def scaled(seconds):
    """A bound of a wait in seconds, for this machine's load."""
    return seconds * TIME_SCALE


class StepFailed(Exception):
    pass


class Harness:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tm-e2e-")
        os.chmod(self.root, 0o755)  # postfix's and dovecot's own users read their configuration here
        self.processes = []  # (name, Popen)
        self.daemons = []  # (name, pid file): processes that left their starter behind
        self.transcript = []
        self.step = "set-up"
        self.started = time.monotonic()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def log(self, text):
        line = "[%6.2f] %s: %s" % (time.monotonic() - self.started, self.step, text)
        self.transcript.append(line)
        if os.environ.get("TM_E2E_VERBOSE"):
            print(line, flush=True)

    def begin(self, step):
        self.step = step
        self.log("begins")

    def check(self, condition, text):
        if not condition:
            raise StepFailed(text)
        self.log("ok: " + text)

    def start(self, name, argv, env=None, output=None):
        output = output or self.path(name + ".out")
        with open(output, "ab") as out:
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                       env=env, start_new_session=True)
        self.processes.append((name, process))
        self.log("started %s, pid %d" % (name, process.pid))
        return process

    def end(self, process, sig=signal.SIGTERM, timeout=10):
        """Ends one started process by its pid; SIGKILL when it outlives the timeout (scaled)."""
        if process.poll() is None:
            try:
                os.kill(process.pid, sig)
                process.wait(scaled(timeout))
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
            except ProcessLookupError:
                pass
        self.processes = [(n, p) for n, p in self.processes if p is not process]
        return process.returncode

    def add_daemon(self, name, pid_file):
        self.daemons.append((name, pid_file))

    def end_all(self):
        for name, process in reversed(list(self.processes)):
            self.end(process)
        for name, pid_file in self.daemons:
            try:
                with open(pid_file) as f:
                    pid = int(f.read().strip())
                os.kill(pid, signal.SIGTERM)
                for _ in range(200):
                    if not alive(pid):
                        break
                    time.sleep(0.02)
                else:
                    os.kill(pid, signal.SIGKILL)
            except (OSError, ValueError):
                pass
        self.daemons = []

    def run(self, name, argv, env=None, timeout=60, input_bytes=None):
        """A one-shot program, its output kept; (exit status, output). The timeout is scaled."""
        self.log("runs " + " ".join(argv))
        timeout = scaled(timeout)
        try:
            done = subprocess.run(argv, input=input_bytes, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                                  timeout=timeout, stdin=None if input_bytes is not None else subprocess.DEVNULL)
        except subprocess.TimeoutExpired as e:
            raise StepFailed("%s did not end within %d s: %s" % (name, timeout, e.output))
        text = done.stdout.decode("utf-8", "replace")
        with open(self.path(name + ".out"), "a") as f:
            f.write(text)
        self.log("%s exit %d" % (name, done.returncode))
        return done.returncode, text

    def report(self, error, extra_files):
        print("e2e FAILED in step '%s': %s" % (self.step, error))
        print("---- transcript")
        for line in self.transcript:
            print(line)
        for title, path in extra_files:
            print("---- %s (%s)" % (title, path))
            print(tail(path))
        print("The run's folder is kept: " + self.root)
        sys.stdout.flush()


def alive(pid):
    """True while pid runs; a zombie counts as gone (a daemon's master is reaped by init, not by us)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def tail(path, lines=60):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError as e:
        return "(unreadable: %s)" % e
    return "\n".join(text.splitlines()[-lines:])


def port_open(address, port):
    try:
        with socket.create_connection((address, port), timeout=0.5):
            return True
    except OSError:
        return False


def wait_port(address, port, timeout=120):
    deadline = time.monotonic() + scaled(timeout)
    while time.monotonic() < deadline:
        try:
            with socket.create_connection((address, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.02)
    return False


def wait_for(predicate, timeout=120, period=0.05):
    """The predicate's value once it is true; its last value when the (scaled) timeout ran out."""
    deadline = time.monotonic() + scaled(timeout)
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(period)
    return predicate()
