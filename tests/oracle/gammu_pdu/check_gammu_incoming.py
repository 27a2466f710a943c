#!/usr/bin/python3
"""Decodes incoming PDUs (SMS-STATUS-REPORT and SMS-DELIVER) with our decoders
(decode_incoming_pdu) and with python-gammu, an SMS implementation written
independently of ours, and compares what both read: type, recipient / originator,
service centre, message reference, status and its class, text, time stamps (local time
of the sender) and the concatenation header.

The PDUs are built here from the layout of TS 23.040 (fixed rows as modems pass them on,
then random ones from a fixed seed), not taken from either decoder.

Usage: check_gammu_incoming.py PATH_TO_decode_incoming_pdu
Exit 0 when all agree, 1 on a mismatch, 77 (skipped) without python3-gammu.
"""

import json
import random
import subprocess
import sys

try:
    import gammu
except ImportError:
    print("python3-gammu is not installed; skipping")
    sys.exit(77)

GSM = ("@\u00a3$\u00a5\u00e8\u00e9\u00f9\u00ec\u00f2\u00c7\n\u00d8\u00f8\r\u00c5\u00e5\u0394_\u03a6\u0393\u039b"
       "\u03a9\u03a0\u03a8\u03a3\u0398\u039e\x1b\u00c6\u00e6\u00df\u00c9 !\"#\u00a4%&'()*+,-./0123456789:;<=>?"
       "\u00a1ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00c4\u00d6\u00d1\u00dc\u00a7\u00bfabcdefghijklmnopqrstuvwxyz"
       "\u00e4\u00f6\u00f1\u00fc\u00e0")
EXT = {"\f": 0x0A, "^": 0x14, "{": 0x28, "}": 0x29, "\\": 0x2F, "[": 0x3C, "~": 0x3D, "]": 0x3E,
       "|": 0x40, "\u20ac": 0x65}


def septets(text):
    out = []
    for ch in text:
        if ch in EXT:
            out += [0x1B, EXT[ch]]
        else:
            out.append(GSM.index(ch))
    return out


def pack(values, fill=0):
    acc = 0
    for i, v in enumerate(values):
        acc |= v << (fill + 7 * i)
    count = (fill + 7 * len(values) + 7) // 8
    return bytes((acc >> (8 * i)) & 0xFF for i in range(count))


def semi_octets(digits):
    if len(digits) % 2:
        digits += "F"
    return bytes(int(digits[i + 1], 16) << 4 | int(digits[i], 16) for i in range(0, len(digits), 2))


def address(number, service_centre=False):
    digits = number.lstrip("+")
    value = semi_octets(digits)
    kind = 0x91 if number.startswith("+") else 0x81
    if service_centre:
        return bytes([len(value) + 1, kind]) + value
    return bytes([len(digits), kind]) + value


