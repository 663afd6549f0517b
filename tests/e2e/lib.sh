# Shared by the end-to-end scripts: sourced, never run. The caller sets
# `usage` and calls under_xvfb "$@" first; after that, $demo is the binary,
# $out the folder for screenshots and the demo's output.

here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3  # the system Python, which has python3-xlib

# Checks the tools, then runs the calling script again inside a virtual
# display of its own, the whole run bounded. Returns only inside that display.
under_xvfb() {
    [ -n "${QUADRIX_E2E_DISPLAY:-}" ] && return 0
    if [ $# -lt 1 ] || [ ! -x "$1" ]; then
        echo "usage: $usage" >&2
        exit 2
    fi
    for tool in Xvfb xdotool import timeout "$py"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (make deps)"; exit 1; }
    done
    "$py" -c "import Xlib, sqlite3" 2>/dev/null || { echo "FAIL: python3-xlib or Python's sqlite3 is missing (make deps)"; exit 1; }
    # Xvfb picks a free display itself and says which once it is ready, so
    # runs side by side never race for one (xvfb-run -a can). -noreset: a
    # server that resets when its last client leaves (an xdotool call just
    # before the demo connects) refuses the demo's connection meanwhile.
    local dir display status
    dir=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    display=$(cat "$dir/display")
    [ -n "$display" ] || { echo "FAIL: Xvfb did not start"; cat "$dir/xvfb.log"; rm -rf "$dir"; exit 1; }
    # No window manager: the window keeps its stored size and each dialog takes the focus itself.
    DISPLAY=:$display QUADRIX_E2E_DISPLAY=1 timeout -k 5 150 "$0" "$@"
    status=$?
    [ "$status" = 0 ] || { echo "display :$display, Xvfb's log:"; sed 's/^/  Xvfb: /' "$dir/xvfb.log"; }
    rm -rf "$dir"
    exit "$status"
}

fail() {
    {
        echo "FAIL: $*"
        echo "  screenshots and demo.log are in $out"
        [ -s "$out/demo.log" ] && sed 's/^/  demo: /' "$out/demo.log"
    } >&2
    exit 1
}

demo_pid=
xvfb_pid=
# The demo runs in a session of its own, so this ends it and anything it started.
cleanup() {
    [ -n "$demo_pid" ] && kill -9 -- "-$demo_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    return 0
}
trap cleanup EXIT

demo_alive() {
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended early (see its output below)"
}

# windows TITLE: the visible windows with exactly that title, one a line.
# xdotool's --name ignores case, so each name found is compared again.
windows() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
    done
    return 0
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

# look NAME MODE SECONDS: screenshots until the checker accepts one, or the time is up.
look() {
    local deadline=$((SECONDS + $3)) verdict
    while :; do
        demo_alive
        import -window root "PNG24:$out/$1.png" 2>"$out/import.log" || fail "import could not take a screenshot"
        verdict=$("$py" "$here/check_screen.py" "$out/$1.png" "$X" "$Y" "$WIDTH" "$HEIGHT" "$2") && {
            echo "$1: the grid looks $2"
            echo "$verdict"
            return 0
        }
        [ $SECONDS -ge $deadline ] && break
        sleep 0.5
    done
    echo "$verdict"
    fail "$1.png does not show the $2 grid"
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

# start_demo [VAR=VALUE ...]: starts the demo with that environment and waits
# for its main window: $main, and its geometry in $X $Y $WIDTH $HEIGHT.
start_demo() {
    env "$@" QT_QPA_PLATFORM=xcb setsid -w "$demo" >"$out/demo.log" 2>&1 &
    demo_pid=$!
    main=$(find_window "TQuadrix Demo" 20) || { demo_alive; fail "no window \"TQuadrix Demo\" appeared"; }
    eval "$(xdotool getwindowgeometry --shell "$main")"
    echo "main window $main: ${WIDTH}x${HEIGHT} at $X,$Y"
    [ "$WIDTH" -ge 300 ] && [ "$HEIGHT" -ge 300 ] || fail "the main window is only ${WIDTH}x${HEIGHT}"
}

# "open" is Button1 at 16,8, 75x25; it asks first, in the "Information" dialog.
click_open_and_confirm() {
    click "$main" 53 20
    local dialog
    dialog=$(find_window "Information" 10) || { demo_alive; fail "\"open\" brought no \"Information\" dialog"; }
    press "$dialog" Return
    wait_gone "Information" "$dialog" 10 || fail "Enter did not close the \"Information\" dialog"
}

# "Close" is Button2 at 96,8, 75x25.
click_close() {
    click "$main" 133 20
}

# Asks the main window to close, as a window manager would, and wants exit code 0.
close_window_and_expect_success() {
    "$py" "$here/close_window.py" "$main" || fail "could not ask the window to close"
    local deadline=$((SECONDS + 15)) status
    while kill -0 "$demo_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    kill -0 "$demo_pid" 2>/dev/null && fail "the demo is still running 15 s after its window was asked to close"
    wait "$demo_pid"
    status=$?
    demo_pid=
    [ "$status" -eq 0 ] || fail "the demo ended with exit code $status"
    echo "the demo closed with exit code 0"
}
