"""Drives the running application through the desktop's accessibility interface (AT-SPI), as a
screen reader or a keyboard user would: controls are found by role and name, pressed through their
actions, filled through their text interface, and typed at with synthesized keys. Nothing here
looks at pixels."""

import time

import pyatspi

DEFAULT_TIMEOUT = 60.0


class JourneyFailure(AssertionError):
    pass


def wait_for(condition, what, timeout=DEFAULT_TIMEOUT, interval=0.1):
    """Polls `condition` until it returns something truthy, which is returned. The machine may be
    loaded (CI runs other tests beside these), so every wait is for a condition, never a delay."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # an object can vanish between listing and reading it
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise JourneyFailure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def application(name="Quelvane Scope", timeout=DEFAULT_TIMEOUT):
    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(find, f"the application {name!r} on the accessibility bus", timeout)


def is_showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def role(node):
    return node.getRoleName()


def children(node):
    try:
        return [child for child in node if child is not None]
    except Exception:
        return []


def walk(node, showing_only=True):
    """Every descendant of `node`, depth first; hidden subtrees are skipped when asked."""
    for child in children(node):
        try:
            if showing_only and not is_showing(child):
                continue
        except Exception:
            continue
        yield child
        yield from walk(child, showing_only)


def matches(node, role_name=None, name=None, contains=None):
    try:
        if role_name is not None and role(node) != role_name:
            return False
        node_name = node.name or ""
        if name is not None and node_name != name:
            return False
        if contains is not None and contains not in node_name:
            return False
        return True
    except Exception:
        return False


def find_all(root, role_name=None, name=None, contains=None):
    return [n for n in walk(root) if matches(n, role_name, name, contains)]


def find(root, role_name=None, name=None, contains=None):
    found = find_all(root, role_name, name, contains)
    return found[0] if found else None


def describe(role_name, name, contains):
    parts = [role_name or "control"]
    if name is not None:
        parts.append(repr(name))
    if contains is not None:
        parts.append(f"containing {contains!r}")
    return " ".join(parts)


def labelled(root, role_name, label):
    """The control of `role_name` named `label`, or that a label reading `label` names: on this
    desktop a combo box's own name is its current text, and its label is tied to it by a relation,
    as Orca reads it."""
    for node in walk(root):
        if not matches(node, role_name):
            continue
        if (node.name or "") == label:
            return node
        for relation in node.getRelationSet():
            if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                continue
            for index in range(relation.getNTargets()):
                target = relation.getTarget(index)
                if target is not None and (target.name or "").rstrip(" *:") == label:
                    return node
    return None


def wait_labelled(root, role_name, label, timeout=DEFAULT_TIMEOUT):
    return wait_for(lambda: labelled(root, role_name, label), f"{role_name} labelled {label!r}", timeout)


def wait_find(root, role_name=None, name=None, contains=None, timeout=DEFAULT_TIMEOUT):
    return wait_for(lambda: find(root, role_name, name, contains),
                    describe(role_name, name, contains) + " on screen", timeout)


def wait_gone(root, role_name=None, name=None, contains=None, timeout=DEFAULT_TIMEOUT):
    wait_for(lambda: find(root, role_name, name, contains) is None,
             describe(role_name, name, contains) + " to go", timeout)


def row_cells(table, row):
    """The cells of one row of a table, through its table interface."""
    cells = table.queryTable()
    return [cells.getAccessibleAt(row, column) for column in range(cells.nColumns)]


def table_rows(table):
    return table.queryTable().nRows


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def act(node, *preferred):
    """Performs the first of `preferred` actions the control offers (press, toggle, ...)."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in preferred:
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    raise JourneyFailure(f"{role(node)} {node.name!r} offers {names}, none of {list(preferred)}")


def press(node):
    act(node, "Press", "press", "click", "Toggle", "toggle")


def toggle(node):
    act(node, "Toggle", "toggle", "Press", "press")


def is_checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def focus(node):
    node.queryComponent().grabFocus()


def is_focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def tab_to(start, target, most=30):
    """Gives `start` the keyboard, then presses Tab until `target` has it, as a keyboard user
    reaches a control that takes no focus from assistive technology (a table)."""
    focus(start)
    wait_for(lambda: is_focused(start), f"{role(start)} {start.name!r} to take the keyboard")
    for _ in range(most):
        key("Tab")
        try:
            wait_for(lambda: is_focused(target), "the keyboard to move", timeout=1.5)
            return
        except JourneyFailure:
            continue
    raise JourneyFailure(f"{most} presses of Tab did not reach {role(target)} {target.name!r}")


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def set_text(node, value):
    """Replaces a field's contents, as selecting all and typing would."""
    focus(node)
    node.queryEditableText().setTextContents(value)


KEYSYMS = {"Return": 0xff0d, "Escape": 0xff1b, "Tab": 0xff09, "space": 0x20,
           "Left": 0xff51, "Up": 0xff52, "Right": 0xff53, "Down": 0xff54, "Home": 0xff50}


def type_text(text):
    """Types `text` into whatever has the keyboard, as a user would."""
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)


def key(name):
    """Presses and releases one key, named as X names it (Return, Escape, Tab, Down, space)."""
    pyatspi.Registry.generateKeyboardEvent(KEYSYMS[name], None, pyatspi.KEY_SYM)
