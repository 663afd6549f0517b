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

here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3  # the system Python, which has python3-xlib

if [ -z "${QUADRIX_E2E_DISPLAY:-}" ]; then
    if [ $# -lt 1 ] || [ ! -x "$1" ]; then
        echo "usage: bad_input_e2e.sh DEMO_BINARY [OUT_DIR]" >&2
        exit 2
    fi
    for tool in xvfb-run xdotool import timeout "$py"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (make deps)"; exit 1; }
    done
    "$py" -c "import Xlib, sqlite3" 2>/dev/null || { echo "FAIL: python3-xlib or Python's sqlite3 is missing (make deps)"; exit 1; }
    # No window manager: the window keeps its stored size and each box takes the focus itself.
    QUADRIX_E2E_DISPLAY=1 exec timeout -k 5 150 \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

demo=$1
out=${2:-$(mktemp -d)}
mkdir -p "$out"
rm -f "$out"/*.png "$out"/demo.log "$out"/bad.sqlite "$out"/engine.ini
demo_pid=

fail() {
    {
        echo "FAIL: $*"
        echo "  screenshots, bad.sqlite and demo.log are in $out"
        [ -s "$out/demo.log" ] && sed 's/^/  demo: /' "$out/demo.log"
    } >&2
    exit 1
}

# The demo runs in a session of its own, so this ends it and anything it started.
cleanup() {
    [ -n "$demo_pid" ] && kill -9 -- "-$demo_pid" 2>/dev/null
}
trap cleanup EXIT

demo_alive() {
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended early (see its output below)"
}

# windows TITLE: the visible windows with exactly that title, one a line.
windows() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null
}

# find_window TITLE SECONDS: the visible window with exactly that title.
find_window() {
    local deadline=$((SECONDS + $2)) id
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$demo_pid" 2>/dev/null || return 1
        id=$(windows "$1" | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# wait_gone TITLE ID SECONDS: until that window is no longer shown.
wait_gone() {
    local deadline=$((SECONDS + $3))
    while [ $SECONDS -lt $deadline ]; do
        demo_alive
        windows "$1" | grep -qx "$2" || return 0
        sleep 0.2
    done
    return 1
}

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

# press ID KEY: focus a window and press a key in it.
press() {
    xdotool windowfocus "$1" 2>/dev/null
    xdotool key --clearmodifiers "$2" || fail "xdotool could not press $2"
}

# click ID X Y: a left click at a point relative to the window.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1 || fail "xdotool could not click at $2,$3"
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
# first ".", every character after the first in lower case.
name=$(basename "$demo")
name=${name%%.*}
first=${name:0:1}
rest=${name:1}
title="${first^^}${rest,,}"
lots="'lots' is not a valid integer value."

QUADRIX_ENGINE_CONFIG="$out/engine.ini" QT_QPA_PLATFORM=xcb setsid -w "$demo" >"$out/demo.log" 2>&1 &
demo_pid=$!

main=$(find_window "TQuadrix Demo" 20) || { demo_alive; fail "no window \"TQuadrix Demo\" appeared"; }
eval "$(xdotool getwindowgeometry --shell "$main")"
echo "main window $main: ${WIDTH}x${HEIGHT} at $X,$Y"
[ "$WIDTH" -ge 300 ] && [ "$HEIGHT" -ge 300 ] || fail "the main window is only ${WIDTH}x${HEIGHT}"

# "open" is Button1 at 16,8, 75x25.
click "$main" 53 20
dialog=$(find_window "Information" 10) || { demo_alive; fail "\"open\" brought no \"Information\" dialog"; }
press "$dialog" Return
wait_gone "Information" "$dialog" 10 || fail "Enter did not close the \"Information\" dialog"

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

# "Close" is Button2 at 96,8, 75x25; it is reachable, so no box is holding the window.
click "$main" 133 20
deadline=$((SECONDS + 15))
while :; do
    demo_alive
    import -window root "PNG24:$out/after-close.png" 2>"$out/import.log" || fail "import could not take a screenshot"
    verdict=$("$py" "$here/check_screen.py" "$out/after-close.png" "$X" "$Y" "$WIDTH" "$HEIGHT" closed) && break
    [ $SECONDS -ge $deadline ] && { echo "$verdict"; fail "after-close.png does not show the closed grid"; }
    sleep 0.5
done
echo "after-close: the grid looks closed"
echo "$verdict"
[ -z "$(windows "$title")" ] || fail "an error box is showing after \"Close\""

"$py" "$here/close_window.py" "$main" || fail "could not ask the window to close"
deadline=$((SECONDS + 15))
while kill -0 "$demo_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
kill -0 "$demo_pid" 2>/dev/null && fail "the demo is still running 15 s after its window was asked to close"
wait "$demo_pid"
status=$?
demo_pid=
[ "$status" -eq 0 ] || fail "the demo ended with exit code $status"
echo "the demo closed with exit code 0"
echo "PASS"
