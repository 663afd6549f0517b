#!/usr/bin/env python3
"""quadrix-export end to end: the demo's matrix, computed here straight from
the sample database with Python's own sqlite3 and csv modules, equals the
file the tool writes; bad aliases, bad targets, a full disk and bad arguments
fail with their exit codes and leave no file behind; FIFOs and character
devices are written through as streams, never replaced.

usage: export_tool_test.py QUADRIX_EXPORT DBDEMOS_SQLITE WORK_DIR
"""
import csv
import io
import os
import resource
import shutil
import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import threading

tool, database, work = sys.argv[1:4]
tool = os.path.abspath(tool)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(*args, env=None, cwd=None, preexec_fn=None, stdout=subprocess.PIPE):
    return subprocess.run([tool, *args], stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=120,
                          env=env, cwd=cwd, preexec_fn=preexec_fn)


def read_bytes(path):
    """The file's bytes, or None when there is none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def file_limit(size):
    """A child whose files may grow to size bytes, as `(trap '' XFSZ; ulimit -f ...)` makes it:
    a write past the limit fails with EFBIG instead of killing the process."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def shown(value):
    """A value as the grid shows it: whole numbers plain, midnight as a date."""
    if value is None:
        return ""
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    text = str(value)
    if len(text) == 19 and text[10] == " " and text.endswith("00:00:00"):
        return text[:10]
    return text


def expected_matrix():
    db = sqlite3.connect(database)
    parts = db.execute('SELECT PartNo, Description FROM "parts.db" Parts').fetchall()
    orders = db.execute(
        'SELECT Orders.OrderNo, Customer.CustNo, Customer.Company, Orders.ShipDate FROM "orders.db" Orders '
        'INNER JOIN "customer.db" Customer ON (Orders.CustNo = Customer.CustNo) order by Customer.Company').fetchall()
    qty = {}
    for order_no, part_no, q in db.execute('SELECT OrderNo, PartNo, Qty FROM "items.db" Items'):
        qty.setdefault((part_no, order_no), q)  # the first item of a part and order shows
    rows = [["CustNo", "Customer", "ShipDate"] + [shown(d) for _, d in parts]]
    for order_no, cust_no, company, ship in orders:
        rows.append([shown(cust_no), shown(company), shown(ship)] +
                    [shown(qty.get((p, order_no))) for p, _ in parts])
    return rows


# The matrix, cell for cell; no progress bar when standard error is no terminal.
out = os.path.join(work, "matrix.csv")
r = run(out)
check(r.returncode == 0, f"export exits 0 (got {r.returncode}: {r.stderr.strip()})")
check("cells" not in r.stderr, f"no progress bar without a terminal (got {r.stderr!r})")
umask = os.umask(0)
os.umask(umask)
check(stat.S_IMODE(os.stat(out).st_mode) == 0o666 & ~umask,
      f"a new file gets the usual permissions (got {oct(os.stat(out).st_mode)})")
with open(out, newline="", encoding="utf-8") as f:
    got = list(csv.reader(f, strict=True))
want = expected_matrix()
check(len(got) == len(want) and len(want) > 100, f"{len(want)} rows (got {len(got)})")
for i, (g, w) in enumerate(zip(got, want)):
    if g != w:
        check(False, f"row {i}: {g[:6]}... != {w[:6]}...")
        break
check(sum(1 for row in got[1:] for cell in row[3:] if cell) > 100, "the cells hold quantities")
with open(out, "rb") as f:
    whole = f.read()  # the file every later export must equal
check(whole.split(b"\n")[0].endswith(b"\r"), "lines end in CR LF")

# On a terminal the bar runs up to every cell.
import pty
master, slave = pty.openpty()
p = subprocess.Popen([tool, os.path.join(work, "again.csv")], stdout=subprocess.DEVNULL, stderr=slave)
os.close(slave)
shown_on_terminal = b""
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    shown_on_terminal += chunk
p.wait(timeout=120)
os.close(master)
cells = (len(want[0])) * len(want)
check(p.returncode == 0 and f"100% {cells} of {cells} cells".encode() in shown_on_terminal,
      f"a progress bar on a terminal (got {shown_on_terminal[-120:]!r})")
os.remove(os.path.join(work, "again.csv"))

# A bad alias: exit 2, the engine's words, the old file untouched, no new one.
with open(out, "w") as f:
    f.write("old\n")
r = run("--alias", "NOSUCH", out)
check(r.returncode == 2, f"bad alias exits 2 (got {r.returncode})")
check("Unknown database alias 'NOSUCH'" in r.stderr, f"bad alias says so (got {r.stderr.strip()!r})")
with open(out) as f:
    check(f.read() == "old\n", "a failed export leaves the existing file as it was")
env = dict(os.environ, QUADRIX_ENGINE_CONFIG=os.path.join(work, "missing.ini"))
r = run(os.path.join(work, "other.csv"), env=env)
check(r.returncode == 2 and "missing.ini" in r.stderr, f"missing configuration exits 2 naming it (got {r.returncode}: {r.stderr.strip()!r})")

