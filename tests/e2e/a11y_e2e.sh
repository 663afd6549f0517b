#!/bin/bash
# a11y_e2e.sh DEMO_BINARY DATABASE [OUT_DIR]
# The real demo as a screen reader sees it: in a virtual X display with a
# D-Bus session and the AT-SPI registry of its own, Qt's accessibility bridge
# switched on, driven and read by a pyatspi client (a11y_client.py) that
# checks the table against DATABASE. Then the window is closed and exit code
# 0 expected. The demo's output stays in OUT_DIR (a temporary folder if not given).
set -u
usage="a11y_e2e.sh DEMO_BINARY DATABASE [OUT_DIR]"
. "$(dirname "$0")/lib.sh"

# What a screen reader's side needs, named by the Debian package that brings it.
if [ -z "${QUADRIX_E2E_DISPLAY:-}" ]; then
    missing=
    command -v dbus-run-session >/dev/null || missing="$missing dbus-daemon (dbus-run-session)"
    [ -x /usr/libexec/at-spi-bus-launcher ] && [ -x /usr/libexec/at-spi2-registryd ] ||
        missing="$missing at-spi2-core (the AT-SPI bus and registry)"
    "$py" -c "import pyatspi" 2>/dev/null || missing="$missing python3-pyatspi (for $py)"
    [ -z "$missing" ] || { echo "FAIL: missing:$missing (make deps)"; exit 1; }
    [ $# -ge 2 ] && [ -f "$2" ] || { echo "usage: $usage (no database at ${2:-})" >&2; exit 2; }
fi
under_xvfb "$@"

# A session bus of its own, which ends with this script, and everything the
# AT-SPI side starts on it with it.
if [ -z "${QUADRIX_E2E_DBUS:-}" ]; then
    QUADRIX_E2E_DBUS=1 dbus-run-session -- "$0" "$@"
    exit $?
fi

demo=$1
database=$2
out=${3:-$(mktemp -d)}
mkdir -p "$out"
rm -f "$out"/*.png "$out"/demo.log

# Asking for the desktop starts the accessibility bus and its registry, so the
# demo's bridge finds them when it starts.
"$py" -c "import pyatspi; pyatspi.Registry.getDesktop(0)" >"$out/atspi.log" 2>&1 ||
    { cat "$out/atspi.log"; fail "the AT-SPI registry did not start"; }

start_demo QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$py" "$here/a11y_client.py" "$database" "$main" || fail "the screen reader's client found the demo wrong (its reason is above)"
close_window_and_expect_success
echo "PASS"
