# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""What a person does with the program's windows: looks for them, clicks, types, reads and
dismisses message boxes. Clicks and keys go through the X server, as from a real mouse and
keyboard; AT-SPI only tells where things are and what they show."""

import accessible as ax
from failure import Failure, check, wait_until

SIGN_IN_CAPTION = "岚拓Kelvo锐析系统"
FRAME_CAPTION = "岚拓Kelvo锐析系统"
SIGN_UP_CAPTION = "岚拓Kelvo锐析器"
VIEW_CAPTION = "岚拓Kelvo锐析器"  # the content view inside the main frame
BOX_CAPTION = "Kelvo锐析系统"
NOTICE_CAPTION = "提示"


class Person:
    def __init__(self, desktop):
        self.desktop = desktop

    # Windows.
    def sign_in_window(self, pid, timeout=20):
        return ax.wait_window(pid, SIGN_IN_CAPTION, timeout, having=("password text", "密码"))

    def sign_up_window(self, pid, timeout=10):
        return ax.wait_window(pid, SIGN_UP_CAPTION, timeout, having=("password text", "确认密码"))

    def main_frame(self, pid, timeout=20):
        return ax.wait_window(pid, FRAME_CAPTION, timeout, having=("menu bar", None))

    def wait_gone(self, pid, caption, having, timeout=10):
        wait_until(lambda: ax.window(pid, caption, having=having) is None, timeout,
                   f"window {caption!r} to close")

    def x_window(self, pid, caption, timeout=10):
        return wait_until(lambda: self.desktop.window_of(pid, caption), timeout,
                          f"the X window {caption!r} of process {pid}")

    # Hands.
    def click(self, node):
        self.desktop.click(*node.centre())

    def fill(self, field, text):
        """Clicks into the field, selects what it holds and types over it."""
        self.click(field)
        wait_until(lambda: "focused" in field.states(), 5, f"focus in {field.describe()}")
        self.desktop.key("ctrl+a")
        self.desktop.type_text(text)
        wait_until(lambda: field.character_count() == len(text), 5,
                   f"{field.describe()} to hold {len(text)} characters")

    def toggle(self, box, ticked):
        self.click(box)
        wait_until(lambda: ("checked" in box.states()) == ticked, 5,
                   f"{box.describe()} to be {'ticked' if ticked else 'clear'}")

    # Message boxes.
    def message_box(self, pid, caption, text, timeout=15):
        box = ax.wait_window(pid, caption, timeout, role="alert")
        shown = [node.name for node in box.find_all("label") if node.name]
        check(text in shown, f"box {caption!r} shows {shown}, expected {text!r}")
        return box

    def dismiss(self, pid, box):
        buttons = box.find_all("push button")
        check(len(buttons) == 1, f"the box has buttons {[b.name for b in buttons]}, not one OK")
        self.click(buttons[0])
        wait_until(lambda: ax.window(pid, box.name, role="alert") is None, 10,
                   f"box {box.name!r} to close")

    # Reading fields.
    @staticmethod
    def field_text(window, role, name):
        value = window.get(role, name).text()
        if value is None:
            raise Failure(f"{role} {name!r} has no readable text")
        return value

    @staticmethod
    def masked_length(window, name):
        """A password field reads as empty to everyone; only its length shows."""
        field = window.get("password text", name)
        check(field.text() in ("", None), f"password field {name!r} reads as {field.text()!r}")
        return field.character_count()
