"""The steps of the run, in order: each asserts by content what the mail programs and the maildirs got."""
import contextlib
import threading
from email.message import EmailMessage

import clients
import faults
import installs
import peers
from harness import scaled, wait_for

AUTHENTICATED = "Successfully Authenticated Digital Signature of the sender (alice@a.test) "
ALICE, BOB, CAROL = "alice@a.test", "bob@b.test", "carol@b.test"
# Alice's proxy also listens here, in front of a relay to postfix that cuts connections mid-DATA.
CUT_LISTEN = "127.0.4.2"
CUT_RELAY = ("127.0.7.2", 2526)


class World:
    def __init__(self, h, alice, bob):
        self.h = h
        self.alice = alice
        self.bob = bob

    def make_installations(self):
        forward = "%s:%d" % (peers.PEER_HOST, peers.SMTP_PORT)
        self.alice.make(forward, [(CUT_LISTEN, "%s:%d" % CUT_RELAY)])
        self.bob.make(forward)
        # Alice's proxy runs from the start where the system resolver asks dnsmasq.
        self.alice.use_resolver(peers.write_resolver(self.h))
        self.alice.start()
        self.bob.start()

    def alice_sends(self, message, host=None, port=installs.SMTP_PORT):
        return clients.send(self.h, host or self.alice.listen, port, ALICE, BOB, bytes(message))


def text_message(sender, to, subject, body):
    message = EmailMessage()
    message["From"] = sender
    message["To"] = to
    message["Subject"] = subject
    message.set_content(body)
    return message


def key_exchange(w):
    h = w.h
    peers.clear_maildir(h, "bob")
    peers.clear_maildir(h, "alice")
    # Alice holds no key for Bob: her mail leaves plain, with her key lines.
    first = text_message(ALICE, BOB, "hello bob", "first-contact-3f9a\n")
    code, text = w.alice_sends(first)
    h.check(code == 250, "Alice's first message is accepted (%s %s)" % (code, text))
    stored = peers.wait_delivered(h, "bob", 1)
    h.check(len(stored) == 1, "Bob's maildir holds the first message")
    raw = stored[0][1]
    h.check(not clients.is_envelope(raw), "the first message left plain")
    h.check(b"KELD-QOR-" in raw, "the first message carries Alice's key lines")
    h.check(b"first-contact-3f9a" in raw, "its text is there")

    # Bob fetches it through his proxy: the key lines stay behind and Alice's key is his.
    fetched = clients.pop3_fetch_all(h, w.bob.listen, 1110, "bob")
    h.check(len(fetched) == 1, "Bob fetches one message over POP3")
    h.check(b"KELD-QOR-" not in fetched[0], "no KELD-QOR- line reaches Bob's mail program")
    h.check(any("first-contact-3f9a" in t for t in clients.texts(clients.parse(fetched[0]))),
            "Bob reads Alice's text")
    keys = w.bob.recipient_keys()
    h.check(keys.get(ALICE) == w.alice.key_id, "Alice's key %s is in Bob's recipient tables (%s)" %
            (w.alice.key_id, keys))

    # Bob answers with swaks: it leaves encrypted for Alice.
    clients.swaks(h, w.bob.listen, 2525, BOB, ALICE, "re: hello bob", "answer-body-71c2")
    stored = peers.wait_delivered(h, "alice", 1)
    h.check(len(stored) == 1, "Alice's maildir holds Bob's answer")
    raw = stored[0][1]
    h.check(clients.is_envelope(raw), "Bob's answer left as an envelope")
    h.check(b"answer-body-71c2" not in raw, "its text is not readable on the server")

    fetched = clients.imap_fetch_all(h, w.alice.listen, 1143, "alice")
    h.check(len(fetched) == 1, "Alice fetches one message over IMAP")
    opened = clients.parse(fetched[0])
    h.check(any("answer-body-71c2" in t for t in clients.texts(opened)), "Alice reads Bob's answer decrypted")
    h.check(any("Successfully Authenticated Digital Signature of the sender (bob@b.test) " in t
                for t in clients.texts(opened)), "Bob's signature is authenticated")
    keys = wait_for(lambda: w.alice.recipient_keys().get(BOB) == w.bob.key_id and w.alice.recipient_keys())
    h.check(bool(keys), "Bob's key %s is in Alice's recipient tables" % w.bob.key_id)


