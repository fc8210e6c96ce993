"""Faults the proxy must survive without losing mail: a relay that cuts its server connection part-way
through the data, and a raw SMTP client that records every reply the proxy gives after DATA."""
import socket
import threading
import time

from harness import scaled

CLIENT_TIMEOUT = scaled(60)


class CuttingRelay:
    """Listens on address:port and joins each connection to the server; once a connection has carried
    cut_after bytes of data after its DATA command, both its sides are closed. With hold, the data after
    DATA is kept from the server instead (and holding is set), until the client's side ends."""

    def __init__(self, h, address, port, server, cut_after=3000, hold=False):
        self.h = h
        self.server = server
        self.cut_after = cut_after
        self.hold = hold
        self.holding = threading.Event()
        self.cuts = 0
        self.listener = socket.create_server((address, port))
        self.listener.settimeout(0.2)
        self.stopping = False
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while not self.stopping:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._join, args=(client,), daemon=True).start()

    def _join(self, client):
        try:
            server = socket.create_connection(self.server, timeout=scaled(30))
        except OSError:
            client.close()
            return
        state = {"data": False, "count": 0, "seen": b""}

        def close_both():
            for s in (client, server):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        def upstream():
            while True:
                try:
                    chunk = client.recv(4096)
                except OSError:
                    break
                if not chunk:
                    break
                if not state["data"]:
                    state["seen"] = (state["seen"] + chunk)[-64:]
                    if b"\r\nDATA\r\n" in b"\r\n" + state["seen"].upper():
                        state["data"] = True
                    server.sendall(chunk)
                    continue
                if self.hold:
                    self.holding.set()
                    continue
                room = self.cut_after - state["count"]
                if len(chunk) >= room:
                    server.sendall(chunk[:max(room, 0)])
                    self.cuts += 1
                    self.h.log("relay cut the server connection after %d bytes of data" % self.cut_after)
                    close_both()
                    return
                state["count"] += len(chunk)
                server.sendall(chunk)
            close_both()

        def downstream():
            while True:
                try:
                    chunk = server.recv(4096)
                except OSError:
                    break
                if not chunk:
                    break
                try:
                    client.sendall(chunk)
                except OSError:
                    break
            close_both()

        pumps = [threading.Thread(target=upstream, daemon=True), threading.Thread(target=downstream, daemon=True)]
        for p in pumps:
            p.start()
        for p in pumps:
            p.join()
        client.close()
        server.close()

    def stop(self):
        self.stopping = True
        self.listener.close()
        self.thread.join()


class RawSmtp:
    """An SMTP client that keeps every reply line, for counting what the proxy answered after DATA."""

    def __init__(self, h, address, port):
        self.h = h
        self.sock = socket.create_connection((address, port), timeout=CLIENT_TIMEOUT)
        self.buffer = b""
        self.closed = False

    def reply(self):
        """One whole reply as [lines], or None when the connection ends first."""
        lines = []
        while True:
            while b"\r\n" not in self.buffer:
                try:
                    chunk = self.sock.recv(4096)
                except (socket.timeout, OSError):
                    chunk = b""
                if not chunk:
                    self.closed = True
                    return lines or None
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b"\r\n", 1)
            lines.append(line.decode("utf-8", "replace"))
            if len(line) < 4 or line[3:4] != b"-":
                return lines

    def command(self, text):
        self.sock.sendall(text.encode() + b"\r\n")
        return self.reply()

    def send_message(self, sender, to, message_bytes):
        """The dialogue up to the end of the data; every reply line after the data began, also those the
        proxy wrote while the data was still being sent."""
        self.reply()
        self.command("EHLO client.e2e.test")
        self.command("MAIL FROM:<%s>" % sender)
        self.command("RCPT TO:<%s>" % to)
        start = self.command("DATA")
        if not start or not start[0].startswith("354"):
            return ["DATA refused: %s" % start]
        lines = message_bytes.replace(b"\r\n", b"\n").split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        body = b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines) + b".\r\n"
        try:
            for i in range(0, len(body), 1024):
                self.sock.sendall(body[i:i + 1024])
                time.sleep(0.001)
        except OSError as e:
            self.h.log("the proxy ended the connection while the data went out: %s" % e)
        # The data's reply, then QUIT's (or the end of the connection): every reply, to count them.
        replies = [self.reply()]
        if not self.closed:
            try:
                self.sock.sendall(b"QUIT\r\n")
            except OSError:
                pass
            while not self.closed:
                more = self.reply()
                if more is None:
                    break
                replies.append(more)
        self.sock.close()
        return [r for r in replies if r]


class RawPop3:
    """A POP3 client that can stop reading in the middle of a RETR."""

    def __init__(self, h, address, port):
        self.h = h
        self.sock = socket.create_connection((address, port), timeout=CLIENT_TIMEOUT)
        self.file = self.sock.makefile("rb")

    def line(self):
        return self.file.readline()

    def begin_retr(self, user, password, number):
        """Logs on and sends RETR number; the first line of its answer."""
        self.line()
        for command in ("USER " + user, "PASS " + password):
            self.sock.sendall(command.encode() + b"\r\n")
            self.line()
        self.sock.sendall(b"RETR %d\r\n" % number)
        return self.line()

    def rest(self):
        """Whatever else arrives until the connection ends."""
        data = b""
        try:
            while True:
                chunk = self.file.read1(65536)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        self.sock.close()
        return data
