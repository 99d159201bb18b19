#!/usr/bin/python3
"""The window as a screen reader reads it, through AT-SPI.

Starts the program in a folder of a few files, on the display and the D-Bus
session it is given (see accessibility.sh), then walks the window's tree as
assistive technology does: every showing control has a French name, the five
lists say which they are and hold the folder's names as list items, the show
button is pressed through its accessible action, the editor's text and caret
are read, a typed key arrives as a text-changed and a caret-moved event (and a
deleting key as a text-changed one), and
the controls under the viewer panel are no longer showing.

Usage: accessibility.py PROGRAM
Exit code 77 (skipped) when the accessibility bus cannot start.
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

CAPTION = "Gestionnaire de fichiers Vorel"
FILES = {"alpha.txt": "Bonjour\nà tous\n", "Beta.txt": "deux\n", "gamma.dat": "x"}
FOLDERS = ["sous"]
LISTS = {
    "Départ : dossiers",
    "Départ : fichiers",
    "Destination : dossiers",
    "Destination : fichiers",
    "Boîte",
}
# Roles of the controls a user works with: each must say what it is.
NAMED_ROLES = {
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_PROGRESS_BAR,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_IMAGE,
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return condition


def wait_for(predicate, what, seconds=60.0):
    """Polls `predicate` (pumping AT-SPI's events) until it gives a value."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        time.sleep(0.05)
    raise TimeoutError(what)


def showing(node):
    try:
        states = node.getState()
        return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
    except Exception:  # a node gone meanwhile
        return False


def walk(node):
    """Every showing node under `node`, parents first."""
    for child in node:
        if child is None or not showing(child):
            continue
        yield child
        yield from walk(child)


def find_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == CAPTION:
                return window
    return None


def by_role(window, role):
    return [n for n in walk(window) if n.getRole() == role]


def check_names(window, stage):
    for node in walk(window):
        if node.getRole() in NAMED_ROLES:
            check(node.name.strip() != "",
                  "%s: a %s without a name" % (stage, node.getRoleName()))


def check_lists(window):
    lists = {node.name: node for node in by_role(window, pyatspi.ROLE_LIST)}
    check(set(lists) == LISTS, "lists named %s, expected %s" % (sorted(lists), sorted(LISTS)))
    files = sorted(FILES, key=str.lower)
    for name in ("Départ : fichiers", "Destination : fichiers"):
        if name in lists:
            rows = [row.name for row in lists[name] if row is not None]
            check(rows == files, "%s holds %s, expected %s" % (name, rows, files))
            roles = {row.getRole() for row in lists[name] if row is not None}
            check(roles == {pyatspi.ROLE_LIST_ITEM}, "%s: rows are list items" % name)
    if "Départ : dossiers" in lists:
        rows = [row.name for row in lists["Départ : dossiers"] if row is not None]
        check("sous" in rows, "the source folders list the subfolder: %s" % rows)
    bars = by_role(window, pyatspi.ROLE_PROGRESS_BAR)
    check([b.name for b in bars] == ["Progression"], "the progress bar is named")


def press(window, caption_start):
    for button in by_role(window, pyatspi.ROLE_PUSH_BUTTON):
        if button.name.strip().startswith(caption_start):
            action = button.queryAction()
            for i in range(action.nActions):
                if action.getName(i) in ("Press", "press", "click"):
                    action.doAction(i)
                    return True
            action.doAction(0)
            return True
    return False


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="fm-a11y-")
    for name, text in FILES.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    for name in FOLDERS:
        os.mkdir(os.path.join(folder, name))

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", FM_FAKE_SINKS="1")
    app = subprocess.Popen([program, folder], env=env)
    try:
        window = wait_for(find_window, "the window on the accessibility bus")
        wait_for(lambda: by_role(window, pyatspi.ROLE_LIST), "the lists in the tree")
        check_names(window, "at start")
        check_lists(window)

        # The show button, through its action: alpha.txt is the current file.
        check(press(window, "Afficher alpha.txt"), "the show button is there and pressable")
        editor = wait_for(lambda: by_role(window, pyatspi.ROLE_TEXT), "the editor's text")[0]
        check(editor.name == "Editeur de texte", "the editor is named: %r" % editor.name)
        text = editor.queryText()
        content = text.getText(0, -1)
        check(content == FILES["alpha.txt"], "the editor reads %r" % content)
        check(text.caretOffset == 0, "the caret at the start: %d" % text.caretOffset)
        line, start, end = text.getTextAtOffset(9, pyatspi.TEXT_BOUNDARY_LINE_START)
        check((line, start, end) == ("à tous\n", 8, 15), "the second line: %r" % ((line, start, end),))
        check_names(window, "viewer shown")
        covered = [n.name for n in by_role(window, pyatspi.ROLE_LIST)]
        check(covered == [], "the lists under the viewer are not showing: %s" % covered)
        check(editor.getState().contains(pyatspi.STATE_FOCUSED), "the editor has the focus")

        # A typed key: the text changes and the caret moves, and both are told.
        seen = []
        listener = lambda event: seen.append(
            (event.type, event.detail1, event.detail2, str(event.any_data)))
        pyatspi.Registry.registerEventListener(
            listener, "object:text-changed", "object:text-caret-moved")
        # Typed as a user types, on the display (the window manager gave the
        # window the focus).
        subprocess.run(["xdotool", "type", "--delay", "40", "x"], check=True)
        wait_for(lambda: any(e[0].startswith("object:text-changed:insert") for e in seen),
                 "the text-changed event of the typed key")
        wait_for(lambda: any(e[0] == "object:text-caret-moved" and e[1] == 1 for e in seen),
                 "the caret-moved event of the typed key")
        inserted = [e for e in seen if e[0].startswith("object:text-changed:insert")][0]
        check(inserted[1:] == (0, 1, "x"), "the inserted text event: %s" % (inserted,))
        check(text.getText(0, -1) == "x" + FILES["alpha.txt"], "the typed key is in the text")
        check(text.caretOffset == 1, "the caret after it")
        subprocess.run(["xdotool", "key", "BackSpace"], check=True)
        wait_for(lambda: any(e[0].startswith("object:text-changed:delete") for e in seen),
                 "the text-changed event of the deleting key")
        removed = [e for e in seen if e[0].startswith("object:text-changed:delete")][0]
        check(removed[1:] == (0, 1, "x"), "the removed text event: %s" % (removed,))
        pyatspi.Registry.deregisterEventListener(
            listener, "object:text-changed", "object:text-caret-moved")

        # Quitter, then Fermer, each through its action: the program ends.
        check(press(window, "Quitter"), "Quitter is pressable")
        wait_for(lambda: by_role(window, pyatspi.ROLE_LIST), "the lists back after Quitter")
        check_lists(window)
        check(press(window, "Fermer"), "Fermer is pressable")
        check(app.wait(timeout=60) == 0, "the program ends with 0")
    except TimeoutError as error:
        check(False, "timed out waiting for " + str(error))
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        for name in FILES:
            os.remove(os.path.join(folder, name))
        for name in FOLDERS:
            os.rmdir(os.path.join(folder, name))
        os.rmdir(folder)

    print("%d failure(s)" % len(failures) if failures else "every check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