ORDER = [
    ("keys", key_exchange),
]


MARKERS = ("dot-lines-5b21", "quoted-utf8-8d04", "alternative-plain-c6e7", "alternative-html-94fa",
           "mixed-text-2e38")
ATTACHMENT = bytes(range(256)) * 3 + b"\x00\xff\r\n.\r\n"


def four_kinds():
    """Alice's four kinds of message, told apart by their subjects."""
    dots = text_message(ALICE, BOB, "dots", "dot-lines-5b21\n.\n.x\n..x\nend\n")
    utf8 = text_message(ALICE, BOB, "utf8", "quoted-utf8-8d04 Grüße, déjà vu, ½ € – a line that is long enough "
                        "to be folded by quoted-printable encoding once it passes seventy-six characters\n")
    utf8.set_content(utf8.get_content(), charset="utf-8", cte="quoted-printable")
    assert utf8["Content-Transfer-Encoding"] == "quoted-printable" and dots["Content-Transfer-Encoding"] == "7bit"
    alternative = text_message(ALICE, BOB, "alternative", "alternative-plain-c6e7\n")
    alternative.add_alternative("<html><body><p>alternative-html-94fa</p></body></html>\n", subtype="html")
    mixed = text_message(ALICE, BOB, "mixed", "mixed-text-2e38\n")
    mixed.add_attachment(ATTACHMENT, maintype="application", subtype="octet-stream", filename="blob.bin")
    return [dots, utf8, alternative, mixed]


def four_kinds_sealed(w):
    h = w.h
    peers.clear_maildir(h, "bob")
    sent = four_kinds()
    for message in sent:
        code, text = w.alice_sends(message)
        h.check(code == 250 and text == "Message Saved",
                "'%s' answered 250 Message Saved (%s %s)" % (message["Subject"], code, text))
    stored = peers.wait_delivered(h, "bob", len(sent))
    h.check(len(stored) == len(sent), "Bob's maildir holds %d messages (%d)" % (len(sent), len(stored)))
    for name, raw in stored:
        h.check(clients.is_envelope(raw), "%s is an envelope" % name)
        for marker in MARKERS:
            h.check(marker.encode() not in raw, "%s does not show '%s'" % (name, marker))
        h.check("Grüße".encode() not in raw and b"Gr=C3=BC=C3=9Fe" not in raw, "%s does not show the UTF-8 text" % name)
    w.sent = sent


def check_opened(h, how, fetched, sent):
    """Each sent message is among the fetched ones once, decrypted, whole and authenticated."""
    by_subject = {}
    for raw in fetched:
        message = clients.parse(raw)
        by_subject.setdefault(str(message["Subject"]), []).append((raw, message))
    for original in sent:
        subject = original["Subject"]
        found = by_subject.get(subject, [])
        h.check(len(found) == 1, "%s: '%s' arrives once (%d)" % (how, subject, len(found)))
        raw, message = found[0]
        h.check(not clients.is_envelope(raw), "%s: '%s' arrives decrypted" % (how, subject))
        got = clients.texts(message)
        for part in original.walk():
            if part.get_content_maintype() == "text" and not part.is_multipart():
                want = part.get_content()
                h.check(any(t.replace("\r\n", "\n") == want for t in got),
                        "%s: '%s' reads as written: %r in %r" % (how, subject, want, got))
        for name, data in clients.attachments(original).items():
            h.check(clients.attachments(message).get(name) == data,
                    "%s: '%s' attachment %s is byte for byte the same" % (how, subject, name))
        h.check(any(AUTHENTICATED in t for t in clients.signature_texts(message)),
                "%s: '%s' has the sender's authenticated signature part" % (how, subject))


def fetch_three_ways(w):
    h = w.h
    sent = w.sent
    fetched = clients.pop3_fetch_all(h, w.bob.listen, installs.POP3_PORT, "bob")
    save(h, "pop3", fetched)
    check_opened(h, "poplib", fetched, sent)
    fetched = clients.imap_fetch_all(h, w.bob.listen, installs.IMAP_PORT, "bob")
    save(h, "imap", fetched)
    check_opened(h, "imaplib", fetched, sent)
    fetched = clients.fetchmail_all(h, w.bob.listen, installs.POP3_PORT, "bob")
    check_opened(h, "fetchmail", fetched, sent)
    peers_left = peers.delivered(h, "bob")
    h.check(len(peers_left) == len(sent) and all(clients.is_envelope(raw) for _, raw in peers_left),
            "the envelopes stay on the server as they were")


