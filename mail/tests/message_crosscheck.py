#!/usr/bin/python3
"""Cross-checks the MIME composer and parser against python3's email package.

Usage: message_crosscheck.py PATH_TO_mail_message_cli
"""
import email
import email.message
import email.policy
import os
import random
import subprocess
import sys
import tempfile

CLI = sys.argv[1]
rng = random.Random(16)
failures = []
work = tempfile.mkdtemp(prefix="tesser-crosscheck-")


def hexed(value):
    return "x" + (value if isinstance(value, bytes) else value.encode("latin-1")).hex()


def unhexed(word):
    return bytes.fromhex(word[1:])


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def compose(recipe_lines):
    path = os.path.join(work, "recipe")
    with open(path, "w") as f:
        f.write("\n".join(recipe_lines) + "\n")
    return subprocess.run([CLI, "compose", path], capture_output=True, check=True).stdout


def parse(data):
    path = os.path.join(work, "message.eml")
    with open(path, "wb") as f:
        f.write(data)
    out = subprocess.run([CLI, "parse", path], capture_output=True, check=True).stdout.decode("ascii")
    result = {"body": [], "att": []}
    for line in out.splitlines():
        key, *values = line.split(" ")
        values = [unhexed(v) for v in values]
        if key == "body":
            result["body"].append(values[0])
        elif key == "att":
            result["att"].append(tuple(values))
        else:
            result[key] = values
    return result


def text_bytes(lines):
    return b"".join(line + b"\r\n" for line in lines)


def binary(n):
    return bytes(rng.randrange(256) for _ in range(n))


# 1. Python reads what we compose: same attachment names and bytes.
TEXT = b"first line\r\nsecond = line \xe9\r\n\r\n" + b"w" * 300 + b"\r\nlast\r\n"
ours = [
    ("mixed", ["body " + hexed("see attachments")],
     [("notes.txt", "", TEXT), ("data.bin", "", binary(1000)), ("empty.bin", "", b""), ("fwd.eml", "", b"From: a@b\r\n\r\nhi\r\n")]),
    ("single attachment", [], [("only.bin", "", binary(500))]),
    ("nested alternative", ["body " + hexed("plain")], [("_alt.0", "text/html", b"<p>html</p>\r\n"), ("pic.gif", "", binary(77))]),
]
for name, body, attachments in ours:
    recipe = ["from " + hexed("J. Smith") + " " + hexed("js@x"), "to " + hexed("Doe, Jane") + " " + hexed("jane@y"),
            "subject " + hexed("Test " + name)] + body
    recipe += ["att " + hexed(n) + " " + hexed(t) + " " + hexed(d) for n, t, d in attachments]
    message = email.message_from_bytes(compose(recipe), policy=email.policy.default)
    if message["subject"] != "Test " + name:
        failures.append(f"{name}: subject {message['subject']!r}")
    if "jane@y" not in str(message["to"]) or "Doe, Jane" not in str(message["to"]):
        failures.append(f"{name}: To {message['to']!r}")
    found = {}
    for part in message.walk():
        if part.get_filename():
            if part.get_content_type() == "message/rfc822":  # python reads it as a message of its own
                found[part.get_filename()] = part.get_payload(0).as_bytes(policy=email.policy.SMTP)
            else:
                found[part.get_filename()] = part.get_payload(decode=True)
    for n, t, d in attachments:
        if n.startswith("_alt."):
            continue  # alternative parts carry no name on the wire
        got = found.get(n)
        want = d
        if got is not None and (n.endswith(".txt") or n.endswith(".eml")):
            got, want = crlf(got), crlf(d)
        if got != want:
            failures.append(f"{name}: python reads {n}: got {got!r:.200}, want {want!r:.200}")

# 2. We read what python composes (policy SMTP): same names and bytes.
def python_message(with_alternative, attachments):
    message = email.message.EmailMessage(policy=email.policy.SMTP)
    message["From"] = "Jo Smith <jo@x>"
    message["To"] = "Al <al@y>, bob@z"
    message["Subject"] = "From python"
    message.set_content("Hello from python\nsecond line\n")
    if with_alternative:
        message.add_alternative("<p>Hello</p>\n", subtype="html")
    for filename, data, maintype, subtype in attachments:
        if maintype == "text":
            message.add_attachment(data.decode("latin-1"), subtype=subtype, filename=filename)
        else:
            message.add_attachment(data, maintype=maintype, subtype=subtype, filename=filename)
    return message.as_bytes(policy=email.policy.SMTP)


theirs = [
    (False, [("a.bin", binary(1000), "application", "octet-stream"), ("e.bin", b"", "application", "octet-stream")]),
    (True, [("p.gif", binary(57), "image", "gif"), ("t.txt", b"plain text\nline = two\n" + b"z" * 200 + b"\n", "text", "plain")]),
    (False, [("l1.txt", "caf\xe9 \u20ac\n".encode("utf-8").decode("latin-1").encode("latin-1"), "text", "plain")]),
]
for with_alternative, attachments in theirs:
    data = python_message(with_alternative, attachments)
    parsed = parse(data)
    reference = email.message_from_bytes(data, policy=email.policy.default)
    expected = [(part.get_filename(), part.get_payload(decode=True)) for part in reference.walk() if part.get_filename()]
    got = [(n.decode("latin-1"), d) for n, t, d in parsed["att"] if not n.startswith(b"_alt.")]
    norm = lambda items: [(n, crlf(d) if n.endswith(".txt") else d) for n, d in items]
    if norm(got) != norm(expected):
        failures.append(f"python message {attachments[0][0]}: got {norm(got)!r:.300}, want {norm(expected)!r:.300}")
    body = text_bytes(parsed["body"])
    if body != b"Hello from python\r\nsecond line\r\n":
        failures.append(f"python message body: {body!r}")
    if parsed["from"] != [b"Jo Smith", b"jo@x"]:
        failures.append(f"python message from: {parsed['from']!r}")

for failure in failures:
    print(failure)
print(f"message crosscheck: {len(failures)} mismatches")
sys.exit(1 if failures else 0)
