# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""A private screen and private home for the benchmark run; the user's own is never touched."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from desktop_session import DesktopSession  # noqa: E402


class Environment:
    """The project's desktop session on the run's display, with no session bus."""

    def __init__(self, display, size="1920x1080"):
        self.root = tempfile.mkdtemp(prefix="kelvo-bench-")
        self._session = DesktopSession(self.root, size=size, display=display)

    @property
    def note(self):
        return self._session.note

    def start(self):
        self._session.start()

    def env(self, **extra):
        env = self._session.env(QT_QPA_PLATFORM="xcb", **extra)
        # No session bus: nothing reaches the user's keyring or desktop.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def private_copy(self, program, module=None):
        """The client keeps its remembered file beside itself: run a copy in our own folder.
        The copy finds its libraries through the build tree's RPATH; the main frame's module
        it loads from its own folder, so the module goes beside it."""
        folder = os.path.join(self.root, "app")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, os.path.basename(program))
        shutil.copy2(program, target)
        if module and os.path.exists(module):
            shutil.copy2(module, os.path.join(folder, os.path.basename(module)))
        return target

    def stop(self):
        self._session.stop()
        shutil.rmtree(self.root, ignore_errors=True)