def save(h, how, fetched):
    import os
    folder = h.path("fetched-" + how)
    os.makedirs(folder, exist_ok=True)
    for i, raw in enumerate(fetched):
        with open(os.path.join(folder, "%d.eml" % i), "wb") as f:
            f.write(raw)


def long_message(to, subject, marker):
    lines = ["%s line %05d of a message long enough to be cut in the middle" % (marker, i) for i in range(800)]
    return text_message(ALICE, to, subject, "\n".join(lines) + "\n")


def fetch_count(w, marker):
    """How many messages Bob's POP3 mail program reads marker in, decrypted."""
    fetched = clients.pop3_fetch_all(w.h, w.bob.listen, installs.POP3_PORT, "bob")
    return sum(1 for raw in fetched if not clients.is_envelope(raw) and marker.encode() in raw)


def cut_mid_data(w):
    h = w.h
    relay = faults.CuttingRelay(h, CUT_RELAY[0], CUT_RELAY[1], (peers.PEER_HOST, peers.SMTP_PORT))
    try:
        for kind, to, user in (("plain", CAROL, "carol"), ("encrypted", BOB, "bob")):
            marker = "cut-%s-a41d" % kind
            message = long_message(to, "cut " + kind, marker)
            before = len(peers.delivered(h, user))
            cuts = relay.cuts
            replies = faults.RawSmtp(h, CUT_LISTEN, installs.SMTP_PORT).send_message(ALICE, to, bytes(message))
            h.log("%s: replies after the data began: %s" % (kind, replies))
            codes = [reply[-1][:3] for reply in replies]
            h.check(relay.cuts == cuts + 1, "%s: the relay cut the server connection mid-DATA" % kind)
            errors = [c for c in codes if c[:1] in ("4", "5")]
            h.check(codes[:1] == ["554"], "%s: the data is answered 554 (%s)" % (kind, replies))
            h.check(len(errors) == 1, "%s: exactly one error reply (%s)" % (kind, codes))
            h.check("250" not in codes, "%s: never a 250" % kind)
            peers.wait_delivered(h, user, before + 1, timeout=2)
            h.check(len(peers.delivered(h, user)) == before and peers.postfix_queue_empty(h),
                    "%s: postfix delivers nothing" % kind)
            code, text = clients.send(h, w.alice.listen, installs.SMTP_PORT, ALICE, to, bytes(message))
            h.check(code == 250, "%s: sent again through the healthy address: %s %s" % (kind, code, text))
            stored = peers.wait_delivered(h, user, before + 1)
            h.check(len(stored) == before + 1, "%s: one message more in %s's maildir" % (kind, user))
            if kind == "plain":
                h.check(sum(1 for _, raw in stored if marker.encode() in raw) == 1,
                        "plain: Carol holds the message exactly once")
            else:
                h.check(fetch_count(w, marker) == 1, "encrypted: Bob reads the message exactly once")
    finally:
        relay.stop()


ORDER += [
    ("kinds", four_kinds_sealed),
    ("fetch", fetch_three_ways),
]


