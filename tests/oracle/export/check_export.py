#!/usr/bin/python3
"""Exports lists with `bulksms export` and reads every file back with independent
readers: openpyxl (.xlsx), xlrd (.xls), LibreOffice headless conversion to CSV (one
file per sheet) and Python's HTML parser; text reports are compared byte for byte.
Also: the .xls sheet split and its question, the .xlsx split at 1,048,575 data rows,
characters XML cannot carry, the date filter under two locales, and a failed write
(file-size limit standing in for a full disk) that keeps the old file.

Usage: check_export.py PATH_TO_BULKSMS
Exit 0 when all checks pass, 1 on a mismatch, 77 (skipped) without the readers.
"""

import csv
import glob
import html.parser
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

try:
    import openpyxl
    import xlrd
except ImportError:
    print("python3-openpyxl or python3-xlrd is missing; skipping")
    sys.exit(77)

BULKSMS = sys.argv[1]
FAILURES = []
EMOJI = "\U0001F600"
LONG = "x" * 32766 + EMOJI  # the pair would straddle the 32,767-unit limit


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what)


def run(args, env=None, preexec=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([BULKSMS, "export"] + args, capture_output=True, text=True, env=full_env,
                          preexec_fn=preexec)


# Numbers and messages that spreadsheet programs like to turn into something else.
ROWS = [
    ("0123456789", "=1+1"),
    ("919876543210", "1/2"),
    ("+441234567890123", "It's <b>& \"quoted\""),
    ("12345", "05/07/2024"),
    ("5551234", "Unicode \u041f\u0440\u0438\u0432\u0435\u0442 " + EMOJI),
    ("5551235", LONG),
    ("5551236", ""),
]


def xlsx_rows(path):
    book = openpyxl.load_workbook(path, read_only=True)
    out = {}
    for ws in book.worksheets:
        rows = []
        for row in ws.iter_rows():
            for c in row:
                check(c.value is None or c.data_type == "s", f"{path}: string cells only")
            rows.append(["" if c.value is None else c.value for c in row])
        out[ws.title] = rows
    return out


def xls_rows(path):
    book = xlrd.open_workbook(path)
    out = {}
    for s in book.sheets():
        rows = []
        for r in range(s.nrows):
            for c in range(s.ncols):
                check(s.cell_type(r, c) in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_EMPTY), f"{path}: text cells only")
            rows.append(s.row_values(r))
        out[s.name] = rows
    return out


def libreoffice_csv(paths, outdir):
    """One CSV per sheet of every workbook: name-SheetN.csv."""
    soffice = shutil.which("soffice")
    if soffice is None:
        print("soffice not found: LibreOffice checks skipped")
        return None
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    # UTF-8, comma, quote, detect nothing, all sheets (-1).
    flt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
    subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", flt,
                    "--outdir", outdir] + paths, capture_output=True, timeout=600)
    shutil.rmtree(profile, ignore_errors=True)
    result = {}
    for f in glob.glob(os.path.join(outdir, "*.csv")):
        with open(f, newline="", encoding="utf-8") as h:
            result[os.path.basename(f)] = list(csv.reader(h))
    return result


def trim(rows):
    """Rows as lists of texts without trailing empty cells."""
    out = []
    for r in rows:
        r = ["" if v is None else v for v in r]
        while r and r[-1] == "":
            r.pop()
        out.append(r)
    return out


def expected_list_rows():
    out = [["Number", "Message"]]
    for number, message in ROWS:
        text = "x" * 32766 if message == LONG else message
        out.append([number, text] if text else [number])
    return out


def check_list(work):
    numbers = os.path.join(work, "numbers.txt")
    with open(numbers, "w", encoding="utf-8", newline="") as f:
        for number, message in ROWS:
            f.write(number + "\t" + message + "\n")
    paths = []
    for fmt in ("xlsx", "xls"):
        r = run(["list", "--in", numbers, "--format", fmt, "--out", os.path.join(work, "list")])
        check(r.returncode == 0, f"list {fmt}: exit {r.returncode} {r.stderr}")
        check(r.stdout.splitlines() == [os.path.join(work, "list." + fmt),
                                        "Phone Number and Message List has been exported successfully."],
              f"list {fmt}: output {r.stdout!r}")
        paths.append(os.path.join(work, "list." + fmt))
    want = expected_list_rows()
    got = xlsx_rows(paths[0])
    check(list(got) == ["Sheet1"], "xlsx sheet names")
    check(trim(got["Sheet1"]) == trim(want), "xlsx cells read by openpyxl")
    got = xls_rows(paths[1])
    check(list(got) == ["Sheet1"], "xls sheet names")
    check(trim(got["Sheet1"]) == trim(want), "xls cells read by xlrd")
    return paths, trim(want)


