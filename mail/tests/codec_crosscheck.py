#!/usr/bin/python3
"""Cross-checks the mail codecs against python3's own: base64, quopri, binascii uu and email.header.

Usage: codec_crosscheck.py PATH_TO_mail_codec_cli
"""
import base64
import binascii
import email.header
import quopri
import random
import subprocess
import sys

CLI = sys.argv[1]
rng = random.Random(15)
failures = []


def run(mode, inputs):
    text = "".join(data.hex() + "\n" for data in inputs)
    out = subprocess.run([CLI, mode], input=text, capture_output=True, text=True, check=True).stdout
    results = []
    for line in out.splitlines():
        results.append(RuntimeError(line) if line.startswith("ERR") else bytes.fromhex(line))
    assert len(results) == len(inputs), (mode, len(results), len(inputs))
    return results


def check(name, data, got, want):
    if got != want:
        failures.append(f"{name}: input {data!r}: got {got!r}, want {want!r}")


def random_bytes(n):
    return bytes(rng.randrange(256) for _ in range(n))


def random_text_line(n):
    # Printable ASCII, Latin-1, "=" and inner tabs; no blank or tab at the end (quopri strips those).
    alphabet = [chr(c) for c in range(33, 127)] + [" "] * 12 + ["="] * 3 + ["\t"] + ["\xe9", "\xfc", "\xa0"]
    line = "".join(rng.choice(alphabet) for _ in range(n)).rstrip(" \t")
    return line.encode("latin-1")


# base64: our lines against the standard encoder, both ways.
datas = [random_bytes(n) for n in list(range(58)) + [rng.randrange(58) for _ in range(200)]]
for data, got in zip(datas, run("b64enc", datas)):
    check("EncodeBase64Bytes", data, got, base64.b64encode(data))
encoded = [base64.b64encode(d) for d in datas]
for data, got in zip(datas, run("b64dec", encoded)):
    check("DecodeBase64Line", data, got, data)

# quoted-printable on CR LF text: ours decodes with quopri, quopri's decodes with ours.
texts = []
for _ in range(150):
    lines = [random_text_line(rng.choice([0, 5, 40, 64, 65, 66, 70, 100, 200, 500])) for _ in range(rng.randrange(1, 8))]
    texts.append(b"".join(line + b"\r\n" for line in lines))
for text, ours in zip(texts, run("qpenc", texts)):
    if isinstance(ours, Exception):
        failures.append(f"TQuotedPrintable.Encode: {text!r}: {ours}")
        continue
    if any(len(line) > 255 for line in ours.split(b"\r\n")):
        failures.append(f"TQuotedPrintable.Encode: line over 255 for {text!r}")
    check("quopri of our QP", text, quopri.decodestring(ours).replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"), text)
theirs = [quopri.encodestring(text) for text in texts]
for text, got in zip(texts, run("qpdec", theirs)):
    check("TQuotedPrintable.Decode of quopri", text, got, text)

# uuencode: 45-byte lines equal b2a_uu with backticks; its lines of any length decode with ours.
full = [random_bytes(45) for _ in range(50)]
for data, got in zip(full, run("uuenc", full)):
    check("UUEncodeLine", data, got, binascii.b2a_uu(data, backtick=True).rstrip(b"\n"))
parts = [random_bytes(n) for n in range(46)] + [random_bytes(rng.randrange(46)) for _ in range(100)]
lines = [binascii.b2a_uu(data, backtick=True).rstrip(b"\n") for data in parts]
for data, got in zip(parts, run("uudec", lines)):
    check("UUDecodeLine", data, got, data)

# RFC 2047: single B and Q words decode to what email.header gives. Ours turns CR, LF and NUL into
# blanks and "_" into blanks once a word was decoded, so the data leaves those out.
plain = [b for b in range(1, 256) if b not in (10, 13, ord("_"))]
words, expected = [], []
for _ in range(200):
    data = bytes(rng.choice(plain) for _ in range(rng.randrange(1, 60)))
    if rng.randrange(2):
        word = b"=?iso-8859-1?B?" + base64.b64encode(data) + b"?="
    else:
        body = b"".join(bytes([c]) if chr(c).isalnum() and c < 128 else (b"_" if c == 32 else b"=%02X" % c) for c in data)
        word = b"=?iso-8859-1?Q?" + body + b"?="
    words.append(word)
    expected.append(email.header.decode_header(word.decode("ascii"))[0][0])
for word, got, want in zip(words, run("words", words), expected):
    check("DecodeHeaderWords", word, got, want)

for failure in failures[:20]:
    print(failure)
print(f"crosscheck: {len(failures)} mismatches")
sys.exit(1 if failures else 0)