# A target that cannot be written: exit 3, nothing left in the folder.
r = run(os.path.join(work, "no", "such", "dir", "m.csv"))
check(r.returncode == 3 and "cannot write" in r.stderr, f"unwritable path exits 3 (got {r.returncode}: {r.stderr.strip()!r})")
os.makedirs(os.path.join(work, "adir"))
r = run(os.path.join(work, "adir"))
check(r.returncode == 3, f"a folder as target exits 3 (got {r.returncode})")
check(sorted(os.listdir(work)) == ["adir", "matrix.csv"], f"no stray files (found {sorted(os.listdir(work))})")
check(os.listdir(os.path.join(work, "adir")) == [], "nothing written into the folder")

# A disk that fills up: every limit below the file's size fails with exit 3
# and the system's reason, and leaves the old file and no temporary one; the
# exact size is enough. The limits are those of `ulimit -f 16`, 24, 28 and
# one byte short, which fails on the very last write.
limited = os.path.join(work, "limited")
os.makedirs(limited)
target = os.path.join(limited, "m.csv")
for size in [16 * 1024, 24 * 1024, 28 * 1024, len(whole) - 1]:
    with open(target, "w") as f:
        f.write("old\n")
    r = run(target, preexec_fn=file_limit(size))
    check(r.returncode == 3 and "File too large" in r.stderr,
          f"a limit of {size} bytes exits 3 saying why (got {r.returncode}: {r.stderr.strip()!r})")
    with open(target) as f:
        check(f.read() == "old\n", f"a limit of {size} bytes leaves the old file")
    check(os.listdir(limited) == ["m.csv"], f"a limit of {size} bytes leaves no stray file ({os.listdir(limited)})")
r = run(target, preexec_fn=file_limit(len(whole)))
check(r.returncode == 0 and read_bytes(target) == whole, f"a limit of exactly the size writes it all (got {r.returncode})")

# A device that is always full (/dev/full's own node, made here when we may,
# so a fault cannot replace the system's): a stream, so the failure shows.
full = "/dev/full"
if os.geteuid() == 0:
    full = os.path.join(work, "full")
    os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
r = run(full)
check(r.returncode == 3 and "No space left on device" in r.stderr,
      f"a full device exits 3 saying why (got {r.returncode}: {r.stderr.strip()!r})")
check(stat.S_ISCHR(os.stat(full).st_mode), "the device stays a device")
if full != "/dev/full":
    os.remove(full)

# Streams: a FIFO's reader gets the whole file, and the FIFO stays; so does
# standard output; a reader that has gone gives exit 3, "Broken pipe".
fifo = os.path.join(work, "pipe.csv")
os.mkfifo(fifo)
received = {}
def read_fifo():
    with open(fifo, "rb") as f:
        received["bytes"] = f.read()
reader = threading.Thread(target=read_fifo, daemon=True)
reader.start()
r = run(fifo)
reader.join(timeout=120)
check(r.returncode == 0 and received.get("bytes") == whole,
      f"a FIFO's reader gets the file (got {r.returncode}, {len(received.get('bytes', b''))} bytes)")
check(stat.S_ISFIFO(os.stat(fifo).st_mode), "the FIFO stays a FIFO")
os.remove(fifo)
p = subprocess.run([tool, "/dev/stdout"], capture_output=True, timeout=120)
check(p.returncode == 0 and p.stdout == whole, f"/dev/stdout gets the file (got {p.returncode}, {len(p.stdout)} bytes)")
read_end, write_end = os.pipe()
os.close(read_end)
p = subprocess.run([tool, "/dev/stdout"], stdout=write_end, stderr=subprocess.PIPE, text=True, timeout=120)
os.close(write_end)
check(p.returncode == 3 and "Broken pipe" in p.stderr, f"a reader gone exits 3 (got {p.returncode}: {p.stderr.strip()!r})")

# A symbolic link to a file: the file it names gets the export, the link stays.
real = os.path.join(limited, "real.csv")
link = os.path.join(limited, "link.csv")
with open(real, "w") as f:
    f.write("old\n")
os.symlink("real.csv", link)
r = run(link)
check(r.returncode == 0 and os.path.islink(link) and read_bytes(real) == whole,
      f"a link's file gets the export, the link stays (got {r.returncode})")

# Neither a file nor a stream: refused, left as it was.
sock_path = os.path.join(work, "sock")
sock = socket.socket(socket.AF_UNIX)
sock.bind(sock_path)
r = run(sock_path)
check(r.returncode == 3 and stat.S_ISSOCK(os.stat(sock_path).st_mode),
      f"a socket is refused and stays (got {r.returncode}: {r.stderr.strip()!r})")
sock.close()
os.remove(sock_path)

# A name that begins with a dash, after "--".
r = run("--", "-dash.csv", cwd=limited)
check(r.returncode == 0 and read_bytes(os.path.join(limited, "-dash.csv")) == whole,
      f"'--' then -dash.csv writes it (got {r.returncode})")