def check_line_breaks(work):
    """A multi-line message: one line with a space in .xlsx, unchanged in .xls."""
    data = os.path.join(work, "data-breaks")
    os.makedirs(os.path.join(data, "BULK_SMS_DATA"))
    record = "\u0007555\u000bline one\r|AP*|DX/line two\u000705/07/2024\u000bMessage sent successfully.\r\n"
    with open(os.path.join(data, "BULK_SMS_DATA", "SentItem.zenq"), "wb") as f:
        f.write(b"\xff\xfe" + record.encode("utf-16-le"))
    env = {"BULKSMS_DATA_DIR": data}
    for fmt in ("xlsx", "xls"):
        r = run(["sent-items", "--format", fmt, "--out", os.path.join(work, "breaks"), "--from", "01/07/2024",
                 "--to", "31/07/2024"], env=env)
        check(r.returncode == 0, f"sent items {fmt}: {r.stderr}")
    check(xlsx_rows(os.path.join(work, "breaks.xlsx"))["Sheet1"][1][1] == "line one line two", "xlsx joins CR LF")
    check(xls_rows(os.path.join(work, "breaks.xls"))["Sheet1"][1][1] == "line one\r\nline two", "xls keeps CR LF")


class TextOf(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells = []

    def handle_data(self, data):
        self.cells.append(data)


def write_store(data, dates_and_statuses):
    os.makedirs(os.path.join(data, "BULK_SMS_DATA"), exist_ok=True)
    text = ""
    for number, message, date, status in dates_and_statuses:
        text += ("\u0007" + number + "\u000b" + message.replace("\n", "|AP*|DX/") + "\u0007" + date + "\u000b"
                 + status + "\r\n")
    with open(os.path.join(data, "BULK_SMS_DATA", "SentItem.zenq"), "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def check_sent_items(work):
    data = os.path.join(work, "data")
    write_store(data, [
        ("0123", "Hi <b>&\nsecond  line", "05/07/2024", "Message sent successfully."),
        ("0456", "thirteenth", "13/07/2024", "Error : +CMS ERROR: 500"),
        ("0789", "june", "30/06/2024", "Message sent successfully."),
    ])
    rng = ["--from", "01/07/2024", "--to", "31/07/2024"]
    # The date filter reads day/month/year whatever the locale says.
    for locale in ("en_US.UTF-8", "de_DE.UTF-8"):
        env = {"BULKSMS_DATA_DIR": data, "LC_ALL": locale, "LANG": locale}
        out = os.path.join(work, "sent-" + locale[:5])
        r = run(["sent-items", "--format", "xlsx", "--out", out] + rng, env=env)
        check(r.returncode == 0, f"sent items under {locale}: {r.stderr}")
        rows = xlsx_rows(out + ".xlsx")["Sheet1"]
        check([r[0] for r in rows] == ["Number", "0123", "0456"], f"date filter under {locale}: {rows}")
    env = {"BULKSMS_DATA_DIR": data}
    r = run(["sent-items", "--format", "html", "--out", os.path.join(work, "sent")] + rng, env=env)
    check(r.returncode == 0, f"sent items html: {r.stderr}")
    with open(os.path.join(work, "sent.html"), "rb") as f:
        page = f.read()
    check(page.startswith(b"\xff\xfe"), "html has its byte-order mark")
    parser = TextOf()
    parser.feed(page[2:].decode("utf-16-le"))
    texts = [t.replace("\xa0", " ") for t in parser.cells]
    check("Hi <b>&" in texts and "second  line" in texts, f"html message comes back as text: {texts}")
    r = run(["sent-items", "--format", "txt", "--out", os.path.join(work, "sent"), "--status", "FAL"] + rng, env=env)
    check(r.returncode == 0, f"sent items txt: {r.stderr}")
    with open(os.path.join(work, "sent.txt"), "rb") as f:
        text = f.read()[2:].decode("utf-16-le")
    rule = "=" * 132
    check(text == rule + "\r\n\r\n\t\t\t\t\t\t[ Doro RUV - Sent Items ]\r\n\r\n\t\t\t\t\t    [ Duration - 01/07/2024 to "
          "31/07/2024 ]\r\n\r\n" + rule + "\r\nS.No.\t: 1\r\nDate\t: 13/07/2024\r\nStatus\t: Error : +CMS ERROR: 500"
          "\r\nNumber\t: 0456\r\nMessage\t: thirteenth\r\n" + rule + "\r\n", "txt bytes")
    # The windows' checks come first.
    r = run(["sent-items", "--format", "txt", "--out", os.path.join(work, "x"), "--from", "01/01/2025", "--to",
             "31/01/2025"], env=env)
    check(r.returncode == 1 and r.stderr.strip() == "There is no record for selected duration.", "no record")
    r = run(["sent-items", "--format", "txt", "--out", os.path.join(work, "x"), "--from", "02/07/2024", "--to",
             "01/07/2024"], env=env)
    check(r.returncode == 1 and "End date should be greater" in r.stderr, "end before start")


def check_split(work):
    numbers = os.path.join(work, "many.txt")
    for count, question in ((65535, False), (65536, True)):
        with open(numbers, "w") as f:
            f.writelines(f"{1000000 + i}\n" for i in range(count))
        out = os.path.join(work, f"split{count}")
        r = run(["list", "--in", numbers, "--format", "xls", "--out", out])
        if question:
            check(r.returncode == 2 and "capacity of MS Excel worksheet" in r.stderr, "question without answer")
            r = run(["list", "--in", numbers, "--format", "xls", "--out", out, "--no"])
            check(r.returncode == 1 and not os.path.exists(out + ".xls"), "No writes nothing")
            r = run(["list", "--in", numbers, "--format", "xls", "--out", out, "--yes"])
        check(r.returncode == 0, f"split {count}: {r.stderr}")
        book = xlrd.open_workbook(out + ".xls")
        sizes = [(s.name, s.nrows) for s in book.sheets()]
        want = [("Sheet1", 65536)] + ([("Sheet2", 2)] if question else [])
        check(sizes == want, f"split {count}: {sizes}")
        if question:
            check(trim([book.sheet_by_index(1).row_values(1)]) == [[str(1000000 + 65535)]], "second sheet's row")
    return os.path.join(work, "split65536.xls")


def check_xlsx_split(work):
    """A list one row longer than an .xlsx sheet holds: the last number opens Sheet2,
    with no question asked."""
    numbers = os.path.join(work, "million.txt")
    count = 1048576
    with open(numbers, "w") as f:
        f.writelines(f"{10000000 + i}\n" for i in range(count))
    out = os.path.join(work, "million")
    r = run(["list", "--in", numbers, "--format", "xlsx", "--out", out])
    check(r.returncode == 0, f"xlsx split: {r.stderr}")
    os.remove(numbers)
    book = openpyxl.load_workbook(out + ".xlsx", read_only=True)
    check(book.sheetnames == ["Sheet1", "Sheet2"], f"xlsx split sheets: {book.sheetnames}")
    first, second = book["Sheet1"], book["Sheet2"]
    check((first.max_row, second.max_row) == (1048576, 2), f"xlsx split dimensions {first.max_row} {second.max_row}")
    rows = 0
    last = None
    for row in first.iter_rows(values_only=True):
        rows += 1
        last = row
    check(rows == 1048576 and last[0] == str(10000000 + count - 2), f"xlsx Sheet1: {rows} rows, last {last}")
    check([list(r) for r in second.iter_rows(values_only=True)] == [["Number", "Message"], [str(10000000 + count - 1), None]],
          "xlsx Sheet2 holds the header and the last number")
    book.close()
    os.remove(out + ".xlsx")


# Texts an XML writer must take care of: blanks at either end, markup, tab, line
# feed, and control characters, which only survive as "_xHHHH_" escapes (kept as
# such by openpyxl, which does not decode them in inline strings).
CHARACTER_ROWS = [
    ("1", "  both ends  ", "  both ends  "),
    ("2", "<b>&amp;</b> \"q\" 'a'", "<b>&amp;</b> \"q\" 'a'"),
    ("3", "tab\there", "tab\there"),
    ("4", "bell\u0001 esc\u001b", "bell_x0001_ esc_x001B_"),
    ("5", "\u00e9\u20ac\U0001F600", "\u00e9\u20ac\U0001F600"),
]


def check_xlsx_characters(work):
    data = os.path.join(work, "data-chars")
    write_store(data, [(n, m, "05/07/2024", "Message sent successfully.") for n, m, _ in CHARACTER_ROWS])
    out = os.path.join(work, "chars")
    r = run(["sent-items", "--format", "xlsx", "--out", out, "--from", "01/07/2024", "--to", "31/07/2024"],
            env={"BULKSMS_DATA_DIR": data})
    check(r.returncode == 0, f"xlsx characters: {r.stderr}")
    rows = xlsx_rows(out + ".xlsx")["Sheet1"]
    check([r[1] for r in rows[1:]] == [want for _, _, want in CHARACTER_ROWS], f"xlsx characters: {rows}")
    return out + ".xlsx"


def check_full_disk(work):
    out = os.path.join(work, "full.xlsx")
    with open(out, "wb") as f:
        f.write(b"old export")
    numbers = os.path.join(work, "full.txt")
    with open(numbers, "w") as f:
        f.writelines(f"{1000000 + i}\t{os.urandom(40).hex()}\n" for i in range(20000))

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100 * 1024, resource.RLIM_INFINITY))

    for fmt in ("xlsx", "xls"):
        target = os.path.join(work, "full." + fmt)
        if fmt == "xls":
            shutil.copy(out, target)
        r = run(["list", "--in", numbers, "--format", fmt, "--out", target], preexec=limit)
        check(r.returncode == 1 and "There is not enough space on the disk." in r.stderr, f"full disk {fmt}: {r}")
        with open(target, "rb") as f:
            check(f.read() == b"old export", f"full disk {fmt}: old file kept")
    leftovers = [f for f in os.listdir(work) if f.startswith(".full")]
    check(not leftovers, f"no temporary files left: {leftovers}")


