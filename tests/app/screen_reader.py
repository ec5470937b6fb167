"""Reads a running program as a screen reader does, over AT-SPI.

    screen_reader.py PROGRAM WINDOW STEP...

PROGRAM is the application's name on the accessibility bus, WINDOW the X
window that gets the keys. Each STEP is "read" or a key (an xdotool key name)
typed into WINDOW. Like a screen reader, it follows the focus by the events
the program sends, keeps its own cache of what it was told (the library's
cache, kept up by those events) and, for each "read", prints one line about
the focused object, its fields separated by tabs:

    role, name, text (its text interface), selected children (names joined
    by " | "), value (its value interface), description, place on the
    screen ("x,y,width,height", as the desktop counts pixels)

A field the object lacks is "-". After a key it waits until the program's
events have been quiet for a while (at most WAIT_TIME s). Exits 2 with the
reason on standard error when it cannot read at all.
"""

import subprocess
import sys
import time

QUIET_TIME = 0.4  # s without events that ends the wait after a key
WAIT_TIME = 5.0  # s at most after a key
START_TIME = 30.0  # s for the program to show on the bus


def fail(reason):
    print(reason, file=sys.stderr)
    sys.exit(2)


try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    fail("pyatspi (python3-pyatspi) is needed to read over AT-SPI: %s" % error)


def field(read):
    try:
        value = read()
    except Exception:
        return "-"
    return "-" if value is None else str(value)


def text_of(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


def selected_children(obj):
    # What a drop-down holds: the children of its child list that are selected.
    names = []
    for holder in [obj] + [child for child in obj if child is not None]:
        for child in holder:
            if child is not None and child.getState().contains(pyatspi.STATE_SELECTED):
                names.append(child.name)
    return " | ".join(names)


def place_of(obj):
    extents = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return "%d,%d,%d,%d" % (extents.x, extents.y, extents.width, extents.height)


def reading(obj):
    if obj is None:
        return "none"
    return "\t".join([
        field(obj.getRoleName),
        field(lambda: obj.name),
        field(lambda: text_of(obj)),
        field(lambda: selected_children(obj)),
        field(lambda: obj.queryValue().currentValue),
        field(lambda: obj.description),
        field(lambda: place_of(obj)),
    ])


def find_application(name):
    deadline = time.monotonic() + START_TIME
    while time.monotonic() < deadline:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name == name and app.childCount > 0:
                    return app
        except Exception:
            pass
        time.sleep(0.2)
    fail("%s did not show on the accessibility bus within %d s" % (name, START_TIME))


def focused_in(obj):
    if obj.getState().contains(pyatspi.STATE_FOCUSED):
        return obj
    for child in obj:
        if child is None:
            continue
        found = focused_in(child)
        if found is not None:
            return found
    return None


class Reader:
    def __init__(self, app_name, window, steps):
        self.app_name = app_name
        self.window = window
        self.steps = list(steps)
        self.focus = None
        self.last_event = 0.0
        self.events = 0
        self.status = 0

    def on_event(self, event):
        try:
            if event.host_application.name != self.app_name:
                return
        except Exception:
            return
        self.last_event = time.monotonic()
        self.events += 1
        if event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
            self.focus = event.source

    def next_step(self):
        while self.steps:
            step = self.steps.pop(0)
            if step == "read":
                print(reading(self.focus), flush=True)
                continue
            subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
            subprocess.run(["xdotool", "key", "--clearmodifiers", step], check=True)
            self.key_time = time.monotonic()
            self.events_before = self.events
            GLib.timeout_add(50, self.wait_for_quiet)
            return False
        pyatspi.Registry.stop()
        return False

    def wait_for_quiet(self):
        now = time.monotonic()
        heard = self.events > self.events_before
        if (heard and now - self.last_event >= QUIET_TIME) or now - self.key_time >= WAIT_TIME:
            GLib.idle_add(self.next_step)
            return False
        return True

    def run(self):
        app = find_application(self.app_name)
        self.focus = focused_in(app)
        pyatspi.Registry.registerEventListener(
            self.on_event, "object:state-changed", "object:property-change",
            "object:selection-changed", "object:text-changed", "object:children-changed",
            "focus:")
        GLib.idle_add(self.next_step)
        pyatspi.Registry.start()


def main():
    if len(sys.argv) < 3:
        fail("usage: screen_reader.py PROGRAM WINDOW STEP...")
    Reader(sys.argv[1], sys.argv[2], sys.argv[3:]).run()


if __name__ == "__main__":
    main()
