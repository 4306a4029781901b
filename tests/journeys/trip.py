"""The trip the journeys share (the desktop, the simulator, the application, the artifacts) and
the steps a user takes again and again on it: going to a screen, recording a roast, choosing in a
list, throwing a roast away."""

import json
import os
import subprocess

import pyatspi

import a11y
from a11y import JourneyFailure, find, find_all, is_checked, press, role, type_text, wait_find, wait_for
from desktop import Application, query

ROAST_TIMEOUT = 420

# What a screen reader lets a user act on: each needs a name to be told apart.
INTERACTIVE_ROLES = {"push button", "toggle button", "check box", "radio button", "page tab",
                     "text", "password text", "combo box", "slider", "spin button", "table",
                     "tree table", "list"}


class Trip:
    """What the journeys share: the desktop, the simulator, the running application, artifacts."""

    def __init__(self, desktop, simulator, args):
        self.desktop = desktop
        self.simulator = simulator
        self.args = args
        self.artifacts = args.artifacts
        self.app = None
        self.root = None
        self.step = 0
        os.makedirs(desktop.data_dir, exist_ok=True)

    def cli(self, command, arguments):
        result = subprocess.run([self.args.cli, "call", command, json.dumps(arguments),
                                 "--data-dir", self.desktop.data_dir],
                                capture_output=True, text=True, env=self.desktop.env)
        if result.returncode != 0:
            raise JourneyFailure(f"quelvane-cli {command} failed: {result.stderr.strip()}")
        return json.loads(result.stdout) if result.stdout.strip() else None

    def sql(self, statement, params=()):
        self.cli("db_execute", {"request": {"sql": statement, "params": list(params)}})

    def start(self):
        self.app = Application(self.args.app, self.desktop, os.path.join(self.artifacts, "application.log"))
        self.root = a11y.application()
        wait_find(self.root, "page tab", "Roasting")
        return self.root

    def stop(self):
        if self.app is not None:
            self.app.close()
            self.app = None

    def close(self):
        self.stop()

    def screenshot(self, label):
        self.step += 1
        path = os.path.join(self.artifacts, f"{self.step:02d}-{label}.png")
        subprocess.run([self.args.grab, path], env=self.desktop.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def window(self):
        return wait_find(self.root, "frame", "Quelvane Scope")

    def dialog(self, name):
        """A dialog by its title; a question box reads as an alert."""
        return wait_for(lambda: find(self.root, "dialog", name) or find(self.root, "alert", name),
                        f"the dialog {name!r} on screen")

    def go(self, screen):
        tab = wait_find(self.root, "page tab", screen)
        press(tab)
        wait_for(lambda: tab.getState().contains(pyatspi.STATE_SELECTED), f"{screen} to be the current screen")

    def settings_section(self, section):
        self.go("Settings")
        item = wait_find(self.root, "list item", section)
        item.parent.queryTable().addRowSelection(item.getIndexInParent())
        wait_for(lambda: item.getState().contains(pyatspi.STATE_SELECTED), f"the {section} section")

    def dump_everything(self, label):
        """Every window the application shows, for reading a failure afterwards."""
        if self.root is None:
            return
        try:
            for index, window in enumerate(a11y.children(self.root)):
                if a11y.is_showing(window):
                    self.dump_tree(f"{label}-{index}", window)
        except Exception as error:
            print(f"   (the accessibility tree could not be read: {error})")

    def dump_tree(self, label, node=None):
        """Writes what assistive technology sees of `node` (the window by default) and returns the
        interactive controls in it that have no name."""
        node = node or self.window()
        lines = []
        unnamed = []

        def visit(current, depth, path):
            for child in a11y.children(current):
                try:
                    if not a11y.is_showing(child):
                        continue
                    child_role, name = role(child), child.name or ""
                except Exception:
                    continue
                lines.append(f"{'  ' * depth}[{child_role}] {name!r}")
                here = f"{path} > [{child_role}] {name!r}"
                # A combo box's own popup list is named by the combo box.
                popup_list = child_role == "list" and role(current) == "combo box"
                if child_role in INTERACTIVE_ROLES and not name.strip() and not popup_list:
                    unnamed.append(here)
                visit(child, depth + 1, here)

        visit(node, 0, f"[{role(node)}] {node.name!r}")
        with open(os.path.join(self.artifacts, f"tree-{label}.txt"), "w") as out:
            out.write("\n".join(lines) + "\n")
        return unnamed


def expect(condition, message):
    if not condition:
        raise JourneyFailure(message)


def event_button(trip, label):
    return wait_find(trip.root, "check box", label)


def find_record_button(trip, name):
    """The record button if it reads `name` now; "Record" also matches "Record (5s)", the record
    button while a start delay is set. It heads the roasting screen, so it comes before the replay
    bar's own Stop."""
    def reading(button):
        return button.name == name or button.name.startswith(name + " (")
    return next((b for b in find_all(trip.root, "push button") if reading(b)), None)


def record_button(trip, name):
    return wait_for(lambda: find_record_button(trip, name), f"the record button reading {name!r}")


def choose_in_combo(combo, entry):
    """Opens a combo box, types the entry's first letters and takes it with Enter, as a keyboard
    user does."""
    a11y.act(combo, "ShowMenu")
    wait_for(lambda: any(a11y.is_showing(popup) for popup in a11y.children(combo)), f"the list of {combo.name!r} to open")
    type_text(entry)
    a11y.key("Return")
    # A bean reads with its origin: "Kochere — Ethiopia".
    wait_for(lambda: combo.name == entry or combo.name.startswith(entry + " — "), f"{entry!r} to be chosen")


def wait_for_preheat(trip):
    """The simulator roasts on its own; a recording begins while it preheats, before its charge."""
    wait_for(lambda: trip.simulator.status().get("phase") == "preheat", "the simulator to preheat", ROAST_TIMEOUT)


def record_roast(trip, events=("CHARGE", "TP", "DRY", "FC", "DROP")):
    """Standby, Record, the simulator's roast with its events detected, Stop: the save dialog."""
    trip.go("Roasting")
    wait_for_preheat(trip)
    press(record_button(trip, "Standby"))
    press(record_button(trip, "Record"))
    record_button(trip, "Stop")
    trip.screenshot("recording")
    for label in events:
        button = event_button(trip, label)
        wait_for(lambda: is_checked(button), f"{label} to be detected", ROAST_TIMEOUT)
    trip.screenshot("roast-detected")
    press(record_button(trip, "Stop"))
    return trip.dialog("Save Roast Session")


def saved_batches(trip):
    return [row["id"] for row in query(trip.desktop.database, "SELECT id FROM roast_sessions ORDER BY id")]


def discard(trip, save, batches_before):
    """Throws a recorded roast away from its save dialog, answering the question that guards it;
    the batches saved before stay as they were."""
    press(wait_find(save, "push button", "Discard"))
    press(wait_find(trip.dialog("Discard roast"), "push button", "Yes"))
    a11y.wait_gone(trip.root, "dialog", "Save Roast Session")
    after = saved_batches(trip)
    expect(after == batches_before, f"discarding a roast leaves the saved batches alone: {batches_before} before, {after} after")


def switch_roaster(trip, name, on):
    """Switches the roaster called `name` on or off under Settings → Connections."""
    trip.settings_section("Connections")
    switch = wait_find(trip.root, "check box", f"Connect to {name}")
    if is_checked(switch) != on:
        press(switch)
    wait_find(trip.root, "label", "Connected" if on else "Disconnected")