def alphanumeric(text):
    s = septets(text)
    return bytes([(len(s) * 7 + 3) // 4, 0xD0]) + pack(s)


def stamp(y, mo, d, h, mi, s, quarters):
    def swapped(n):
        return ((n % 10) << 4) | (n // 10)
    zone = swapped(abs(quarters)) | (0x08 if quarters < 0 else 0)
    return bytes([swapped(y), swapped(mo), swapped(d), swapped(h), swapped(mi), swapped(s), zone])


def user_data_7bit(text, header=b""):
    s = septets(text)
    if not header:
        return bytes([len(s)]) + pack(s)
    udh = bytes([len(header)]) + header
    header_septets = (len(udh) * 8 + 6) // 7
    return bytes([header_septets + len(s)]) + udh + pack(s, header_septets * 7 - len(udh) * 8)


def user_data_ucs2(text, header=b""):
    body = text.encode("utf-16-be")
    udh = bytes([len(header)]) + header if header else b""
    return bytes([len(udh) + len(body)]) + udh + body


SC = "+447785016005"


def report(mr, recipient, scts, dt, status, smsc=SC, first=0x06, tail=b""):
    sc = address(smsc, True) if smsc else b"\x00"
    return (sc + bytes([first, mr]) + address(recipient) + scts + dt + bytes([status]) + tail).hex().upper()


def deliver(originator, scts, dcs, user_data, first=0x04, smsc=SC, pid=0):
    sc = address(smsc, True) if smsc else b"\x00"
    oa = alphanumeric(originator) if not originator.lstrip("+").isdigit() else address(originator)
    return (sc + bytes([first]) + oa + bytes([pid, dcs]) + scts + user_data).hex().upper()


T1 = stamp(25, 12, 14, 10, 30, 0, 4)
T2 = stamp(25, 12, 14, 10, 30, 5, 4)
TN = stamp(25, 3, 1, 23, 59, 59, -20)


def fixed_rows():
    rows = [
        report(0x42, "+447700900123", T1, T2, 0x00),
        report(0x07, "+447700900123", TN, stamp(25, 3, 2, 0, 0, 7, -20), 0x20),
        report(0xFF, "0123456789", T1, T2, 0x41, smsc=""),
        report(0x10, "+447700900123", T1, T2, 0x62, tail=bytes([0x07, 0x00, 0x00]) + user_data_7bit("Report")),
        report(0x01, "+447700900123", T1, T2, 0x02, first=0x22),
        deliver("ZenQ Info", TN, 0x00, user_data_7bit("Your code is 1234")),
        deliver("07700900123", T1, 0x08, user_data_ucs2("Hi \U0001F600 \u00e9t\u00e9")),
        deliver("+447700900123", T1, 0x00, user_data_7bit("Price 5\u20ac [x]", bytes([8, 4, 0x12, 0x34, 2, 1])),
                first=0x44),
        deliver("+447700900123", T1, 0x08, user_data_ucs2("\u041f\u0440\u0438", bytes([0, 3, 0xA7, 2, 1])),
                first=0x44),
        deliver("+447700900123", T1, 0xF5, bytes([5, 0, 1, 0x7F, 0x80, 0xFF])),
        deliver("+447700900123", T1, 0x00, user_data_7bit("ping"), first=0xA0),
        "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07",
    ]
    # Every defined status and a value from each reserved / service-centre-specific part.
    for status in list(range(0x00, 0x03)) + list(range(0x20, 0x26)) + [0x2A, 0x35] \
            + list(range(0x40, 0x4A)) + [0x4C, 0x55] + list(range(0x60, 0x66)) + [0x6B, 0x7E]:
        rows.append(report(status, "+447700900123", T1, T2, status))
    return rows


def random_rows(count):
    # Years stay below 90: python-gammu turns 90-99 into 2080-2089. UCS-2 texts leave out
    # "~", which python-gammu sometimes doubles.
    rng = random.Random(2312)
    plain = [c for c in GSM if c != "\x1b"]
    rows = []
    for _ in range(count):
        number = rng.choice(["+", ""]) + "".join(rng.choice("0123456789") for _ in range(rng.randint(3, 15)))
        when = stamp(rng.randint(0, 89), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                     rng.randint(0, 59), rng.randint(0, 59), rng.randint(-48, 56))
        smsc = rng.choice([SC, "", "+3361001234"])
        if rng.random() < 0.4:
            later = stamp(rng.randint(0, 89), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                          rng.randint(0, 59), rng.randint(0, 59), rng.randint(-48, 56))
            rows.append(report(rng.randint(0, 255), number, when, later, rng.randint(0, 0x7F), smsc=smsc))
        elif rng.random() < 0.5:
            text = "".join(rng.choice(plain) for _ in range(rng.randint(1, 160)))
            rows.append(deliver(number, when, 0x00, user_data_7bit(text), smsc=smsc))
        else:
            text = "".join(chr(rng.choice([rng.randint(0x20, 0x7D), rng.randint(0x400, 0x4FF),
                                           rng.randint(0x4E00, 0x9FFF)])) for _ in range(rng.randint(1, 70)))
            rows.append(deliver(number, when, 0x08, user_data_ucs2(text), smsc=smsc))
    return rows


def gammu_text(text):
    # python-gammu sizes a decoded 7-bit text by its septet count: a text with escapes comes
    # back followed by a NUL and whatever the buffer held.
    return text.split("\x00", 1)[0]


def compare(ours, pdu):
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append("%s: ours %r, gammu %r" % (what, got, want))

    g = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
    expect("type", ours["type"], g["Type"])
    if ours["type"] not in ("Status_Report", "Deliver"):
        return problems
    expect("number", ours["number"], g["Number"])
    expect("service centre", ours["smsc"], g["SMSC"]["Number"])
    expect("time stamp", ours["scts"], g["DateTime"].strftime("%Y-%m-%dT%H:%M:%S"))
    if ours["type"] == "Status_Report":
        expect("reference", ours["reference"], g["MessageReference"])
        expect("status", ours["status"], g["DeliveryStatus"])
        expect("discharge time", ours["dt"], g["SMSCDateTime"].strftime("%Y-%m-%dT%H:%M:%S"))
        if ours["text"]:
            expect("text", ours["text"], g["Text"])
        elif g["Text"] in ("Delivered", "Pending", "Failed"):
            # gammu names only the three classes (and "Unknown" for the reserved completed values).
            expect("class of status 0x%02X" % ours["status"], ours["state"], g["Text"])
        return problems
    if isinstance(g["Text"], bytes):
        expect("8-bit data", ours["payload"], g["Text"].hex())
    else:
        expect("text", ours["text"], gammu_text(g["Text"]))
    expect("class", ours["class"], g["Class"])
    udh = g["UDH"]
    if "part" in ours:
        expect("part", ours["part"], udh["PartNumber"])
        expect("total", ours["total"], udh["AllParts"])
        expect("reference", ours["reference"], udh["ID16bit"] if ours["reference16"] else udh["ID8bit"])
    else:
        expect("no concatenation", udh["Type"], "NoUDH")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    pdus = fixed_rows() + random_rows(300)
    done = subprocess.run([sys.argv[1]] + pdus, capture_output=True, text=True, encoding="utf-8")
    if done.returncode != 0:
        print("decode_incoming_pdu exited %d: %s" % (done.returncode, done.stderr.strip()))
        return 1
    decoded = [json.loads(line) for line in done.stdout.splitlines() if line]
    if len(decoded) != len(pdus):
        print("decoded %d of %d PDUs" % (len(decoded), len(pdus)))
        return 1
    failures = 0
    for pdu, ours in zip(pdus, decoded):
        problems = compare(ours, pdu)
        if problems:
            failures += 1
            print("MISMATCH %s" % pdu)
            for p in problems:
                print("    " + p)
    print("%d PDUs, %d mismatches" % (len(pdus), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