def check_stores(work):
    data = os.path.join(work, "data-stores")
    os.makedirs(os.path.join(data, "BULK_SMS_DATA", "Exclusion"))
    with open(os.path.join(data, "BULK_SMS_DATA", "Templates.zenq"), "wb") as f:
        f.write(b"\xff\xfe" + "older\nnewer|AP*|DX/two lines\n".encode("utf-16-le"))
    with open(os.path.join(data, "BULK_SMS_DATA", "Exclusion", "Team.zenq"), "wb") as f:
        f.write(b"\xff\xfe" + "0123\n+4477\n".encode("utf-16-le"))
    env = {"BULKSMS_DATA_DIR": data}
    r = run(["templates", "--format", "xls", "--out", os.path.join(work, "tpl")], env=env)
    check(r.returncode == 0, f"templates xls: {r.stderr}")
    check(xls_rows(os.path.join(work, "tpl.xls"))["Sheet1"] == [["Template Message"], ["newer\ntwo lines"], ["older"]],
          "templates newest first")
    r = run(["exclusion", "Team", "--format", "txt", "--out", os.path.join(work, "team")], env=env)
    check(r.returncode == 0 and r.stdout.splitlines()[1] == "Exclusion Number List has been exported successfully.",
          f"exclusion txt: {r.stdout} {r.stderr}")
    with open(os.path.join(work, "team.txt"), "rb") as f:
        check(f.read() == b"=" * 132 + b"\r\n\t\t\t\t[ Doro RUV - Exclusion Number List ]\r\n\r\n" + b"=" * 132
              + b"\r\n\r\n0123\r\n+4477\r\n\r\n", "exclusion txt bytes")
    r = run(["exclusion", "../Templates", "--format", "txt", "--out", os.path.join(work, "bad")], env=env)
    check(r.returncode == 1, "a list name with a path is refused")


