"""The steps of the run, in order: each asserts by content what the mail programs and the maildirs got."""
from email.message import EmailMessage

import clients
import installs
import peers
from harness import wait_for

AUTHENTICATED = "Successfully Authenticated Digital Signature of the sender (alice@a.test) "
ALICE, BOB = "alice@a.test", "bob@b.test"


class World:
    def __init__(self, h, alice, bob):
        self.h = h
        self.alice = alice
        self.bob = bob

    def make_installations(self):
        forward = "%s:%d" % (peers.PEER_HOST, peers.SMTP_PORT)
        self.alice.make(forward)
        self.bob.make(forward)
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
