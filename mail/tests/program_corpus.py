#!/usr/bin/python3
"""What python3's email package (default policy) reads from each message of a folder, for the corpus
test: per file, the body text, then each other leaf part with its name, type, size and SHA-1.

Usage: program_corpus.py FOLDER

Output, one fact a line ("-" for a part without a name):
  file NAME
  body HEX
  att HEX_NAME TYPE SIZE SHA1
Names are given in the bytes the message carries them in (the charset of their encoded word or RFC 2231
value), since the mail library keeps bytes and converts no charset. Line ends are counted as LF, except in
parts sent base64, whose bytes are compared exactly.
"""
import email
import email.policy
import hashlib
import os
import re
import sys


def lf(data):
    return data.replace(b"\r\n", b"\n")


def leaves(part):
    if part.get_content_maintype() == "multipart":
        for sub in part.iter_parts():
            yield from leaves(sub)
    else:
        yield part


def name_bytes(part):
    name = part.get_filename()
    if name is None:
        return None
    # The charset the name was sent in: of its RFC 2231 value, else of its first encoded word.
    for key, value in part.raw_items():
        if key.lower() not in ("content-disposition", "content-type"):
            continue
        charset = re.search(r"\*=\s*\"?([^'\"\s;]+)'", value) or re.search(r"=\?([^?*]+)", value)
        if charset:
            return name.encode(charset.group(1))
    return name.encode("utf-8")


def data_of(part):
    if part.get_content_type() == "message/rfc822":
        return lf(part.get_payload(0).as_bytes(policy=email.policy.default))
    data = part.get_payload(decode=True) or b""
    return data if part.get("content-transfer-encoding", "").lower() == "base64" else lf(data)


folder = sys.argv[1]
for file in sorted(os.listdir(folder)):
    if not file.endswith(".eml"):
        continue
    with open(os.path.join(folder, file), "rb") as f:
        message = email.message_from_bytes(f.read(), policy=email.policy.default)
    print("file", file)
    body = message.get_body(preferencelist=("plain", "html"))
    print("body", "x" + lf(body.get_payload(decode=True) if body else b"").rstrip(b"\n").hex())
    for part in leaves(message):
        if part is body:
            continue
        name = name_bytes(part)
        data = data_of(part)
        print("att", "-" if name is None else "x" + name.hex(), part.get_content_type(), len(data),
              hashlib.sha1(data).hexdigest())
