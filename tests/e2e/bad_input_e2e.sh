#!/bin/bash
# bad_input_e2e.sh DEMO_BINARY [OUT_DIR]
# Runs the real demo in a virtual X display over a database whose current cell
# holds the Qty text "lots", which the demo's drawing handler cannot convert:
# every repaint of that cell raises. A person clicks "open", presses Enter in
# the information dialog, gets one error box, presses Enter, clicks into the
# grid (its focus repaints the cell), and must not get another box; then
# "Close" empties the grid and the window closes with exit code 0.
# Screenshots, the database and the demo's output stay in OUT_DIR (a
# temporary folder if not given). Every wait is bounded; the whole run is
# bounded again from outside.
set -u
usage="bad_input_e2e.sh DEMO_BINARY [OUT_DIR]"
. "$(dirname "$0")/lib.sh"
under_xvfb "$@"

demo=$1
out=${2:-$(mktemp -d)}
mkdir -p "$out"
rm -f "$out"/*.png "$out"/demo.log "$out"/bad.sqlite "$out"/engine.ini

# no_window TITLE SECONDS: fails as soon as a window with that title shows.
no_window() {
    local deadline=$((SECONDS + $2)) id
    while [ $SECONDS -lt $deadline ]; do
        demo_alive
        id=$(windows "$1" | head -n 1)
        if [ -n "$id" ]; then
            import -window root "PNG24:$out/unexpected-box.png" 2>/dev/null
            fail "another \"$1\" box (window $id) came; see unexpected-box.png"
        fi
        sleep 0.2
    done
}

# The database: five parts, five orders of five customers, a few quantities,
# and "lots" where the grid's current cell starts: the first part of the
# order of the first company in company order (Anchor & Co).
"$py" - "$out/bad.sqlite" <<'EOF' || fail "could not write the database"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript('''
CREATE TABLE "parts.db" (PartNo INTEGER, VendorNo INTEGER, Description TEXT, OnHand INTEGER,
    OnOrder INTEGER, Cost REAL, ListPrice REAL);
CREATE TABLE "customer.db" (CustNo INTEGER, Company TEXT);
CREATE TABLE "orders.db" (OrderNo INTEGER, CustNo INTEGER, SaleDate DATETIME, ShipDate DATETIME,
    EmpNo INTEGER, ShipToContact TEXT, ShipToAddr1 TEXT, ShipToAddr2 TEXT, ShipToCity TEXT,
    ShipToState TEXT, ShipToZip TEXT, ShipToCountry TEXT, ShipToPhone TEXT, ShipVIA TEXT, PO TEXT,
    Terms TEXT, PaymentMethod TEXT, ItemsTotal REAL, TaxRate REAL, Freight REAL, AmountPaid REAL);
CREATE TABLE "items.db" (OrderNo INTEGER, ItemNo INTEGER, PartNo INTEGER, Qty INTEGER, Discount REAL);
''')
db.executemany('INSERT INTO "parts.db" VALUES (?, 1, ?, 0, 0, 1.5, 2.5)',
               [(p, "Part %d" % p) for p in range(1, 6)])
db.executemany('INSERT INTO "customer.db" VALUES (?, ?)',
               [(1, "Zephyr Rigging"), (2, "Anchor & Co"), (3, "Mariner Supply"),
                (4, "Tidewater Chandlers"), (5, "Breakwater Marine")])
db.executemany('INSERT INTO "orders.db" (OrderNo, CustNo, ShipDate) VALUES (?, ?, ?)',
               [(100 + o, o, "2026-05-0%d" % o) for o in range(1, 6)])
db.executemany('INSERT INTO "items.db" VALUES (?, ?, ?, ?, 0)',
               [(102, 1, 1, "lots"), (102, 2, 2, 40), (103, 3, 3, 12), (101, 4, 4, 3)])
db.commit()
EOF
printf '[Aliases]\nDBDEMOS=%s\n' "$out/bad.sqlite" >"$out/engine.ini"

# The error boxes carry the application's title: the file name up to its
# first ".", every character after the first in lower case (the first as it is).
name=$(basename "$demo")
name=${name%%.*}
first=${name:0:1}
rest=${name:1}
title="${first}${rest,,}"
lots="'lots' is not a valid integer value."

start_demo QUADRIX_ENGINE_CONFIG="$out/engine.ini"
click_open_and_confirm

# The first paint of the data raises: one box.
box=$(find_window "$title" 10) || { demo_alive; fail "no error box \"$title\" for $lots"; }
sleep 1
import -window root "PNG24:$out/error-box.png" 2>/dev/null
count=$(windows "$title" | wc -l)
[ "$count" -eq 1 ] || fail "$count error boxes at once, want one"
echo "one error box ($box), as expected for: $lots"
press "$box" Return
wait_gone "$title" "$box" 10 || fail "Enter did not close the error box"
no_window "$title" 3

# A click on a fixed cell (column 0, row 1) gives the grid the focus, which
# repaints the current cell: the same error again, not shown again.
click "$main" 30 85
no_window "$title" 4
echo "no further error box after the grid took the focus"

# "Close" is reachable, so no box is holding the window.
click_close
look after-close closed 15
[ -z "$(windows "$title")" ] || fail "an error box is showing after \"Close\""

close_window_and_expect_success
echo "PASS"
