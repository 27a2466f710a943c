#!/usr/bin/python3
"""Same content saved by openpyxl and by LibreOffice (xlsx and xls) must import with
the same numbers and messages through `bulksms`; the reader's cells must match what
openpyxl and xlrd read from the same files; hostile packages must fail cleanly under
a 2 GB address-space limit."""
import datetime
import decimal
import json
import os
import resource
import shutil
import struct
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


def run(*args, limit=False, env=None):
    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    p = subprocess.run([BULKSMS, *args], capture_output=True, text=True, timeout=120,
                       preexec_fn=cap if limit and CAN_CAP else None,
                       env=None if env is None else {**os.environ, **env})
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
            ours = ours + [""] * (len(expect) - len(ours))  # a row is printed up to its last cell
            check(ours[:len(expect)] == expect, f"read-sheet {f}: {ours} vs {expect}")
    code, out, _ = run("read-sheet", lo_xls)
    header = json.loads(out.splitlines()[0])
    check(header["method"] == "ODBC" and header["captions"] == ROWS[0], f"xls header {header}")
    sheet = xlrd.open_workbook(lo_xls).sheet_by_name("Contacts")
    for i, ours in enumerate(json.loads(line) for line in out.splitlines()[1:]):
        theirs = sheet.row_values(i + 1)
        expect = [str(int(v)) if isinstance(v, float) and v.is_integer() else str(v) for v in theirs]
        ours = ours + [""] * (len(expect) - len(ours))
        check(ours == expect, f"read-sheet xls row {i}: {ours} vs {expect}")

    formatted_numbers(work)
    rich_text(work)
    damaged_and_renamed(work, lo_xlsx, lo_xls)
    gsf_log_lines(work, lo_xls)
    hostile(work)
    if failures:
        print(len(failures), "failures")
        return 1
    print("all spreadsheet checks passed")
    return 0


# The cells of a sheet as `read-sheet` prints them: the header line, then one list a row.
def read_sheet(path, sheet=1, env=None):
    code, out, err = run("read-sheet", path, "--sheet", str(sheet), env=env)
    lines = out.splitlines()
    header = json.loads(lines[0]) if code == 0 and lines else {}
    return code, header, [json.loads(line) for line in lines[1:]], err


def serial_text(when):
    """A date, time or elapsed value as the format-14 text."""
    if isinstance(when, datetime.timedelta):
        when = datetime.datetime(1899, 12, 30) + when
    elif isinstance(when, datetime.time):
        when = datetime.datetime.combine(datetime.date(1899, 12, 30), when)
    elif type(when) is datetime.date:
        when = datetime.datetime.combine(when, datetime.time())
    when = (when + datetime.timedelta(microseconds=500000)).replace(microsecond=0)  # nearest second
    return when.strftime("%Y-%m-%d %H:%M:%S")


def xlsx_text(v):
    """What openpyxl reads, as the package reader writes it: General text for every
    number format, the date text for date and time formats."""
    if v is None:
        return ""
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return serial_text(v)
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int) or (isinstance(v, float) and v.is_integer()):
        return str(int(v))
    if isinstance(v, float):
        return "%f" % v
    return str(v)


def xls_text(book, cell):
    """What xlrd reads, as the BIFF8 reader writes it: all digits of an integral
    number, else the shortest exact text without an exponent."""
    if cell.ctype == xlrd.XL_CELL_EMPTY:
        return ""
    if cell.ctype == xlrd.XL_CELL_DATE:
        # The day count from 1899-12-30 (1904-01-01), below day 61 too, where
        # Excel's display (and xlrd) shift by the 1900 leap-day bug.
        base = datetime.datetime(1904, 1, 1) if book.datemode else datetime.datetime(1899, 12, 30)
        return serial_text(base + datetime.timedelta(days=cell.value))
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        v = cell.value
        return str(int(v)) if v.is_integer() else format(decimal.Decimal(repr(v)), "f")
    return str(cell.value)


