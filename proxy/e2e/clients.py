"""The unmodified mail programs of the run: smtplib, poplib, imaplib, swaks and fetchmail, each talking to
a proxy's address, and the parsing of what they got with the email package."""
import email
import email.policy
import imaplib
import os
import poplib
import smtplib

import peers
from harness import StepFailed, scaled

TIMEOUT = 60  # seconds, scaled where used


def send(h, host, port, sender, to, message_bytes):
    """Sends one message; (code, text) of the reply to the data, or of the first refusal."""
    try:
        with smtplib.SMTP(host, port, timeout=scaled(TIMEOUT)) as client:
            # As mail programs do: HELO when EHLO is refused (a proxy in DNS delivery takes only HELO).
            if not 200 <= client.ehlo("client.e2e.test")[0] <= 299:
                client.helo("client.e2e.test")
            code, text = client.mail(sender)
            if code != 250:
                return code, text.decode("utf-8", "replace")
            code, text = client.rcpt(to)
            if code not in (250, 251):
                return code, text.decode("utf-8", "replace")
            code, text = client.data(message_bytes)
            h.log("DATA to %s:%d answered %d %s" % (host, port, code, text.decode("utf-8", "replace")))
            try:
                client.quit()
            except smtplib.SMTPServerDisconnected:
                pass
            return code, text.decode("utf-8", "replace")
    except smtplib.SMTPServerDisconnected as e:
        h.log("connection to %s:%d ended: %s" % (host, port, e))
        return None, str(e)


def swaks(h, host, port, sender, to, subject, body, headers=()):
    argv = ["swaks", "--server", "%s:%d" % (host, port), "--from", sender, "--to", to, "--helo", "bob.e2e.test",
            "--header", "Subject: " + subject, "--body", body]
    for header in headers:
        argv += ["--add-header", header]
    status, text = h.run("swaks", argv, timeout=TIMEOUT)
    if status != 0:
        raise StepFailed("swaks through %s:%d failed (%d): %s" % (host, port, status, text))
    return text


def pop3_fetch_all(h, host, port, user):
    """Every message of the mailbox by RETR, as bytes, left on the server."""
    client = poplib.POP3(host, port, timeout=scaled(TIMEOUT))
    try:
        client.user(user)
        client.pass_(peers.PASSWORD)
        count, _ = client.stat()
        messages = []
        for number in range(1, count + 1):
            response, lines, octets = client.retr(number)
            messages.append(b"\r\n".join(lines) + b"\r\n")
        h.log("POP3 %s:%d fetched %d messages" % (host, port, len(messages)))
        client.quit()
        return messages
    finally:
        client.close()


def imap_fetch_all(h, host, port, user):
    """Every message of INBOX by UID FETCH (BODY.PEEK[]), as bytes."""
    client = imaplib.IMAP4(host, port, timeout=scaled(TIMEOUT))
    try:
        client.login(user, peers.PASSWORD)
        client.select("INBOX")
        status, data = client.uid("SEARCH", None, "ALL")
        uids = data[0].split()
        messages = []
        for uid in uids:
            status, data = client.uid("FETCH", uid, "(BODY.PEEK[])")
            if status != "OK":
                raise StepFailed("IMAP UID FETCH %s: %s %s" % (uid, status, data))
            literal = [part[1] for part in data if isinstance(part, tuple)]
            if len(literal) != 1:
                raise StepFailed("IMAP UID FETCH %s gave %d literals" % (uid, len(literal)))
            messages.append(literal[0])
        h.log("IMAP %s:%d fetched %d messages" % (host, port, len(messages)))
        client.logout()
        return messages
    finally:
        try:
            client.shutdown()
        except OSError:
            pass


def fetchmail_all(h, host, port, user, protocol="POP3"):
    """Every message through fetchmail (kept on the server), as bytes."""
    folder = h.path("fetchmail-%s-%s" % (user, protocol.lower()))
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    rc = os.path.join(folder, "rc")
    with open(rc, "w") as f:
        f.write('set no syslog\npoll %s service %d protocol %s auth password\n'
                '  user "%s" there with password "%s"\n  sslproto \'\'\n  mda "cat > %s/msg.$$"\n' %
                (host, port, protocol, user, peers.PASSWORD, folder))
    os.chmod(rc, 0o600)
    env = dict(os.environ, FETCHMAILHOME=folder)
    status, text = h.run("fetchmail", ["fetchmail", "--keep", "--fetchall", "-f", rc], env=env, timeout=TIMEOUT)
    if status not in (0, 1):
        raise StepFailed("fetchmail failed (%d): %s" % (status, text))
    messages = []
    for name in sorted(os.listdir(folder), key=lambda n: os.path.getmtime(os.path.join(folder, n))):
        if name.startswith("msg."):
            with open(os.path.join(folder, name), "rb") as f:
                messages.append(f.read())
    return messages


def parse(raw):
    return email.message_from_bytes(raw, policy=email.policy.default)


def texts(message):
    """The decoded text of every text part."""
    found = []
    for part in message.walk():
        if part.get_content_maintype() == "text" and not part.is_multipart():
            found.append(part.get_content())
    return found


def attachments(message):
    """{file name: decoded bytes} of every part with a file name."""
    found = {}
    for part in message.walk():
        name = part.get_filename()
        if name:
            found[name] = part.get_payload(decode=True)
    return found


def is_envelope(raw):
    return b"QOR-ENVELOPE: Version 3.0" in raw and b"Message.QOR" in raw


def signature_texts(message):
    """The text of the "File Signature.qo1" part: the sender's signature authenticated."""
    found = []
    for part in message.walk():
        if part.get_filename() == "File Signature.qo1":
            found.append((part.get_payload(decode=True) or b"").decode("utf-8", "replace"))
    return found