def viewer(w):
    """Bob saves the "Message.QOR" of an envelope from Alice as a file and opens it in Postglass, started from
    his program folder with the file as the shell starts it."""
    import os
    h = w.h
    peers.clear_maildir(h, "bob")
    message = text_message(ALICE, BOB, "seen in the viewer", "viewer-body-6e1b\n.\n..x\n")
    message.add_attachment(b"figures 1,2,3\n", maintype="text", subtype="plain", filename="figures.txt")
    code, text = w.alice_sends(message)
    h.check(code == 250, "Alice's message for the viewer is accepted (%s %s)" % (code, text))
    stored = peers.wait_delivered(h, "bob", 1)
    h.check(len(stored) == 1 and clients.is_envelope(stored[0][1]), "Bob's maildir holds it as an envelope")
    sealed = clients.attachments(clients.parse(stored[0][1])).get("Message.QOR")
    h.check(bool(sealed), "the envelope carries Message.QOR")
    folder = h.path("viewer")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "Message from Alice.QOR")
    with open(path, "wb") as f:
        f.write(sealed)
    program = os.path.join(w.bob.folder, "Postglass")
    if not os.path.lexists(program):
        os.symlink(os.path.abspath(w.postglass), program)
    report = os.path.join(folder, "shown.txt")
    env = w.bob.env()
    env.update({"QT_QPA_PLATFORM": "offscreen", "TESSERMAIL_VIEWER_REPORT": report, "TESSERMAIL_VIEWER_CLOSE": "1"})
    status, output = h.run("postglass", ["sh", "-c", 'cd "$0" && exec ./Postglass "$1"', w.bob.folder, path],
                           env=env, timeout=120)
    h.check(status == 0, "Postglass ends with status 0 (%s): %s" % (status, output))
    h.check(os.path.exists(report), "Postglass showed the message: %s" % output)
    with open(report, encoding="utf-8") as f:
        shown = f.read()
    lines = shown.splitlines()
    h.check("caption: Message: seen in the viewer" in lines, "the caption names the subject: %r" % shown)
    h.check('from: "" <alice@a.test>' in lines, "Alice is the sender: %r" % shown)
    h.check("by: received by bob@b.test" in lines, "it was received by bob@b.test: %r" % shown)
    h.check("attachment: figures.txt" in lines, "the attachment is listed: %r" % shown)
    h.check(AUTHENTICATED.strip() in shown, "the report says Alice's signature is authenticated: %r" % shown)
    viewer_reply(w, path)
    viewer_new_message(w)


def postglass_script(w, name, steps, parameters):
    """Bob's Postglass, started from his program folder, plays a person's steps and ends by itself."""
    import os
    h = w.h
    script = os.path.join(h.path("viewer"), name + ".steps")
    with open(script, "w", encoding="utf-8") as f:
        f.write("".join(step + "\n" for step in steps))
    env = w.bob.env()
    env.update({"QT_QPA_PLATFORM": "offscreen", "TESSERMAIL_VIEWER_SCRIPT": script})
    status, output = h.run(name, ["sh", "-c", 'cd "$0" && exec ./Postglass "$@"', w.bob.folder] + parameters,
                           env=env, timeout=120)
    h.check(status == 0, "%s: Postglass ends with status 0 (%s): %s" % (name, status, output))


def viewer_reply(w, path):
    """Bob answers Alice's message in the viewer; his proxy's queue sends the spool file, and Alice reads it."""
    h = w.h
    peers.clear_maildir(h, "alice")
    marker = "viewer-reply-4c2d"
    postglass_script(w, "postglass-reply", ["press &Reply to Author", "focus BodyText", "type " + marker, "press Send"],
                     [path])
    stored = peers.wait_delivered(h, "alice", 1)
    h.check(len(stored) == 1, "Bob's reply reaches Alice's maildir")
    # The viewer's envelope (the mail envelope of the spool file), not the proxy's.
    h.check(b"Message.QOR" in stored[0][1] and marker.encode() not in stored[0][1],
            "the reply left as an envelope")
    fetched = clients.pop3_fetch_all(h, w.alice.listen, installs.POP3_PORT, "alice")
    h.check(len(fetched) == 1, "Alice fetches the reply over POP3")
    opened = clients.parse(fetched[0])
    h.check(b"Message.QOR" not in fetched[0], "the reply arrives decrypted")
    h.check(str(opened["Subject"]) == "RE:seen in the viewer", "its subject answers Alice's: %r" % opened["Subject"])
    h.check(any(marker in t for t in clients.texts(opened)), "it holds the line Bob typed")
    h.check(any("Successfully Authenticated Digital Signature of the sender (bob@b.test) " in t
                for t in clients.signature_texts(opened)), "Bob's signature on it is authenticated")


def viewer_new_message(w):
    """Started without a file, as the tray starts it, the viewer sends to an address without a key: a plain
    message with Bob's key lines."""
    h = w.h
    before = len(peers.delivered(h, "carol"))
    marker = "viewer-new-9a1f"
    postglass_script(w, "postglass-new", ["type " + CAROL, "focus SendSubject", "type from the viewer",
                                          "focus BodyText", "type " + marker, "press Send"], [])
    stored = peers.wait_delivered(h, "carol", before + 1)
    mine = [raw for _, raw in stored if marker.encode() in raw]
    h.check(len(mine) == 1, "Carol's maildir holds the viewer's message once")
    h.check(not clients.is_envelope(mine[0]), "it left plain")
    h.check(b"KELD-QOR-" in mine[0], "it carries Bob's key lines")
    h.check(b"Subject: from the viewer" in mine[0], "with the typed subject")