FORMATTED = [
    # caption, number format, values of sheet rows 2, 3, 4 and 6 (row 5 is missing)
    ("Phone", "0", [919876543210, 9876543211, 447700900123, 12345]),
    ("Thousands", "#,##0", [9876543210, 1234567, 12, 0]),
    ("Price", '"$"#,##0.00_);[Red]\\("$"#,##0.00\\)', [12.5, 1234.75, 0.5, 7]),
    ("Joined", "dd/mm/yyyy hh:mm", [datetime.datetime(2023, 3, 15, 12, 0), datetime.datetime(1999, 12, 31, 23, 59),
                                    datetime.datetime(2024, 2, 29, 6, 30), datetime.datetime(2000, 1, 1)]),
    ("Hours", "[h]:mm", [1.5, 0.25, 2.75, 0.5]),
    ("Fraction", "0.00", [12.5, 0.0004, 3.25, 100.125]),
    ("Tiny", "General", [0.0004, 0.000125, 1.5, 2]),
]


def formatted_numbers(work):
    """A phone column formatted "0" and "#,##0", currency, a custom date, an elapsed
    time and fractions, saved by openpyxl and then by LibreOffice as .xlsx and .xls,
    with a chart on the sheet and one on an otherwise blank sheet."""
    from openpyxl.chart import BarChart, Reference
    src = os.path.join(work, "formatted.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Contacts"
    for col, (caption, fmt, values) in enumerate(FORMATTED, start=1):
        ws.cell(row=1, column=col, value=caption)
        for row, value in zip([2, 3, 4, 6], values):
            cell = ws.cell(row=row, column=col, value=value)
            cell.number_format = fmt
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=6), titles_from_data=True)
    ws.add_chart(chart, "J2")
    blank = wb.create_sheet("Blank")
    other = BarChart()
    other.add_data(Reference(ws, min_col=1, min_row=2, max_row=6))
    blank.add_chart(other, "B2")
    wb.save(src)
    lo_xlsx = convert(src, "xlsx:Calc MS Excel 2007 XML", os.path.join(work, "fmt-xlsx"))
    lo_xls = convert(src, "xls", os.path.join(work, "fmt-xls"))

    for path in [src, lo_xlsx]:
        code, header, rows, err = read_sheet(path)
        ws = openpyxl.load_workbook(path)["Contacts"]
        expect = [[xlsx_text(c.value) for c in r] for r in ws.iter_rows(min_row=1, max_row=ws.max_row)]
        check(code == 0 and header["rows"] == len(rows) == 6, f"formatted {path}: {header} {len(rows)} rows {err}")
        for i, (ours, theirs) in enumerate(zip(rows, expect)):
            ours = ours + [""] * (len(theirs) - len(ours))
            check(ours[:len(theirs)] == theirs, f"formatted {path} row {i + 1}: {ours} vs {theirs}")
        check(len(rows) > 4 and rows[1][:2] == ["919876543210", "9876543210"]
              and rows[4] == [],
              f"formatted {path}: phone row {rows[1:2]}, missing row {rows[4:5]}")
        code, lines = imported(path, "--columns", "1,2", "--message", "M")
        check(lines[:2] == ["919876543210\tM", "9876543210\tM"], f"formatted import of {path}: {lines}")

    code, header, rows, err = read_sheet(lo_xls)
    book = xlrd.open_workbook(lo_xls)
    sheet = book.sheet_by_name("Contacts")
    check(code == 0 and header["rows"] == len(rows) == sheet.nrows - 1, f"formatted xls: {header} {len(rows)} rows")
    for i, ours in enumerate(rows):
        theirs = [xls_text(book, sheet.cell(i + 1, c)) for c in range(sheet.ncols)]
        ours = ours + [""] * (len(theirs) - len(ours))
        check(ours == theirs, f"formatted xls row {i + 1}: {ours} vs {theirs}")
    check(rows and rows[0][:2] == ["919876543210", "9876543210"], f"formatted xls phones: {rows[:1]}")
    # The chart on the blank sheet keeps its own cached values out of the cells.
    # (The package's blank sheet has the dimension "A1": one row without columns.)
    for path in [lo_xls, lo_xlsx]:
        code, header, rows, err = read_sheet(path, sheet=2)
        check(code == 0 and not any(any(r) for r in rows) and not any(header["captions"]),
              f"blank sheet with a chart in {path}: {header} {rows}")
    check(book.sheet_by_name("Blank").nrows == 0, "xlrd reads the chart sheet blank")

    # Cell texts never depend on the locale: a German one writes "12,5" with printf.
    locales = tempfile.mkdtemp(prefix="locales-")
    if subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                      capture_output=True).returncode == 0:
        german = {"LOCPATH": locales, "LC_ALL": "de_DE.UTF-8"}
        for path in [lo_xlsx, lo_xls]:
            plain = read_sheet(path)
            check(read_sheet(path, env=german)[:3] == plain[:3], f"{path} under de_DE")
        check("12.500000" in json.dumps(read_sheet(lo_xlsx, env=german)[2]), "12.5 under de_DE")
    else:
        print("SKIP: localedef cannot build de_DE")

    # .xlsm, .xltx and .xltm are the same package.
    for ext in ["xlsm", "xltx", "xltm"]:
        same = os.path.join(work, "formatted." + ext)
        shutil.copy(lo_xlsx, same)
        check(run("sheets", same)[1].splitlines() == ["Contacts", "Blank"], f"sheets of .{ext}")
        code, lines = imported(same, "--columns", "1", "--message", "M")
        check(code == 0 and lines[:1] == ["919876543210\tM"], f"import of .{ext}: {lines}")


