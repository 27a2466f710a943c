#!/usr/bin/python3
"""Runs bench_export beside the tools a user would otherwise reach for, on the same
rows: openpyxl's write-only mode (.xlsx) and xlwt (.xls, 65,535 data rows a sheet).

    compare_export.py PATH_TO_BENCH_EXPORT [ROWS]

Prints each tool's wall and CPU time and peak memory, and our speed-up.
"""

import os
import resource
import subprocess
import sys
import tempfile
import time


def message(k):
    text = f"Campaign {k}: Dear customer, your offer code is {1000 + k * 37}. "
    length = 30 + (k * 53) % 131
    while len(text) < length:
        text += "More text. "
    return text[:length]


def rows(count):
    messages = [message(k) for k in range(50)]
    for i in range(count):
        date = f"{i % 28 + 1:02d}/{i // 28 % 12 + 1:02d}/2024"
        yield (f"+4477{i:08d}", messages[i % 50], date,
               "Error : +CMS ERROR: 500" if i % 10 == 9 else "Message sent successfully.")


def openpyxl_write(path, count):
    import openpyxl
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Sheet1")
    sheet.append(["Number", "Message", "Date", "Status"])
    for r in rows(count):
        sheet.append(list(r))
    book.save(path)


def xlwt_write(path, count):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet, on_sheet, sheets = None, 65535, 0
    for r in rows(count):
        if on_sheet == 65535:
            sheets += 1
            sheet = book.add_sheet(f"Sheet{sheets}")
            for c, h in enumerate(("Number", "Message", "Date", "Status")):
                sheet.write(0, c, h)
            on_sheet = 0
        on_sheet += 1
        for c, v in enumerate(r):
            sheet.write(on_sheet, c, v)
    book.save(path)


def measure(label, fn, path, count):
    """Runs fn in a child process so each tool's peak memory is its own; returns
    its (wall, cpu) seconds."""
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(reader)
        start, cpu = time.time(), time.process_time()
        fn(path, count)
        wall, cpu = time.time() - start, time.process_time() - cpu
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        print(f"{label:<13} rows {count}  wall {wall:7.2f} s  cpu {cpu:7.2f} s  peak {peak:7.1f} MB  "
              f"file {os.path.getsize(path) / 1e6:7.1f} MB", flush=True)
        os.write(writer, f"{wall} {cpu}".encode())
        os._exit(0)
    os.close(writer)
    figures = os.read(reader, 100).decode().split()
    os.close(reader)
    os.waitpid(pid, 0)
    return tuple(float(f) for f in figures)


def ours(output, fmt):
    """(wall, cpu) of our writer's line for one format."""
    for line in output.splitlines():
        words = line.split()
        if words[:2] == ["ours", fmt]:
            return float(words[words.index("wall") + 1]), float(words[words.index("cpu") + 1])
    return None


def speedup(label, mine, theirs):
    if mine and theirs:
        print(f"speed-up {label:<18} wall {theirs[0] / mine[0]:6.1f}x  cpu {theirs[1] / mine[1]:6.1f}x")


def main():
    bench = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    work = tempfile.mkdtemp(prefix="bench-export-")
    result = subprocess.run([bench, str(count), work], capture_output=True, text=True)
    print(result.stdout, end="")
    if result.returncode != 0:
        print(result.stderr)
        return 1
    openpyxl = measure("openpyxl w/o", openpyxl_write, os.path.join(work, "openpyxl.xlsx"), count)
    xlwt = measure("xlwt", xlwt_write, os.path.join(work, "xlwt.xls"), count)
    speedup("xlsx over openpyxl", ours(result.stdout, "xlsx"), openpyxl)
    speedup("xls over xlwt", ours(result.stdout, "xls"), xlwt)
    for f in os.listdir(work):
        os.remove(os.path.join(work, f))
    os.rmdir(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
