"""a11y_client.py DATABASE WINDOW_ID: uses the running demo as a screen reader does.

Through the accessibility tree (AT-SPI) only: press "open", answer the
information dialog with OK, find the table, read its header row and some of
its cells against the sample database, put the focus into the table and press
Right (the one step done with xdotool), and watch the focus event move to the
next cell. Prints what it reads; exits 1 with the reason on the first mismatch.
Runs with Debian's /usr/bin/python3, which has pyatspi.
"""
import sqlite3
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, find, seconds):
    """Polls find() until it gives something, pumping events meanwhile."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        pump(0.2)
    fail(what + " did not appear within %d s" % seconds)


def pump(seconds):
    """Lets queued accessibility events reach their listeners."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def descendants(acc, depth=6):
    """acc and what lies under it, breadth first; tables are not entered (cells are many)."""
    level = [acc]
    for _ in range(depth):
        following = []
        for a in level:
            yield a
            if a.getRole() == pyatspi.ROLE_TABLE:
                continue
            for i in range(a.childCount):
                child = a.getChildAtIndex(i)
                if child is not None:
                    following.append(child)
        level = following


def find(root, role, name=None):
    for a in descendants(root):
        try:
            if a.getRole() == role and (name is None or a.name == name):
                return a
        except Exception:  # an object that went away meanwhile
            continue
    return None


def the_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "quadrix-demo":
            return app
    return None


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("%r offers no Press action, only %s" % (button.name, names))
    action.doAction(names.index("Press"))


def expected_grid(database):
    """The demo's three queries, as the grid lays them out: headers, row texts and cells."""
    db = sqlite3.connect(database)
    parts = db.execute('SELECT PartNo, Description FROM "parts.db" Parts').fetchall()
    # The demo's own text, so that orders of one company come in the same order.
    orders = [(r[0], r[-1]) for r in db.execute(
        "SELECT Orders.OrderNo, Orders.CustNo, Orders.SaleDate, Orders.ShipDate, Orders.EmpNo, "
        "Orders.ShipToContact, Orders.ShipToAddr1, Orders.ShipToAddr2, Orders.ShipToCity, Orders.ShipToState, "
        "Orders.ShipToZip, Orders.ShipToCountry, Orders.ShipToPhone, Orders.ShipVIA, Orders.PO, Orders.Terms, "
        "Orders.PaymentMethod, Orders.ItemsTotal, Orders.TaxRate, Orders.Freight, Orders.AmountPaid, "
        "Customer.CustNo, Customer.Company\n"
        "FROM \"orders.db\" Orders\n"
        "   INNER JOIN \"customer.db\" Customer\n"
        "   ON  (Orders.CustNo = Customer.CustNo)  \n"
        "\n"
        "order by Customer.Company")]
    items = {}
    for order_no, part_no, qty in db.execute('SELECT OrderNo, PartNo, Qty FROM "items.db" Items'):
        items.setdefault((order_no, part_no), "" if qty is None else str(qty))  # the first one shows
    return parts, orders, items


def cell_text(items, orders, parts, row, col):
    return items.get((orders[row - 1][0], parts[col - 3][0]), "")


