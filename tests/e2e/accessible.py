# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""Reading the program's windows through AT-SPI, as a screen reader does. Qt exposes no object
names: a widget is found by its role and accessible name."""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from failure import Failure, wait_until  # noqa: E402


class Node:
    def __init__(self, accessible):
        self.acc = accessible

    def _safe(self, getter, fallback):
        try:
            return getter()
        except gi.repository.GLib.Error:
            return fallback

    @property
    def name(self):
        return self._safe(self.acc.get_name, "") or ""

    @property
    def role(self):
        return self._safe(self.acc.get_role_name, "") or ""

    def children(self):
        count = self._safe(self.acc.get_child_count, 0)
        found = []
        for index in range(count):
            child = self._safe(lambda: self.acc.get_child_at_index(index), None)
            if child is not None:
                found.append(Node(child))
        return found

    def states(self):
        state_set = self._safe(self.acc.get_state_set, None)
        if state_set is None:
            return set()
        return {state.value_nick for state in state_set.get_states()}

    def text(self):
        """The text of a field or label, or None where the widget has no text interface."""
        if "Text" not in self._safe(self.acc.get_interfaces, []):
            return None
        return self._safe(lambda: Atspi.Text.get_text(self.acc, 0, -1), None)

    def character_count(self):
        if "Text" not in self._safe(self.acc.get_interfaces, []):
            return None
        return self._safe(lambda: Atspi.Text.get_character_count(self.acc), None)

    def extents(self):
        rect = self._safe(lambda: self.acc.get_extents(Atspi.CoordType.SCREEN), None)
        return (rect.x, rect.y, rect.width, rect.height) if rect else (0, 0, 0, 0)

    def centre(self):
        x, y, width, height = self.extents()
        if width <= 0 or height <= 0:
            raise Failure(f"{self.describe()} has no place on the screen")
        return x + width // 2, y + height // 2

    def describe(self):
        return f"{self.role} {self.name!r}"

    def find_all(self, role=None, name=None, depth=12):
        found = []
        if (role is None or self.role == role) and (name is None or self.name == name):
            found.append(self)
        if depth > 0:
            for child in self.children():
                found.extend(child.find_all(role, name, depth - 1))
        return found

    def find(self, role=None, name=None):
        matches = self.find_all(role, name)
        return matches[0] if matches else None

    def get(self, role, name):
        node = self.find(role, name)
        if node is None:
            raise Failure(f"no {role} {name!r} in {self.describe()}")
        return node

    def texts(self):
        """Every readable text below this node: labels, fields, page text."""
        found = []
        text = self.text()
        if text:
            found.append(text)
        elif self.role in ("label", "static", "heading", "paragraph") and self.name:
            found.append(self.name)
        for child in self.children():
            found.extend(child.texts())
        return found

    def dump(self, indent=0, depth=8):
        line = f"{' ' * indent}{self.describe()}"
        text = self.text()
        if text:
            line += f" text={text!r}"
        x, y, width, height = self.extents()
        line += f" at {x},{y} {width}x{height} {sorted(self.states())}"
        lines = [line]
        if depth > 0:
            for child in self.children():
                lines.append(child.dump(indent + 2, depth - 1))
        return "\n".join(lines)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return Node(app)
        except gi.repository.GLib.Error:
            continue
    return None


def top_windows(pid):
    app = application(pid)
    return app.children() if app else []


def window(pid, caption, role=None, having=None):
    """A showing top-level window (or dialog) of the process, optionally one holding a widget
    of the given (role, name)."""
    for top in top_windows(pid):
        if top.name != caption or "showing" not in top.states():
            continue
        if role is not None and top.role != role:
            continue
        if having is not None and top.find(*having) is None:
            continue
        return top
    return None


def wait_window(pid, caption, timeout, role=None, having=None):
    return wait_until(lambda: window(pid, caption, role, having), timeout,
                      f"window {caption!r}" + (f" with {having[1]!r}" if having else ""))


def dump_process(pid):
    app = application(pid)
    return app.dump() if app else f"(process {pid} is not on the accessibility bus)"
