# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""A running client's own steps as far as the system shows them: writes of its remembered file
(inotify on its folder) and the locks it holds (/proc/locks, read every millisecond)."""
import ctypes
import os
import select
import struct
import threading
import time

_IN_CLOSE_WRITE = 0x08
_IN_MOVED_TO = 0x80
_IN_NONBLOCK = 0o4000
_libc = ctypes.CDLL(None, use_errno=True)


class ClientWatch:
    """Started with the client; `writes` holds (epoch ms, name) of every file written into the
    folder (a replaced file arrives as a rename), `locks` the epoch ms at which each exclusive
    lock of `pid` was first seen, by inode."""

    def __init__(self, pid, folder):
        self.pid = pid
        self.folder = folder
        self.writes = []
        self.locks = {}
        self._stop = False
        self._fd = _libc.inotify_init1(_IN_NONBLOCK)
        if self._fd >= 0:
            _libc.inotify_add_watch(self._fd, os.fsencode(folder), _IN_CLOSE_WRITE | _IN_MOVED_TO)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def stop(self):
        self._stop = True
        self._thread.join()
        if self._fd >= 0:
            os.close(self._fd)

    def written(self, name):
        """Epoch ms of each time the file `name` was written, in order."""
        return [at for at, n in self.writes if n == name]

    def locks_by_name(self, folder):
        """{file name: epoch ms at which the client was first seen holding an exclusive lock on
        it} for the files in folder."""
        found = {}
        for name in os.listdir(folder):
            try:
                inode = os.stat(os.path.join(folder, name)).st_ino
            except OSError:
                continue
            if inode in self.locks:
                found[name] = self.locks[inode]
        return found

    def _run(self):
        pid = f" {self.pid} "
        while not self._stop:
            if self._fd >= 0 and select.select([self._fd], [], [], 0.001)[0]:
                at = time.time() * 1e3
                data = os.read(self._fd, 65536)
                while data:
                    _, _, _, length = struct.unpack("iIII", data[:16])
                    name = data[16:16 + length].rstrip(b"\0").decode(errors="replace")
                    self.writes.append((at, name))
                    data = data[16 + length:]
            elif self._fd < 0:
                time.sleep(0.001)
            try:
                with open("/proc/locks") as f:
                    text = f.read()
            except OSError:
                continue
            at = time.time() * 1e3
            # "1: FLOCK  ADVISORY  WRITE 4711 00:2a:123456 0 EOF"
            for line in text.splitlines():
                if pid not in line or "WRITE" not in line:
                    continue
                fields = line.split()
                if len(fields) >= 6 and fields[1] == "FLOCK" and fields[4] == str(self.pid):
                    inode = int(fields[5].rsplit(":", 1)[1])
                    self.locks.setdefault(inode, at)
