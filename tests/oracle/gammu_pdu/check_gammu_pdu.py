#!/usr/bin/python3
"""Encodes a table of messages with `bulksms encode-pdu` and decodes every PDU with
python-gammu, an SMS implementation written independently of ours.

For each message: every PDU must decode; destination, service centre, class, coding,
validity and the concatenation header (16-bit reference, total, part number) must be
what we asked for; the parts must link into one message whose text is ours. Before that, invocations
with a missing option or a number that is not plain digits must be refused (exit 2).

Usage: check_gammu_pdu.py PATH_TO_BULKSMS
Exit 0 when all checks pass, 1 on a mismatch, 77 (skipped) without python3-gammu.
"""

import subprocess
import sys

try:
    import gammu
except ImportError:
    print("python3-gammu is not installed; skipping")
    sys.exit(77)

EMOJI = "\U0001F600"


def row(name, text, to, smsc="", unicode=False, flash=False, parts=None, expect=None,
        reference=None):
    return dict(name=name, text=text, to=to, smsc=smsc, unicode=unicode, flash=flash,
                parts=parts, expect=expect, reference=reference)


ROWS = [
    row("ascii", "Hello world, see you at 10:30!", "+447911123456", parts=1),
    row("national number", "Reply STOP to 12345", "0123456789", parts=1),
    row("extension characters", "Price: 5\u20ac [a] {b} ~c^ |d| \\e", "+491701234567", parts=1),
    row("gsm letters and greek",
        "Gr\u00fc\u00dfe \u00e0\u00e9\u00e8\u00f9\u00ec\u00f2 \u00c4\u00d6\u00d1\u00dc\u00a7\u00bf "
        "\u0394\u03a6\u0393\u039b\u03a9\u03a0\u03a8\u03a3\u0398\u039e @\u00a3$\u00a5_\u00a4\u00a1",
        "+33612345678", parts=1),
    row("no gsm equivalent", "na\u00efve caf\u00e9 " + EMOJI, "+33612345678", parts=1,
        expect="na?ve caf\u00e9 ?"),
    row("line breaks folded", "line one\r\nline two\nthree", "+33612345678", parts=1,
        expect="line one\nline two\nthree"),
    row("flash 7-bit", "Flash message", "+447911123456", flash=True, parts=1),
    row("service centre international", "via SMSC", "+447911123456", smsc="+447785016005", parts=1),
    row("service centre national", "via SMSC", "07911123456", smsc="07785016005", parts=1),
    row("160 to 12 digits", "a" * 160, "+123456789012", parts=1),
    row("160 to 13 digits", "b" * 160, "+1234567890123", parts=2),
    row("160 with brackets", "[" + "c" * 158 + "]", "+123456789012", parts=2),
    row("161 septets short number", "d" * 159 + "\u20ac", "12345", parts=2),
    row("7-bit 3 parts", "".join(chr(ord("a") + i % 26) for i in range(400)), "+447911123456",
        smsc="+447785016005", parts=3, reference=65535),
    row("7-bit 6 parts", "0123456789" * 90, "+447911123456", parts=6, reference=1),
    row("escape at part boundary", "e" * 151 + "{" + "f" * 20, "+447911123456", parts=2),
    row("escapes only", "{" * 400, "+447911123456", parts=6),
    row("ucs2 with emoji single", "\u041f\u0440\u0438\u0432\u0435\u0442 " + EMOJI + " " + "x" * 60,
        "+123456789012", unicode=True, parts=1),
    row("ucs2 70 to 13 digits", "\u0416" * 70, "+1234567890123", unicode=True, parts=2),
    row("ucs2 flash", "\u4f60\u597d " + EMOJI, "+8613912345678", unicode=True, flash=True, parts=1),
    row("ucs2 129 units", "\u0416" * 129, "+447911123456", unicode=True, parts=2),
    row("surrogate at part boundary", "g" * 65 + EMOJI + "h" * 30, "+447911123456",
        unicode=True, parts=2),
    row("ucs2 5 parts", (EMOJI + "\u00e9t\u00e9 ") * 50, "+447911123456", unicode=True,
        flash=True, parts=5, reference=4660),
]


def encode(binary, r):
    args = [binary, "encode-pdu", "--to", r["to"], "--text", r["text"]]
    if r["smsc"]:
        args += ["--smsc", r["smsc"]]
    if r["unicode"]:
        args.append("--unicode")
    if r["flash"]:
        args.append("--flash")
    if r["reference"] is not None:
        args += ["--reference", str(r["reference"])]
    done = subprocess.run(args, capture_output=True, text=True, encoding="utf-8")
    if done.returncode != 0:
        raise AssertionError("encode-pdu exited %d: %s" % (done.returncode, done.stderr.strip()))
    lines = [line for line in done.stdout.split("\n") if line]
    pdus = []
    for line in lines:
        hex_text, length = line.split(" ")
        if hex_text != hex_text.upper():
            raise AssertionError("hex is not upper case: " + hex_text)
        pdus.append((hex_text, int(length)))
    return pdus


