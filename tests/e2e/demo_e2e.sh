#!/bin/bash
# demo_e2e.sh DEMO_BINARY [OUT_DIR]
# Runs the real demo in a virtual X display and uses it as a person would:
# click "open", press Enter in the information dialog, look at the grid, click
# "Close", look again, close the window, and expect exit code 0. Screenshots
# and the demo's output stay in OUT_DIR (a temporary folder if not given).
# Every wait is bounded; the whole run is bounded again from outside.
set -u
usage="demo_e2e.sh DEMO_BINARY [OUT_DIR]"
. "$(dirname "$0")/lib.sh"
under_xvfb "$@"

demo=$1
out=${2:-$(mktemp -d)}
mkdir -p "$out"
rm -f "$out"/*.png "$out"/demo.log

start_demo
click_open_and_confirm
look after-open open 15
click_close
look after-close closed 15
close_window_and_expect_success
echo "PASS"
