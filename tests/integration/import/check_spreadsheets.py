#!/usr/bin/python3
"""Same content saved by openpyxl and by LibreOffice (xlsx and xls) must import with
the same numbers and messages through `bulksms`; the reader's cells must match what
openpyxl and xlrd read from the same files; hostile packages must fail cleanly under
a 2 GB address-space limit."""
import json
import os
import resource
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
import xlrd

BULKSMS = sys.argv[1]
ROWS = [
    ["Mobile", "Name", "Message"],
    [919876543210, "Asha", "Hello, world"],
    ["9876543211", "Ravi", "Two\nlines"],
    [12345, "Nil", "Unicode \u263a"],
    [None, "Gap", "no number"],
    [447700900123, "Tom", "Bye"],
]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def sanitized(path):
    # AddressSanitizer reserves terabytes of shadow memory at start, so an
    # address-space cap only proves itself on a build without it.
    with open(path, "rb") as f:
        return b"__asan_init" in f.read()


CAN_CAP = not sanitized(BULKSMS)


def run(*args, limit=False):
    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    p = subprocess.run([BULKSMS, *args], capture_output=True, text=True, timeout=120,
                       preexec_fn=cap if limit and CAN_CAP else None)
    return p.returncode, p.stdout, p.stderr


def save_openpyxl(path, write_only):
    wb = openpyxl.Workbook(write_only=write_only)
    ws = wb.create_sheet("Contacts") if write_only else wb.active
    if not write_only:
        ws.title = "Contacts"
    for row in ROWS:
        ws.append(row)
    (wb.create_sheet("Second")).append(["x"])
    wb.save(path)


def convert(src, fmt, outdir):
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                    "--convert-to", fmt, "--outdir", outdir, src],
                   check=True, capture_output=True, timeout=180)
    return os.path.join(outdir, os.path.splitext(os.path.basename(src))[0] + "." + fmt.split(":")[0])


def imported(path, *extra):
    code, out, err = run("import", path, *extra)
    lines = out.split("\n\n\nHere is the summary")[0].splitlines()
    return code, lines


def main():
    work = tempfile.mkdtemp(prefix="import-check-")
    opx = os.path.join(work, "openpyxl.xlsx")
    opx_wo = os.path.join(work, "openpyxl_write_only.xlsx")
    save_openpyxl(opx, False)
    save_openpyxl(opx_wo, True)
    lo_dir = os.path.join(work, "lo")
    os.makedirs(lo_dir)
    lo_xls = convert(opx, "xls", lo_dir)
    lo_xlsx = convert(opx, "xlsx:Calc MS Excel 2007 XML", os.path.join(work, "lo2"))
    files = [opx, opx_wo, lo_xlsx, lo_xls]

    for f in files:
        code, out, _ = run("sheets", f)
        check(code == 0 and out.splitlines() == ["Contacts", "Second"], f"sheets of {f}: {out!r}")

    want_numbers = ["919876543210", "9876543211", "12345", "447700900123"]
    for f in files:
        code, lines = imported(f, "--columns", "1", "--message", "M")
        check(code == 0 and lines == [n + "\tM" for n in want_numbers], f"import of {f}: {lines}")
        code, out, err = run("import-dynamic", f, "--sheet", "1", "--number-column", "1", "--message-column", "3")
        got = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
        want = [{"number": n, "message": m} for n, m in
                zip(want_numbers, ["Hello, world", "Two\nlines", "Unicode \u263a", "Bye"])]
        check(code == 0 and got == want, f"import-dynamic of {f}: {got}")

    # The reader's cells against independent readers of the same files.
    for f in [opx, lo_xlsx]:
        code, out, _ = run("read-sheet", f)
        rows = [json.loads(line) for line in out.splitlines()[1:]]
        ws = openpyxl.load_workbook(f, read_only=True)["Contacts"]
        for ours, theirs in zip(rows, ws.iter_rows(values_only=True)):
            expect = ["" if v is None else str(v) for v in theirs]
            check(ours[:len(expect)] == expect, f"read-sheet {f}: {ours} vs {expect}")
    code, out, _ = run("read-sheet", lo_xls)
    header = json.loads(out.splitlines()[0])
    check(header["method"] == "ODBC" and header["captions"] == ROWS[0], f"xls header {header}")
    sheet = xlrd.open_workbook(lo_xls).sheet_by_name("Contacts")
    for i, ours in enumerate(json.loads(line) for line in out.splitlines()[1:]):
        theirs = sheet.row_values(i + 1)
        expect = [str(int(v)) if isinstance(v, float) and v.is_integer() else str(v) for v in theirs]
        check(ours == expect, f"read-sheet xls row {i}: {ours} vs {expect}")

    hostile(work)
    if failures:
        print(len(failures), "failures")
        return 1
    print("all spreadsheet checks passed")
    return 0


def hostile(work):
    bomb = os.path.join(work, "bomb.xlsx")
    with zipfile.ZipFile(bomb, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<workbook><sheets><sheet name="S" r:id="rId1" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></sheets></workbook>')
        z.writestr("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + " " * (200 << 20) + "</sheetData></worksheet>")
    doctype = os.path.join(work, "doctype.xlsx")
    with zipfile.ZipFile(doctype, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<!DOCTYPE w [<!ENTITY a "aaaa">]><workbook><sheets><sheet name="&a;"/></sheets></workbook>')
    wide = os.path.join(work, "wide.xlsx")
    with zipfile.ZipFile(wide, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", '<workbook><sheets><sheet name="S"/></sheets></workbook>')
        z.writestr("xl/worksheets/sheet1.xml", '<worksheet><dimension ref="A1:XFD1048576"/><sheetData>'
                   + '<row r="1"><c r="A1"><v>5</v></c></row>' * 20000 + '</sheetData></worksheet>')
    code, out, err = run("read-sheet", bomb, limit=True)
    check(code == 1 and "Mode : X - Failed to load excel sheet." in err and "zip bomb" in err,
          f"zip bomb: {code} {err!r}")
    code, out, err = run("read-sheet", doctype, limit=True)
    check(code == 1 and "Mode : X - Error in loading excel file using xml option." in err,
          f"doctype: {code} {err!r}")
    code, out, err = run("import", wide, limit=True)
    check(code == 0, f"huge dimension: {code} {err!r}")


if __name__ == "__main__":
    sys.exit(main())
