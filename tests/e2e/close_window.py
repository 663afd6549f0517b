#!/usr/bin/python3
# close_window.py WINDOW_ID
# Asks a top-level window to close the way a window manager would: a
# WM_DELETE_WINDOW client message. Under a bare X server nobody else sends it,
# and destroying the window instead would not let the program end normally.
import sys

from Xlib import X, display
from Xlib.protocol import event


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: close_window.py WINDOW_ID")
    d = display.Display()
    window = d.create_resource_object("window", int(sys.argv[1], 0))
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")
    protocols = window.get_wm_protocols() or []
    if wm_delete not in protocols:
        sys.exit("window 0x%x does not take WM_DELETE_WINDOW" % window.id)
    message = event.ClientMessage(window=window, client_type=wm_protocols,
                                  data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    d.sync()  # a round trip: the server has taken the message before we hang up
    d.close()


if __name__ == "__main__":
    main()
