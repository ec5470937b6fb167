"""Prints where a running program's objects are, as the desktop is told.

    places.py PROGRAM

PROGRAM is the application's name on the accessibility bus. Walks every
object of its windows that is showing and prints one line for each, fields
separated by tabs (a name's runs of blanks and line breaks become one blank):

    path (indices from the application, "0.3.1"), role, name,
    extents on the screen, extents in the window ("x,y,width,height"),
    position on the screen, position in the window, size ("x,y"),
    whether it contains its own centre (screen, window: "1" or "0"),
    the path of the deepest object at its centre, asked of its window
    (screen, window)

and for each of them with a text of some characters a second line:

    "text", path, for each character its extents on the screen joined by
    " ", the extents of the whole range (screen, window), the offsets found
    a quarter and three quarters across each character, joined by ","
    (screen, window)

Exits 2 with the reason on standard error when it cannot read at all.
"""

import sys
import time

START_TIME = 30.0  # s for the program to show on the bus


def fail(reason):
    print(reason, file=sys.stderr)
    sys.exit(2)


try:
    import pyatspi
except ImportError as error:
    fail("pyatspi (python3-pyatspi) is needed to read over AT-SPI: %s" % error)

SCREEN = pyatspi.DESKTOP_COORDS
WINDOW = pyatspi.WINDOW_COORDS


def find_application(name):
    deadline = time.monotonic() + START_TIME
    while time.monotonic() < deadline:
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == name and app.childCount > 0:
                    return app
        except Exception:
            pass
        time.sleep(0.2)
    fail("%s did not show on the accessibility bus within %d s" % (name, START_TIME))


def box(extents):
    return "%d,%d,%d,%d" % (extents.x, extents.y, extents.width, extents.height)


def pair(values):
    return "%d,%d" % tuple(values)


def path_of(obj, paths):
    for path, known in paths:
        if known == obj:
            return path
    return "none" if obj is None else "unknown:" + obj.getRoleName() + ":" + obj.name


def main():
    if len(sys.argv) != 2:
        fail("usage: places.py PROGRAM")
    app = find_application(sys.argv[1])
    showing = []  # (path, object, its window)
    stack = [("%d" % i, child, child) for i, child in enumerate(app) if child is not None]
    while stack:
        path, obj, window = stack.pop(0)
        if not obj.getState().contains(pyatspi.STATE_SHOWING):
            continue
        showing.append((path, obj, window))
        for i, child in enumerate(obj):
            if child is not None:
                stack.append(("%s.%d" % (path, i), child, window))
    paths = [(path, obj) for path, obj, _ in showing]
    for path, obj, window in showing:
        component = obj.queryComponent()
        on_screen = component.getExtents(SCREEN)
        in_window = component.getExtents(WINDOW)
        cx = on_screen.x + on_screen.width // 2
        cy = on_screen.y + on_screen.height // 2
        wx = in_window.x + in_window.width // 2
        wy = in_window.y + in_window.height // 2
        frame = window.queryComponent()

        def deepest(x, y, kind):
            found = frame.getAccessibleAtPoint(x, y, kind)
            while found is not None:
                deeper = found.queryComponent().getAccessibleAtPoint(x, y, kind)
                if deeper is None or deeper == found:
                    break
                found = deeper
            return path_of(found, paths)

        print("\t".join([
            path, obj.getRoleName(), " ".join(obj.name.split()), box(on_screen), box(in_window),
            pair(component.getPosition(SCREEN)), pair(component.getPosition(WINDOW)),
            pair(component.getSize()),
            "1" if component.contains(cx, cy, SCREEN) else "0",
            "1" if component.contains(wx, wy, WINDOW) else "0",
            deepest(cx, cy, SCREEN), deepest(wx, wy, WINDOW),
        ]), flush=True)
        try:
            text = obj.queryText()
        except NotImplementedError:
            continue
        if text.characterCount == 0:
            continue
        count = text.characterCount
        shift_x = on_screen.x - in_window.x
        shift_y = on_screen.y - in_window.y
        characters = [text.getCharacterExtents(i, SCREEN) for i in range(count)]
        # Offsets a quarter and three quarters across each character, where
        # the caret goes before and after it.
        offsets_on_screen = []
        offsets_in_window = []
        for x, y, width, height in characters:
            middle = y + height // 2
            for across in (width // 4, width - 1 - width // 4):
                offsets_on_screen.append(text.getOffsetAtPoint(x + across, middle, SCREEN))
                offsets_in_window.append(text.getOffsetAtPoint(
                    x + across - shift_x, middle - shift_y, WINDOW))
        print("\t".join([
            "text", path, " ".join("%d,%d,%d,%d" % tuple(c) for c in characters),
            "%d,%d,%d,%d" % tuple(text.getRangeExtents(0, count, SCREEN)),
            "%d,%d,%d,%d" % tuple(text.getRangeExtents(0, count, WINDOW)),
            ",".join(str(o) for o in offsets_on_screen),
            ",".join(str(o) for o in offsets_in_window),
        ]), flush=True)


if __name__ == "__main__":
    main()