ORDER += [
    ("viewer", viewer),
    ("cut", cut_mid_data),
]


@contextlib.contextmanager
def gateway_mode(alice, send_type):
    """Alice's proxy as a gateway with the [SendType] bits given, for its SMTP listener, while it lasts."""
    smtp_key = "%s:%d" % (alice.listen, installs.SMTP_PORT)
    alice.set("WORKSTATION", "SMTPGateway", "1")
    alice.set("SendType", smtp_key, str(send_type))
    try:
        yield
    finally:
        alice.set("WORKSTATION", "SMTPGateway", "0")
        alice.set("SendType", smtp_key, "0")


def dns_delivery(w):
    h = w.h
    alice = w.alice
    alice.set("DNS", "Server1", peers.DNS_HOST)
    with gateway_mode(alice, 8):
        sessions = len(peers.mx_sessions(h))
        before = len(peers.delivered(h, "bob"))
        marker = "dns-delivered-6e0b"
        code, text = w.alice_sends(text_message(ALICE, BOB, "by dns", marker + "\n"))
        h.check(code == 250 and text == "Message Saved", "the message is saved (%s %s)" % (code, text))
        stored = peers.wait_delivered(h, "bob", before + 1)
        h.check(len(stored) == before + 1 and clients.is_envelope(stored[-1][1]),
                "Bob's maildir holds one envelope more")
        queries = open(h.path("dnsmasq.out"), errors="replace").read()
        h.check("query[MX] b.test" in queries, "the MX record came from dnsmasq")
        h.check("query[A] mx.b.test" in queries, "the exchange's address came through the system resolver")
        new = wait_for(lambda: peers.mx_sessions(h)[sessions:] if len(peers.mx_sessions(h)) >= sessions + 2
                       else None, timeout=5) or peers.mx_sessions(h)[sessions:]
        h.log("mx sessions: %s" % new)
        h.check(any("commands=0" in line for line in new), "the exchange was probed (%s)" % new)
        h.check(any(all(c in line for c in ("helo=1", "mail=1", "rcpt=1", "data=1", "quit=1")) for line in new),
                "the delivery went HELO, MAIL, RCPT, DATA, QUIT to mx.b.test:25")
        h.check(fetch_count(w, marker) == 1, "Bob reads it decrypted")


ORDER += [
    ("dns", dns_delivery),
]


def early_reply(w):
    """Alice's proxy answers at once after the data; swaks quits then, and the delivery goes on without it."""
    h = w.h
    alice = w.alice
    with gateway_mode(alice, 2):
        marker = "early-reply-4d17"
        bob_before = len(peers.delivered(h, "bob"))
        carol_before = len(peers.delivered(h, "carol"))
        text = clients.swaks(h, alice.listen, installs.SMTP_PORT, ALICE, BOB + "," + CAROL, "early reply", marker)
        processed = text.find("250 Message Processed by TesserMail")
        goodbye = text.find("221 Goodbye")
        h.check(processed >= 0, "the data is answered early: %s" % text[-400:])
        h.check(goodbye > processed, "swaks quit at once and the proxy said goodbye: %s" % text[-400:])
        stored = peers.wait_delivered(h, "bob", bob_before + 1)
        h.check(len(stored) == bob_before + 1, "Bob's maildir holds one message more")
        h.check(all(clients.is_envelope(raw) and marker.encode() not in raw for _, raw in stored[bob_before:]),
                "Bob's copy arrives as an envelope")
        stored = peers.wait_delivered(h, "carol", carol_before + 1)
        h.check(sum(1 for _, raw in stored if marker.encode() in raw) == 1,
                "Carol's copy arrives plain, once")
        h.check(fetch_count(w, marker) == 1, "Bob reads his copy decrypted")


ORDER += [
    ("early-reply", early_reply),
]


PAUSE_POINTS = ("smtp-capture", "smtp-encrypt", "smtp-envelope-data", "smtp-before-reply")