def gammu_text(text):
    # python-gammu sizes a decoded 7-bit text by its septet count, so a text with escape
    # characters comes back followed by a NUL and whatever the buffer held; none of our
    # texts holds a NUL.
    return text.split("\x00", 1)[0]


def check_row(binary, r):
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append("%s: got %r, want %r" % (what, got, want))

    pdus = encode(binary, r)
    if r["parts"] is not None:
        expect("number of PDUs", len(pdus), r["parts"])
    reference = None
    decoded = []
    for index, (hex_text, tpdu_length) in enumerate(pdus, start=1):
        where = "PDU %d" % index
        octets = bytes.fromhex(hex_text)
        expect(where + " TPDU length", tpdu_length, len(octets) - 1 - octets[0])
        d = gammu.DecodePDU(octets, SMSC=True)
        decoded.append(d)
        expect(where + " type", d["Type"], "Submit")
        expect(where + " number", d["Number"], r["to"])
        expect(where + " service centre", d["SMSC"]["Number"], r["smsc"])
        expect(where + " validity", d["SMSC"]["Validity"], "720M")
        expect(where + " class", d["Class"], 0 if r["flash"] else -1)
        expect(where + " coding", d["Coding"],
               "Unicode_No_Compression" if r["unicode"] else "Default_No_Compression")
        udh = d["UDH"]
        if len(pdus) == 1:
            expect(where + " header", udh["Type"], "NoUDH")
            continue
        expect(where + " header", udh["Type"], "ConcatenatedMessages16bit")
        expect(where + " part number", udh["PartNumber"], index)
        expect(where + " total parts", udh["AllParts"], len(pdus))
        if reference is None:
            reference = udh["ID16bit"]
        expect(where + " reference", udh["ID16bit"], reference)
        if r["reference"] is not None:
            expect(where + " reference", udh["ID16bit"], r["reference"])
        if not gammu_text(d["Text"]):
            problems.append(where + " carries no text")

    linked = gammu.LinkSMS([[d] for d in decoded])
    expect("linked messages", len(linked), 1)
    if len(linked) == 1:
        message = gammu.DecodeSMS(linked[0])
        if message is None:
            text = "".join(gammu_text(d["Text"]) for d in decoded)
        else:
            text = "".join(entry["Buffer"] or "" for entry in message["Entries"])
        want = r["expect"] if r["expect"] is not None else r["text"]
        got = gammu_text(text)
        if got != want:
            problems.append("text differs: got %r, want %r" % (got, want))
    return problems


# Invocations the command must refuse with exit status 2, a message and no PDU.
USAGE_ERRORS = [
    ("missing --to", ["--text", "hi"]),
    ("missing --text", ["--to", "+12345"]),
    ("letters in --to", ["--to", "12a45", "--text", "hi"]),
    ("line break in --to", ["--to", "12345\r\nAT+CMGD=1,4", "--text", "hi"]),
    ("empty --to", ["--to", "", "--text", "hi"]),
    ("bare plus", ["--to", "+", "--text", "hi"]),
    ("21 digits", ["--to", "1" * 21, "--text", "hi"]),
    ("quote in --smsc", ["--to", "12345", "--smsc", "1\"2", "--text", "hi"]),
    ("unknown option", ["--to", "12345", "--text", "hi", "--bogus"]),
    ("stray argument", ["--to", "12345", "--text", "hi", "extra"]),
]


def check_usage_errors(binary):
    failed = 0
    for name, args in USAGE_ERRORS:
        done = subprocess.run([binary, "encode-pdu"] + args, capture_output=True, text=True)
        if done.returncode != 2 or done.stdout or "encode-pdu" not in done.stderr:
            failed += 1
            print("FAIL usage: %s (exit %d, stdout %r, stderr %r)"
                  % (name, done.returncode, done.stdout, done.stderr))
        else:
            print("ok   usage: %s" % name)
    return failed


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = sys.argv[1]
    failed = check_usage_errors(binary)
    for r in ROWS:
        try:
            problems = check_row(binary, r)
        except Exception as error:  # a PDU gammu cannot decode is a failure of this row
            problems = ["%s: %s" % (type(error).__name__, error)]
        if problems:
            failed += 1
            print("FAIL %s" % r["name"])
            for p in problems:
                print("     " + p)
        else:
            print("ok   %s" % r["name"])
    print("%d failure(s) in %d messages and %d usage checks"
          % (failed, len(ROWS), len(USAGE_ERRORS)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