r = run("--guard-formulas", "--", "-guarded.csv", cwd=limited)
# The demo's texts hold nothing a spreadsheet would evaluate.
check(r.returncode == 0 and read_bytes(os.path.join(limited, "-guarded.csv")) == whole,
      f"--guard-formulas changes none of the demo's texts (got {r.returncode})")
shutil.rmtree(limited)

# XLSX, read back by openpyxl (Debian's python3 has it; this one may not):
# cell for cell the same matrix, numbers as numbers, dates as dates, the
# header row and fixed columns frozen.
READ_XLSX = """
import datetime, json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def cell(c):
    v = c.value
    if isinstance(v, datetime.datetime):
        v = v.isoformat(sep=" ")
    return [c.data_type, v]
print(json.dumps({"freeze": ws.freeze_panes, "rows": [[cell(c) for c in row] for row in ws.iter_rows()]}))
"""
reader = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
xlsx = os.path.join(work, "matrix.xlsx")
r = run(xlsx)
check(r.returncode == 0, f"XLSX export exits 0 (got {r.returncode}: {r.stderr.strip()})")
read = subprocess.run([reader, "-c", READ_XLSX, xlsx], capture_output=True, text=True, timeout=120)
check(read.returncode == 0, f"openpyxl reads the workbook ({read.stderr.strip()[-200:]})")
if read.returncode == 0:
    import json
    book = json.loads(read.stdout)
    check(book["freeze"] == "D2", f"header row and three fixed columns frozen (got {book['freeze']})")
    rows = book["rows"]
    as_shown = [[shown(v) for _, v in row] for row in rows]
    check(as_shown == want, "the workbook holds the matrix cell for cell")
    kinds = {(t, type(v).__name__) for row in rows[1:] for t, v in row if v is not None}
    check(kinds == {("n", "int"), ("s", "str"), ("d", "str")}, f"numbers, texts and dates (got {sorted(kinds)})")
    check(all(t == "n" and isinstance(v, int) for t, v in (row[0] for row in rows[1:])), "CustNo is a number")

# The format by option, whatever the name; PDF pages with their numbers.
r = run("--format", "xlsx", os.path.join(work, "matrix.out"))
check(r.returncode == 0 and read_bytes(os.path.join(work, "matrix.out"))[:4] == b"PK\x03\x04",
      f"--format xlsx writes a workbook under any name (got {r.returncode})")
pdf = os.path.join(work, "matrix.PDF")
r = run(pdf)
check(r.returncode == 0 and read_bytes(pdf)[:5] == b"%PDF-", f"PDF export exits 0 (got {r.returncode}: {r.stderr.strip()})")
if shutil.which("pdftotext"):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    pages = int(next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:")))
    first = subprocess.run(["pdftotext", "-f", "1", "-l", "1", pdf, "-"], capture_output=True, text=True).stdout
    last = subprocess.run(["pdftotext", "-f", str(pages), "-l", str(pages), pdf, "-"], capture_output=True, text=True).stdout
    check(pages > 1 and f"Page 1 of {pages}" in first and f"Page {pages} of {pages}" in last,
          f"the pages are numbered ({pages} pages)")
    check(all(t in first for t in ["CustNo", "Customer", "ShipDate", want[0][3], want[1][1]]),
          "the first page shows the fixed captions, the first part and the first customer")
    check(all(t in last for t in ["CustNo", "Customer", "ShipDate", want[-1][1]]),
          "the last page repeats the fixed captions and shows the last customer")
os.remove(pdf)
os.remove(os.path.join(work, "matrix.out"))

# A full disk: no half-written workbook or PDF either.
limited = os.path.join(work, "limited")
os.makedirs(limited)
for name, size in [("m.xlsx", 16 * 1024), ("m.xlsx", os.path.getsize(xlsx) - 1), ("m.pdf", 64 * 1024)]:
    target = os.path.join(limited, name)
    with open(target, "w") as f:
        f.write("old\n")
    r = run(target, preexec_fn=file_limit(size))
    check(r.returncode == 3 and "File too large" in r.stderr,
          f"{name} under a limit of {size} bytes exits 3 saying why (got {r.returncode}: {r.stderr.strip()[-120:]!r})")
    check(read_bytes(target) == b"old\n" and os.listdir(limited) == [name], f"{name} under a limit leaves the old file alone")
    os.remove(target)
shutil.rmtree(limited)
os.remove(xlsx)

# Wrong arguments.
for args in [(), ("a.csv", "b.csv"), ("--alias",), ("--help",), ("-dash.csv",), ("--", "a.csv", "b.csv"), ("--",),
             ("--format", "doc", "a.csv"), ("--format",), ("--fills", "a.csv"), ("--guard-formulas", "a.xlsx"),
             ("--format", "pdf", "--fills", "a.xlsx")]:
    r = run(*args)
    check(r.returncode == 1 and "usage:" in r.stderr, f"arguments {args} exit 1 with the usage")

print(f"export tool: {checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