def send_in_background(w, message):
    """Sends from another thread; a dict that gets the outcome ("code", "text") once the send is over."""
    outcome = {}

    def run():
        try:
            outcome["code"], outcome["text"] = w.alice_sends(message)
        except OSError as e:
            outcome["code"], outcome["text"] = None, str(e)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    outcome["thread"] = thread
    return outcome


def restart(installation, pause_at=None, pulse_ms=None):
    installation.stop()
    installation.extra_env["TESSERMAIL_PULSE_MS"] = str(pulse_ms or 20)
    if pause_at:
        installation.extra_env["TESSERMAIL_PAUSE_AT"] = pause_at
    else:
        installation.extra_env.pop("TESSERMAIL_PAUSE_AT", None)
    installation.start()


def killed_sender(w):
    h = w.h
    alice = w.alice
    markers = {}
    for point in PAUSE_POINTS:
        marker = "killed-at-%s-5c" % point
        markers[point] = marker
        restart(alice, pause_at=point)
        outcome = send_in_background(w, text_message(ALICE, BOB, "killed " + point, marker + "\n"))
        h.check(wait_for(alice.paused, timeout=30), "Alice's proxy stopped at %s" % point)
        alice.kill()
        outcome["thread"].join(clients.TIMEOUT + 5)
        h.log("%s: the client heard %s %s" % (point, outcome.get("code"), outcome.get("text")))
        saved = outcome.get("code") == 250 and outcome.get("text") == "Message Saved"
        h.check(not saved, "%s: the client never heard Message Saved from a proxy killed first" % point)
        restart(alice)
        code, text = w.alice_sends(text_message(ALICE, BOB, "killed " + point, marker + "\n"))
        h.check(code == 250 and text == "Message Saved", "%s: sent again, it is saved (%s %s)" % (point, code, text))
    peers.wait_for_quiet(h)
    fetched = clients.pop3_fetch_all(h, w.bob.listen, installs.POP3_PORT, "bob")
    for point, marker in markers.items():
        copies = sum(1 for raw in fetched if not clients.is_envelope(raw) and marker.encode() in raw)
        h.log("%s: Bob holds %d copies" % (point, copies))
        h.check(copies >= 1, "%s: Bob reads the message at least once, decrypted" % point)
        # Killed after the server's final reply and before the client's: the client sends again, and the
        # message is there twice (at least once, never lost).
        want = 2 if point == "smtp-before-reply" else 1
        h.check(copies == want, "%s: %d copies" % (point, want))


def killed_reader(w):
    h = w.h
    bob = w.bob
    peers.clear_maildir(h, "bob")
    marker = "killed-mid-retr-0d"
    message = text_message(ALICE, BOB, "killed mid-RETR", marker + "\n")
    big = bytes(range(256)) * 4096
    message.add_attachment(big, maintype="application", subtype="octet-stream", filename="big.bin")
    code, text = w.alice_sends(message)
    h.check(code == 250 and text == "Message Saved", "a 1 MB message is saved (%s %s)" % (code, text))
    stored = peers.wait_delivered(h, "bob", 1)
    h.check(len(stored) == 1 and clients.is_envelope(stored[0][1]), "Bob's maildir holds its envelope")

    # Bob's proxy stops itself once the client holds the start of the answer, so the kill lands in the
    # middle of the RETR however slowly this driver is scheduled.
    restart(bob, pause_at="pop3-before-decrypt")
    pop = faults.RawPop3(h, bob.listen, installs.POP3_PORT)
    first = pop.begin_retr("bob", peers.PASSWORD, 1)
    h.check(first.startswith(b"+OK"), "the RETR has begun (%r)" % first[:40])
    h.check(wait_for(bob.paused, timeout=30), "Bob's proxy stopped in the middle of its answer")
    bob.kill()
    got = pop.rest()
    h.check(not got.endswith(b"\r\n.\r\n"), "the client did not get the whole message")
    # (dovecot may move the file from new/ to cur/; its bytes stay)
    h.check([raw for _, raw in peers.delivered(h, "bob")] == [stored[0][1]], "the envelope stays on dovecot as it was")

    restart(bob)
    fetched = clients.pop3_fetch_all(h, bob.listen, installs.POP3_PORT, "bob")
    h.check(len(fetched) == 1, "after the restart Bob fetches one message")
    opened = clients.parse(fetched[0])
    h.check(any(marker in t for t in clients.texts(opened)), "it arrives decrypted")
    h.check(clients.attachments(opened).get("big.bin") == big, "its attachment is whole")