RICH_FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles><style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic"/></style:style></office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="Messages">
<table:table-row><table:table-cell office:value-type="string"><text:p>Mobile</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Message</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="919876543210"><text:p>919876543210</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Hello <text:span text:style-name="T1">dear</text:span> friend</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="9876543211"><text:p>9876543211</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p><text:span text:style-name="T2">Your</text:span> code is <text:span text:style-name="T1">4711</text:span></text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
"""


def rich_text(work):
    """Message cells with a bold or italic word, saved by LibreOffice from a flat ODF
    sheet (rich text cannot be written by this openpyxl)."""
    fods = os.path.join(work, "rich.fods")
    with open(fods, "w", encoding="utf-8") as f:
        f.write(RICH_FODS)
    want = ["Hello dear friend", "Your code is 4711"]
    for fmt, sub in [("xlsx:Calc MS Excel 2007 XML", "rich-xlsx"), ("xls", "rich-xls")]:
        path = convert(fods, fmt, os.path.join(work, sub))
        code, header, rows, err = read_sheet(path)
        if path.endswith(".xls"):
            sheet = xlrd.open_workbook(path).sheet_by_index(0)
            theirs = [sheet.cell_value(r, 1) for r in range(1, sheet.nrows)]
            mine = [r[1] for r in rows]
        else:
            ws = openpyxl.load_workbook(path).worksheets[0]
            theirs = [str(r[1]) for r in ws.iter_rows(min_row=2, values_only=True)]
            mine = [r[1] for r in rows[1:]]
        check(code == 0 and mine == theirs == want, f"rich text in {path}: {mine} vs {theirs}")
        code, out, err = run("import-dynamic", path, "--sheet", "1", "--number-column", "1", "--message-column", "2")
        got = [json.loads(line)["message"] for line in out.splitlines() if line.startswith("{")]
        check(got == want, f"import-dynamic of rich text in {path}: {got} {err}")
    # The shared strings LibreOffice wrote hold the message in runs.
    with zipfile.ZipFile(os.path.join(work, "rich-xlsx", "rich.xlsx")) as z:
        check(b"<r>" in z.read("xl/sharedStrings.xml"), "LibreOffice wrote rich-text runs")


def zip_entries(data):
    """(offset of the central header, offset of the local header, name) per member."""
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        n = struct.unpack_from("<H", data, at + 28)[0]
        yield at, struct.unpack_from("<I", data, at + 42)[0], data[at + 46:at + 46 + n].decode()
        at = data.find(b"PK\x01\x02", at + 46 + n)


def damaged_and_renamed(work, lo_xlsx, lo_xls):
    # A worksheet whose CRC does not match, in both headers so that the entry opens:
    # the read fails and nothing is imported.
    data = bytearray(open(lo_xlsx, "rb").read())
    for central, local, name in list(zip_entries(bytes(data))):
        if name == "xl/worksheets/sheet1.xml":
            for at in (central + 16, local + 14):
                data[at] ^= 0x5A
    bad = os.path.join(work, "bad-crc.xlsx")
    open(bad, "wb").write(data)
    code, out, err = run("import", bad, "--columns", "1")
    check(code == 1 and "\t" not in out and "Mode : X - Failed to load excel sheet." in err,
          f"bad CRC imports nothing: {out!r} {err!r}")

    # Two members of one name (in another letter case): refused.
    dup = os.path.join(work, "duplicate.xlsx")
    with zipfile.ZipFile(lo_xlsx) as z, zipfile.ZipFile(dup, "w", zipfile.ZIP_DEFLATED) as out:
        for item in z.infolist():
            out.writestr(item.filename, z.read(item.filename))
        out.writestr("XL/worksheets/SHEET1.xml", z.read("xl/worksheets/sheet1.xml"))
    code, out, err = run("import", dup)
    check(code == 1 and "Mode : X - Error in loading excel file using xml option." in err
          and "two members" in err, f"duplicate members: {code} {err!r}")

    # The BIFF8 stream under the names "Book" and "BOOK" reads as "Workbook" does.
    original = read_sheet(lo_xls)
    blob = open(lo_xls, "rb").read()
    at = blob.find("Workbook".encode("utf-16-le"))
    for name in ["Book", "BOOK"]:
        renamed = bytearray(blob)
        renamed[at:at + 64] = (name.encode("utf-16-le") + b"\0" * 64)[:64]
        struct.pack_into("<H", renamed, at + 64, 2 * len(name) + 2)
        path = os.path.join(work, f"{name}.xls")
        open(path, "wb").write(renamed)
        got = read_sheet(path)
        check(original[0] == 0 and got[:3] == original[:3], f"{name} stream: {got[3]!r}")


def gsf_log_lines(work, lo_xls):
    """libgsf's complaints about a damaged directory reach the trace, not the terminal."""
    blob = bytearray(open(lo_xls, "rb").read())
    at = blob.find("\x05SummaryInformation".encode("utf-16-le"))
    check(at >= 0, "LibreOffice wrote a summary stream")
    struct.pack_into("<I", blob, at + 0x78, 0x7FFFFFF0)  # a stream larger than the file
    path = os.path.join(work, "bad-directory.xls")
    open(path, "wb").write(blob)
    for trace in ["0", "1"]:
        code, out, err = run("read-sheet", path, env={"BULKSMS_TRACE": trace})
        check(("libgsf" in err) == (trace == "1") and "CRITICAL" not in err,
              f"libgsf lines with BULKSMS_TRACE={trace}: {code} {err!r}")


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
    # Every sheet row of the dimension is a row, each printed up to its last cell.
    code, header, rows, err = read_sheet(wide)
    check(code == 0 and header["rows"] == len(rows) == 1048576 and rows[0] == ["5"] and rows[-1] == [],
          f"huge dimension read-sheet: {code} {header.get('rows')} {len(rows)} {err!r}")


if __name__ == "__main__":
    sys.exit(main())