def main():
    work = tempfile.mkdtemp(prefix="export-oracle-")
    try:
        list_paths, want = check_list(work)
        check_line_breaks(work)
        check_sent_items(work)
        split = check_split(work)
        check_xlsx_split(work)
        chars = check_xlsx_characters(work)
        check_full_disk(work)
        check_stores(work)
        sheets = libreoffice_csv([split], os.path.join(work, "csv"))
        if sheets is not None:
            # Both list workbooks convert to "list-Sheet1.csv"; convert them apart.
            for path in list_paths:
                one = libreoffice_csv([path], os.path.join(work, "csv-" + os.path.basename(path)))
                check(list(one) == ["list-Sheet1.csv"], f"LibreOffice sheets of {path}: {list(one)}")
                check(trim(one.get("list-Sheet1.csv", [])) == want, f"LibreOffice reads {path} as written")
            one = libreoffice_csv([chars], os.path.join(work, "csv-chars"))
            got = [r[1] for r in one.get("chars-Sheet1.csv", [])[1:]]
            check(got[:3] + got[4:] == [m for _, m, _ in CHARACTER_ROWS[:3] + CHARACTER_ROWS[4:]],
                  f"LibreOffice reads the characters: {got}")
            split_sheets = sorted((k, len(v)) for k, v in sheets.items() if k.startswith("split"))
            check(split_sheets == [("split65536-Sheet1.csv", 65536), ("split65536-Sheet2.csv", 2)],
                  f"LibreOffice split sheets: {split_sheets}")
    finally:
        if not FAILURES:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("files kept in", work)
    print("all export checks passed" if not FAILURES else f"{len(FAILURES)} check(s) failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
