#!/usr/bin/python3
"""Import at scale against the tools a user would try, in one run.

usage: compare_import.py BUILD_DIR [ROWS]   (BUILD_DIR from a Release build with
-DBULKSMS_BUILD_BENCH=ON; ROWS defaults to 1,000,000).

The xlsx file is also read by openpyxl's read-only mode and by R's readxl (C++,
Debian r-cran-readxl; every cell as text), each in a process of its own so that
its peak memory is its own."""
import os
import resource
import subprocess
import sys
import tempfile
import time
import zipfile

import openpyxl

build = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
bench = os.path.join(build, "bin", "bench_import")
bulksms = os.path.join(build, "bin", "bulksms")
work = os.environ.get("BENCH_WORK") or tempfile.mkdtemp(prefix="import-bench-")  # BENCH_WORK reuses inputs
os.makedirs(work, exist_ok=True)


def timed(cmd, **kw):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)
    return time.perf_counter() - t


def child_run(cmd):
    """Wall time and peak resident MB of one child process."""
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - t
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{cmd[0]} failed")
    return elapsed, usage.ru_maxrss / 1024.0


def ours(mode, path):
    out = subprocess.run([bench, mode, path], check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])


text = os.path.join(work, f"numbers_{rows}.txt")
with open(text, "w") if not os.path.exists(text) else open(os.devnull, "w") as f:
    for i in range(rows):
        f.write(f"91{9000000000 + (i * 7919) % rows:010d}\r\n")
sort_s = timed(["sort", "-u", "-o", os.devnull, text], env={"LC_ALL": "C"})
t, rss, n = ours("text", text)
print(f"text import {rows} numbers: {t:.2f} s (peak {rss:.0f} MB, {n} rows); LC_ALL=C sort -u: {sort_s:.2f} s; "
      f"ratio {t / sort_s:.2f}")
lt, lrss, _ = ours("list", text)

xlsx = os.path.join(work, f"two_columns_{rows}.xlsx")
if not os.path.exists(xlsx):
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Contacts")
    for i in range(rows):
        ws.append([919000000000 + i, f"Hello {i}"])
    wb.save(xlsx)
opx_s, opx_rss = child_run([sys.executable, "-c",
                            "import openpyxl, sys\n"
                            "for _ in openpyxl.load_workbook(sys.argv[1], read_only=True)['Contacts']"
                            ".iter_rows(values_only=True): pass", xlsx])
rxl_s, rxl_rss = child_run(["Rscript", "-e",
                            "suppressMessages(library(readxl)); "
                            "d <- read_excel(commandArgs(TRUE)[1], sheet = 'Contacts', col_types = 'text'); "
                            "stopifnot(nrow(d) > 0)", xlsx])
t, rss, n = ours("xlsx", xlsx)
print(f"xlsx import {rows} rows x 2 columns: {t:.2f} s (peak {rss:.0f} MB, {n} rows); list alone peak {lrss:.0f} MB, "
      f"so {rss - lrss:.0f} MB above the list")
print(f"  openpyxl read-only iteration: {opx_s:.2f} s (peak {opx_rss:.0f} MB); {opx_s / t:.1f}x faster")
print(f"  readxl read_excel(col_types = 'text'): {rxl_s:.2f} s (peak {rxl_rss:.0f} MB); {rxl_s / t:.1f}x faster, "
      f"{rss / rxl_rss:.2f} of its peak")
t, rss, _ = ours("captions", xlsx)
print(f"captions of that sheet: {t:.3f} s")


def hostile(name, parts):
    path = os.path.join(work, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for part, body in parts:
            z.writestr(part, body)
    cap = lambda: resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    t = time.perf_counter()
    p = subprocess.run([bulksms, "read-sheet", path], capture_output=True, preexec_fn=cap)
    print(f"hostile {name}: exit {p.returncode} in {time.perf_counter() - t:.2f} s")


wbxml = ('<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
         '<sheets><sheet name="S" r:id="rId1"/></sheets></workbook>')
hostile("bomb.xlsx", [("xl/workbook.xml", wbxml),
                      ("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + " " * (1 << 30) + "</sheetData></worksheet>")])
hostile("laughs.xlsx", [("xl/workbook.xml", '<!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;">'
                         ']><workbook><sheets><sheet name="&b;"/></sheets></workbook>')])
hostile("dimension.xlsx", [("xl/workbook.xml", wbxml),
                           ("xl/worksheets/sheet1.xml", '<worksheet><dimension ref="A1:XFD1048576"/><sheetData>'
                            '<row r="1048576"><c r="XFD1048576"><v>1</v></c></row></sheetData></worksheet>')])