def describe(what, cells, row, col):
    cell = cells.getAccessibleAt(row, col)
    states = sorted(pyatspi.stateToString(s) for s in cell.getState().getStates())
    print("%s (%d, %d): name %r, role %r, description %r, column header %r, row header %r, states %s" %
          (what, row, col, cell.name, cell.getRoleName(), cell.description, cells.getColumnHeader(col).name,
           cells.getRowHeader(row).name, states))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    database, window = sys.argv[1], sys.argv[2]
    parts, orders, items = expected_grid(database)

    app = wait_for("the demo in the accessibility tree", the_app, 20)
    table = wait_for("the table", lambda: find(app, pyatspi.ROLE_TABLE, "Ordered quantities"), 10)
    print("found table %r" % table.name)

    press(wait_for('the "open" button', lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "open"), 10))
    dialog = wait_for('the "Information" dialog',
                      lambda: next((d for d in (find(app, r, "Information") for r in
                                                (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)) if d), None), 10)
    print("dialog %r (%s) appeared" % (dialog.name, dialog.getRoleName()))
    press(wait_for("its OK button", lambda: find(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK"), 5))

    cells = table.queryTable()
    want_rows, want_cols = len(orders) + 1, len(parts) + 3
    wait_for("the opened grid", lambda: True if cells.nRows == want_rows else None, 15)
    if cells.nColumns != want_cols:
        fail("the table has %d columns, the database %d parts (+3 fixed)" % (cells.nColumns, len(parts)))
    print("table: %d rows x %d columns, as the database says" % (cells.nRows, cells.nColumns))

    # The header row, through the table's column headers as a screen reader asks for them.
    headers = [cells.getColumnHeader(c).name for c in range(want_cols)]
    want = ["CustNo", "Customer", "ShipDate"] + [d for _, d in parts]
    if headers != want:
        fail("column headers %s, the database says %s" % (headers[:6], want[:6]))
    print("column headers: %s ... (%d, all as in the database)" % (headers[:5], len(headers)))

    # Some rows in full, and rows far out of view.
    checked = 0
    for row in [1, 2, 3, want_rows // 2, want_rows - 1]:
        company = cells.getAccessibleAt(row, 1).name
        if company != orders[row - 1][1]:
            fail("row %d shows customer %r, the database %r" % (row, company, orders[row - 1][1]))
        for col in range(3, want_cols):
            got = cells.getAccessibleAt(row, col).name
            if got != cell_text(items, orders, parts, row, col):
                fail("cell (%d, %d) is named %r, the database says %r" %
                     (row, col, got, cell_text(items, orders, parts, row, col)))
            checked += 1
    print("%d cells read, all as in the database" % checked)

    # The row header a screen reader speaks (Orca asks the table for it): the
    # whole row's fixed cells, customer number, company and date, not the first alone.
    for row in [0, 1, 2, want_rows // 2, want_rows - 1]:
        fixed = [cells.getAccessibleAt(row, c).name for c in range(3)]
        header = cells.getRowHeader(row)
        if header is None:
            fail("row %d has no row header" % row)
        want_header = " ".join(t for t in fixed if t)
        if header.name != want_header:
            fail("row %d's header is named %r, its fixed cells say %r" % (row, header.name, want_header))
        if row > 0 and orders[row - 1][1] not in header.name:
            fail("row %d's header %r does not name its customer %r" % (row, header.name, orders[row - 1][1]))
        if header.getRole() != pyatspi.ROLE_TABLE_ROW_HEADER:
            fail("row %d's header has the role %r" % (row, header.getRoleName()))
    print("row headers name the whole row, e.g. %r" % cells.getRowHeader(1).name)

    # The first data cell in view that has an item, as a screen reader reads it.
    with_item = [(r, c) for r in range(1, want_rows) for c in range(3, want_cols)
                 if cell_text(items, orders, parts, r, c)]
    row, col = next(((r, c) for r, c in with_item
                     if cells.getAccessibleAt(r, c).getState().contains(pyatspi.STATE_SHOWING)), with_item[0])
    describe("cell", cells, row, col)

    # Focus: the current cell takes it when the table does, and a key moves it.
    focused = []

    def on_focus(event):
        if event.detail1 == 1:
            focused.append(event.source)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    table.queryComponent().grabFocus()
    start = wait_for("a focused cell", lambda: focused[-1] if focused and
                     focused[-1].getRole() == pyatspi.ROLE_TABLE_CELL else None, 10)
    index = start.getIndexInParent()
    r0, c0 = index // want_cols, index % want_cols
    print("focus on cell (%d, %d) %r" % (r0, c0, start.name))
    if start.getState().contains(pyatspi.STATE_FOCUSED) is False:
        fail("the focused cell does not say it is focused")
    del focused[:]
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Right"], check=True)
    moved = wait_for("a focus event after Right", lambda: focused[-1] if focused else None, 10)
    index = moved.getIndexInParent()
    r1, c1 = index // want_cols, index % want_cols
    if (r1, c1) != (r0, c0 + 1):
        fail("after Right the focus is on (%d, %d), not on (%d, %d)" % (r1, c1, r0, c0 + 1))
    if moved.name != cell_text(items, orders, parts, r1, c1):
        fail("the newly focused cell is named %r, the database says %r" %
             (moved.name, cell_text(items, orders, parts, r1, c1)))
    if moved.getRole() != pyatspi.ROLE_TABLE_CELL or cells.getAccessibleAt(r1, c1).name != moved.name:
        fail("the focused object is not the table's cell (%d, %d)" % (r1, c1))
    print("after Right: focus on cell (%d, %d) %r, the next cell" % (r1, c1, moved.name))
    describe("focused cell", cells, r1, c1)
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    print("PASS")


if __name__ == "__main__":
    main()
