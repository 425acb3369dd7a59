#!/usr/bin/env python3
"""Reads the running editor the way a screen reader does, through AT-SPI.

Run inside `dbus-run-session` with an X display (a11y_atspi.sh arranges both). Starts
the accessibility bus, starts the program on a sample file with a private HOME, types
into it with xdotool, and checks through AT-SPI that the text box, named "Text", offers
the document's text (before and after typing), that the typed characters were announced
as text insertions, and that the status bar's panel named "Line" reads "Line 2". Then
opens Edit > Find... and checks that its boxes are named "Find What" and "With What", and
that every entry, button, check box and combo box the program shows has a name.

Exit status: 0 when the checks pass, or when AT-SPI cannot be started here (a line
starting with "SKIP" says why); 1 when a check fails.

Usage: a11y_atspi.py PROGRAM
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20.0  # seconds for any one thing to appear
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SAMPLE = b"alpha\r\nbeta"
TYPED = "gamma"
EXPECTED_TEXT = "alpha\r\nbeta\r\ngamma"
EXPECTED_LINE = "Line 2"
NAMED_ROLES = ("ROLE_TEXT", "ROLE_ENTRY", "ROLE_PUSH_BUTTON", "ROLE_CHECK_BOX",
               "ROLE_COMBO_BOX", "ROLE_TOGGLE_BUTTON", "ROLE_RADIO_BUTTON")


def skip(reason):
    print(f"SKIP a11y_atspi: {reason}")
    sys.exit(0)


class CheckFailed(Exception):
    pass


def wait_for(probe, timeout=TIMEOUT, pump=None):
    """Calls probe until it gives something true or the time is up (then None)."""
    deadline = time.monotonic() + timeout
    while True:
        if pump:
            pump()
        try:
            value = probe()
        except Exception:  # the tree is in flux while the program starts
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.05)


def bus_address():
    out = subprocess.run(
        ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
         "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
        capture_output=True, text=True, timeout=5)
    return out.stdout.strip() if out.returncode == 0 else None


def walk(root, accept, depth=0):
    """The first accessible under root (root included) that accept() takes."""
    if root is None or depth > 40:
        return None
    if accept(root):
        return root
    for i in range(root.childCount):
        found = walk(root.getChildAtIndex(i), accept, depth + 1)
        if found is not None:
            return found
    return None


def check_names(root, pump, pyatspi):
    """Every entry, button, check box and combo box shown under root has a name."""
    roles = {getattr(pyatspi, role) for role in NAMED_ROLES}
    unnamed, named = [], []

    def visit(acc, depth=0):
        if acc is None or depth > 40:
            return
        try:
            showing = acc.getState().contains(pyatspi.STATE_SHOWING)
            if acc.getRole() in roles and showing:
                (named if acc.name.strip() else unnamed).append(
                    f"{acc.getRoleName()} {acc.name!r}")
            for i in range(acc.childCount):
                visit(acc.getChildAtIndex(i), depth + 1)
        except Exception:  # a child that went while it was read
            pass

    pump()
    visit(root)
    if unnamed:
        raise CheckFailed(f"unnamed under {root.name!r}: {', '.join(unnamed)}")
    if not named:
        raise CheckFailed(f"nothing to be named was found under {root.name!r}")
    print(f"every one of {len(named)} controls under {root.name!r} has a name")


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = sys.argv[1]
    if not os.access(BUS_LAUNCHER, os.X_OK):
        skip(f"{BUS_LAUNCHER} is missing (Debian package at-spi2-core)")

    children = []
    home = tempfile.mkdtemp(prefix="mirotype-a11y-")
    try:
        # Asking the session bus for the accessibility bus starts it (D-Bus activation
        # of at-spi-bus-launcher); the first client's question starts the registry.
        # Both must run before the program, which registers once, as it starts.
        if not wait_for(bus_address, timeout=10):
            skip("the AT-SPI bus did not start")
        try:
            import pyatspi
            from gi.repository import GLib
        except ImportError as error:
            skip(f"pyatspi cannot be imported ({error}; Debian package python3-pyatspi)")
        try:
            pyatspi.Registry.getDesktop(0).childCount
        except Exception as error:
            skip(f"the AT-SPI registry does not answer ({error})")

        heard = []  # (event type, detail1, any_data) of text events from the program

        def listen(event):
            try:
                if event.source.get_process_id() == app_pid:
                    heard.append((event.type, event.detail1, event.any_data))
            except Exception:
                pass

        context = GLib.MainContext.default()

        def pump():
            while context.pending():
                context.iteration(False)

        pyatspi.Registry.registerEventListener(listen, "object:text-changed:insert")

        sample = os.path.join(home, "sample.txt")
        with open(sample, "wb") as f:
            f.write(SAMPLE)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        editor = subprocess.Popen([program, sample], env=env)
        children.append(editor)
        app_pid = editor.pid

        def find_app():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == app_pid:
                    return app
            return None

        app = wait_for(find_app, pump=pump)
        if app is None:
            raise CheckFailed("the program never appeared on the AT-SPI bus")

        def is_text_box(acc):
            return (acc.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                    and acc.getState().contains(pyatspi.STATE_EDITABLE)
                    and acc.getState().contains(pyatspi.STATE_MULTI_LINE))

        def is_line_panel(acc):
            return acc.getRole() == pyatspi.ROLE_LABEL and acc.name == "Line"

        text_box = wait_for(lambda: walk(app, is_text_box), pump=pump)
        if text_box is None:
            raise CheckFailed("no editable multi-line text in the program's tree")
        if text_box.name != "Text":
            raise CheckFailed(f"the text box is named {text_box.name!r}, not 'Text'")
        print("read the text box's name: 'Text'")

        def document_text():
            text = text_box.queryText()
            return text.getText(0, text.characterCount)

        if not wait_for(lambda: document_text() == SAMPLE.decode("cp1252"), pump=pump):
            raise CheckFailed(f"the text box reads {document_text()!r}, "
                              f"not the file's {SAMPLE!r}")
        print(f"read the loaded document: {document_text()!r}")

        window = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(app_pid)],
            capture_output=True, text=True, check=True, timeout=TIMEOUT).stdout.split()[0]
        xdotool("windowfocus", "--sync", window)
        # The caret starts at 0: to the end, a new line, a word.
        xdotool("key", "--clearmodifiers", "ctrl+End", "Return")
        xdotool("type", "--delay", "20", TYPED)

        if not wait_for(lambda: document_text() == EXPECTED_TEXT, pump=pump):
            raise CheckFailed(f"after typing the text box reads {document_text()!r}, "
                              f"not {EXPECTED_TEXT!r}")
        print(f"read the typed document: {document_text()!r}")

        def line_panel_reads_expected():
            panel = walk(app, is_line_panel)
            return panel is not None and panel.description == EXPECTED_LINE

        if not wait_for(line_panel_reads_expected, pump=pump):
            panel = walk(app, is_line_panel)
            raise CheckFailed(f"the panel named 'Line' reads "
                              f"{panel.description if panel else None!r}, "
                              f"not {EXPECTED_LINE!r}")
        print(f"read the status bar's 'Line' panel: {EXPECTED_LINE!r}")

        def typing_was_heard():
            inserted = "".join(str(data) for kind, _, data in heard)
            return inserted.endswith("\r\n" + TYPED)

        if not wait_for(typing_was_heard, timeout=5, pump=pump):
            raise CheckFailed(f"the typing was not announced as text insertions: {heard!r}")
        print(f"heard {len(heard)} text insertions")

        check_names(app, pump, pyatspi)
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", "ctrl+f")

        def find_dialog():
            return walk(app, lambda acc: acc.getRole() == pyatspi.ROLE_DIALOG
                        and acc.name == "Find"
                        and acc.getState().contains(pyatspi.STATE_SHOWING))

        dialog = wait_for(find_dialog, pump=pump)
        if dialog is None:
            raise CheckFailed("Edit > Find... opened no dialog named 'Find'")
        for name in ("Find What", "With What"):
            box = walk(dialog, lambda acc, n=name: acc.getRole() in
                       (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and acc.name == n)
            if box is None:
                raise CheckFailed(f"the Find dialog has no box named {name!r}")
        print("read the Find dialog's boxes: 'Find What', 'With What'")
        check_names(dialog, pump, pyatspi)
        close = walk(dialog, lambda acc: acc.getRole() == pyatspi.ROLE_PUSH_BUTTON
                     and acc.name == "Close")
        if close is None:
            raise CheckFailed("the Find dialog has no button named 'Close'")
        close.queryAction().doAction(0)
        if not wait_for(lambda: find_dialog() is None, pump=pump):
            raise CheckFailed("pressing 'Close' through AT-SPI left the Find dialog open")
        print("closed the Find dialog through its 'Close' button")
        return 0
    except CheckFailed as failure:
        print(f"FAIL a11y_atspi: {failure}", file=sys.stderr)
        return 1
    except (OSError, subprocess.SubprocessError) as error:
        print(f"FAIL a11y_atspi: {error}", file=sys.stderr)
        return 1
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