ORDER += [
    ("killed-sender", killed_sender),
    ("killed-reader", killed_reader),
]


# A pulse this short runs the queue about every 3.4 s (its run waits 61 slow ticks of 11 pulses).
QUEUE_PULSE_MS = 5
RECEIPT = "Notification: Message Received and Decrypted"


def alice_receipts(w):
    fetched = clients.imap_fetch_all(w.h, w.alice.listen, installs.IMAP_PORT, "alice")
    return [clients.parse(raw) for raw in fetched if RECEIPT.encode() in raw]


def receipts(w):
    h = w.h
    bob = w.bob
    peers.clear_maildir(h, "alice")
    peers.clear_maildir(h, "bob")
    bob.set_policy("InReceipts", "1")
    restart(bob, pulse_ms=QUEUE_PULSE_MS)
    marker = "receipt-wanted-19ac"
    code, text = w.alice_sends(text_message(ALICE, BOB, "receipt please", marker + "\n"))
    h.check(code == 250 and text == "Message Saved", "the message is saved (%s %s)" % (code, text))
    peers.wait_delivered(h, "bob", 1)
    h.check(fetch_count(w, marker) == 1, "Bob reads it decrypted")
    spool = wait_for(lambda: {n: b for n, b in bob.spool_files().items() if n.upper().startswith("ROUTE")},
                     timeout=5, period=0.01)
    h.check(bool(spool), "Bob's proxy left a ROUTE...msg spool file (%s)" % list(spool))
    h.check(wait_for(lambda: not bob.spool_files(), timeout=30), "Bob's queue sent it and removed it")
    peers.wait_delivered(h, "alice", 1)
    found = alice_receipts(w)
    h.check(len(found) == 1, "Alice fetches one receipt (%d)" % len(found))
    body = "\n".join(clients.texts(found[0]))
    h.check("receipt please" in body and "succesfully received and decrypted" in body,
            "the receipt names her message: %r" % body[:200])


def killed_queue(w):
    """Bob's proxy killed while its queue sends a receipt: the spool file stays whole and goes next run."""
    h = w.h
    bob = w.bob
    peers.clear_maildir(h, "alice")
    peers.clear_maildir(h, "bob")
    held = ("127.0.7.3", peers.SMTP_PORT)
    relay = faults.CuttingRelay(h, held[0], held[1], (peers.PEER_HOST, peers.SMTP_PORT), hold=True)
    try:
        bob.set("ZEZUVOZUD", "STATIC", "1")
        bob.set("ZEZUVOZUD", "SERVER", held[0])
        bob.set("ZEZUVOZUD", "PORT", str(held[1]))
        marker = "receipt-after-kill-7e"
        code, text = w.alice_sends(text_message(ALICE, BOB, "receipt after a kill", marker + "\n"))
        h.check(code == 250 and text == "Message Saved", "the message is saved (%s %s)" % (code, text))
        peers.wait_delivered(h, "bob", 1)
        h.check(fetch_count(w, marker) == 1, "Bob reads it decrypted")
        spool = wait_for(lambda: {n: b for n, b in bob.spool_files().items() if n.upper().startswith("ROUTE")},
                         timeout=5, period=0.01)
        h.check(len(spool) == 1, "Bob's proxy left one spool file (%s)" % list(spool))
        h.check(relay.holding.wait(scaled(30)), "Bob's queue is in the middle of sending it")
        bob.kill()
        h.check(bob.spool_files() == spool, "after the kill the spool file is there, whole")
    finally:
        relay.stop()
    bob.set("ZEZUVOZUD", "SERVER", peers.PEER_HOST)
    bob.set("ZEZUVOZUD", "PORT", str(peers.SMTP_PORT))
    restart(bob, pulse_ms=QUEUE_PULSE_MS)
    h.check(wait_for(lambda: not bob.spool_files(), timeout=30), "the next queue run sent it")
    peers.wait_delivered(h, "alice", 1)
    found = [m for m in alice_receipts(w) if "receipt after a kill" in "\n".join(clients.texts(m))]
    h.check(len(found) == 1, "Alice fetches its receipt once (%d)" % len(found))


ORDER += [
    ("receipts", receipts),
    ("killed-queue", killed_queue),
]
