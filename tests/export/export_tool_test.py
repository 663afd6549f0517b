#!/usr/bin/env python3
"""quadrix-export end to end: the demo's matrix, computed here straight from
the sample database with Python's own sqlite3 and csv modules, equals the
file the tool writes; bad aliases, bad targets and bad arguments fail with
their exit codes and leave no file behind.

usage: export_tool_test.py QUADRIX_EXPORT DBDEMOS_SQLITE WORK_DIR
"""
import csv
import os
import shutil
import sqlite3
import subprocess
import sys

tool, database, work = sys.argv[1:4]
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


def run(*args, env=None):
    return subprocess.run([tool, *args], capture_output=True, text=True, timeout=120, env=env)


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
    check(f.readline().endswith(b"\r\n"), "lines end in CR LF")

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

# Wrong arguments.
for args in [(), ("a.csv", "b.csv"), ("--alias",), ("--help",)]:
    r = run(*args)
    check(r.returncode == 1 and "usage:" in r.stderr, f"arguments {args} exit 1 with the usage")

print(f"export tool: {checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
