# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""Reads a page's own paint and load timing through Qt WebEngine's remote debugging port.

Both the client and the yardsticks run with QTWEBENGINE_REMOTE_DEBUGGING, so the moment a page
first painted (its first-contentful-paint entry: performance.timeOrigin + startTime) or
finished loading (performance.timing.loadEventEnd), in milliseconds since the epoch, comes
from the page itself, without any hook in the program.
"""
import base64
import json
import os
import socket
import struct
import time
import urllib.parse
import urllib.request

_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _targets(port):
    with _opener.open(f"http://127.0.0.1:{port}/json", timeout=2) as r:
        return json.load(r)


def _recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("debugging connection closed")
        data += chunk
    return data


def _evaluate(ws_url, expression, await_promise=False):
    url = urllib.parse.urlparse(ws_url)
    with socket.create_connection((url.hostname, url.port), timeout=5) as sock:
        key = base64.b64encode(os.urandom(16)).decode()
        sock.sendall((f"GET {url.path} HTTP/1.1\r\nHost: {url.netloc}\r\nUpgrade: websocket\r\n"
                      f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += _recv_exact(sock, 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise ConnectionError("no websocket upgrade")
        payload = json.dumps({"id": 1, "method": "Runtime.evaluate",
                              "params": {"expression": expression,
                                         "returnByValue": True,
                                         "awaitPromise": await_promise}}).encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        else:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
        while True:
            b0, b1 = _recv_exact(sock, 2)
            length = b1 & 0x7F
            if length == 126:
                length = struct.unpack(">H", _recv_exact(sock, 2))[0]
            elif length == 127:
                length = struct.unpack(">Q", _recv_exact(sock, 8))[0]
            body = _recv_exact(sock, length)
            if b0 & 0x0F != 1:
                continue
            message = json.loads(body)
            if message.get("id") == 1:
                return message["result"]["result"].get("value")


def wait_load(port, path, timeout=30.0):
    """Epoch milliseconds at which the page whose address holds `path` finished loading."""
    deadline = time.monotonic() + timeout
    expression = "performance.timing.loadEventEnd"
    while time.monotonic() < deadline:
        try:
            for target in _targets(port):
                if target.get("type") == "page" and path in target.get("url", ""):
                    value = _evaluate(target["webSocketDebuggerUrl"], expression)
                    if value:
                        return float(value)
        except (OSError, ValueError, KeyError, ConnectionError):
            pass  # not listening yet, or the page is being replaced
        time.sleep(0.05)
    return None


# Resolves with the document's address, time origin and first paints once it has its first
# contentful paint, or with null after a while (the caller asks again).
_PAINT = """new Promise(done => {
  const report = list => {
    const fcp = list.find(e => e.name === 'first-contentful-paint');
    if (!fcp)
      return false;
    const fp = performance.getEntriesByName('first-paint')[0];
    done({href: location.href, origin: performance.timeOrigin,
          fcp: performance.timeOrigin + fcp.startTime,
          fp: fp ? performance.timeOrigin + fp.startTime : null});
    return true;
  };
  if (report(performance.getEntriesByType('paint')))
    return;
  new PerformanceObserver((entries, observer) => {
    if (report(entries.getEntries()))
      observer.disconnect();
  }).observe({type: 'paint'});
  setTimeout(() => done(null), 500);
})"""


def first_paint(port, path, after_ms=0.0, timeout=30.0):
    """Epoch ms of the first contentful paint of the first document whose address holds
    `path` and which began after after_ms (a new navigation, not the page shown before);
    None when none painted in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            for target in _targets(port):
                if target.get("type") != "page" or path not in target.get("url", ""):
                    continue
                value = _evaluate(target["webSocketDebuggerUrl"], _PAINT, await_promise=True)
                if value and path in value["href"] and value["origin"] >= after_ms - 5:
                    return float(value["fcp"])
        except (OSError, ValueError, KeyError, TypeError, ConnectionError):
            pass  # not listening yet, or the page is being replaced
        time.sleep(0.02)
    return None
