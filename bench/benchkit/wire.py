# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""What passes between the programs and the demo service, seen on the loopback device.

A packet socket on `lo` (root, or CAP_NET_RAW) gets a copy of every TCP segment to and from
the service's port, with the kernel's own time stamp: the moment the sign-in reply left the
service, when the client closed the connection after reading it, when each page was asked for.
Nothing in the programs or the service is changed, nothing is slowed down. Without the right
to open such a socket, `Wire.start()` returns False and the figures that need it fall back to
the service's request log.
"""
import ctypes
import re
import socket
import struct
import threading

_ETH_P_ALL = 0x0003
_SO_TIMESTAMPNS = 35
_SO_ATTACH_FILTER = 26
_PACKET_HOST = 0  # the copy of a loopback segment as it arrives, not as it is sent
_FIN, _RST = 0x01, 0x04


def _port_filter(port):
    """Classic BPF: IPv4 TCP segments (unfragmented) from or to `port`; the kernel drops the
    rest, so a busy loopback costs this process nothing."""
    code = [
        (0x28, 0, 0, 12),  # ldh [12]: ether type
        (0x15, 0, 10, 0x800),  # IPv4, else drop
        (0x30, 0, 0, 23),  # ldb [23]: protocol
        (0x15, 0, 8, 6),  # TCP, else drop
        (0x28, 0, 0, 20),  # ldh [20]: fragment
        (0x45, 6, 0, 0x1FFF),  # a later fragment: drop
        (0xB1, 0, 0, 14),  # x = IP header length
        (0x48, 0, 0, 14),  # ldh [x + 14]: source port
        (0x15, 2, 0, port),  # accept
        (0x48, 0, 0, 16),  # ldh [x + 16]: destination port
        (0x15, 0, 1, port),  # accept, else drop
        (0x06, 0, 0, 0x40000),  # accept
        (0x06, 0, 0, 0),  # drop
    ]
    program = ctypes.create_string_buffer(b"".join(struct.pack("HBBI", *c) for c in code))
    return program, struct.pack("HL", len(code), ctypes.addressof(program))


class Segment:
    """One TCP segment: its payload's first 512 bytes and its whole length."""
    __slots__ = ("at_ms", "to_service", "peer", "flags", "payload", "length")

    def __init__(self, at_ms, to_service, peer, flags, payload, length):
        self.at_ms, self.to_service, self.peer = at_ms, to_service, peer
        self.flags, self.payload, self.length = flags, payload, length


class Wire:
    def __init__(self, port):
        self.port = port
        self.segments = []
        self._lock = threading.Lock()
        self._sock = None
        self._thread = None
        self._stop = False

    def start(self):
        try:
            sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(_ETH_P_ALL))
        except OSError:
            return False
        self._program, fprog = _port_filter(self.port)
        sock.setsockopt(socket.SOL_SOCKET, _SO_ATTACH_FILTER, fprog)
        sock.setsockopt(socket.SOL_SOCKET, _SO_TIMESTAMPNS, 1)
        sock.bind(("lo", 0))
        sock.settimeout(0.2)
        self._sock = sock
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        return True

    def stop(self):
        self._stop = True
        if self._thread:
            self._thread.join()
            self._sock.close()

    def _read(self):
        while not self._stop:
            try:
                data, ancillary, _, address = self._sock.recvmsg(65536, socket.CMSG_SPACE(16))
            except socket.timeout:
                continue
            except OSError:
                return
            if address[2] != _PACKET_HOST:
                continue
            at_ms = None
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == _SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", value[:16])
                    at_ms = seconds * 1e3 + nanoseconds / 1e6
            segment = self._parse(data, at_ms)
            if segment:
                with self._lock:
                    self.segments.append(segment)

    def _parse(self, frame, at_ms):
        if len(frame) < 34 or frame[12:14] != b"\x08\x00" or frame[23] != 6:
            return None
        ip = frame[14:]
        ihl = (ip[0] & 0x0F) * 4
        total = struct.unpack(">H", ip[2:4])[0]
        tcp = ip[ihl:total]
        source, destination = struct.unpack(">HH", tcp[:4])
        offset = (tcp[12] >> 4) * 4
        to_service = destination == self.port
        if not to_service and source != self.port:
            return None
        return Segment(at_ms, to_service, source if to_service else destination, tcp[13],
                       bytes(tcp[offset:offset + 512]), len(tcp) - offset)

    def _since(self, since_ms):
        with self._lock:
            return [s for s in self.segments if s.at_ms is not None and s.at_ms >= since_ms]

    def requests(self, path_prefix, since_ms):
        """(arrival ms, client port) of each GET whose path starts with path_prefix."""
        wanted = b"GET /" + path_prefix.encode()
        return [(s.at_ms, s.peer) for s in self._since(since_ms)
                if s.to_service and s.payload.startswith(wanted)]

    def exchange(self, path_prefix, since_ms):
        """The first GET for path_prefix since since_ms and what followed on its connection:
        request (arrival), reply_first (first byte of the answer leaving the service),
        reply_last (its last byte, by Content-Length), client_closed (the client's FIN or
        RST). Epoch ms; a dict without the parts not seen (empty when no such request)."""
        found = self.requests(path_prefix, since_ms)
        if not found:
            return {}
        request_ms, peer = found[0]
        seen = {"request": request_ms}
        expected, received = None, 0
        for s in self._since(request_ms):
            if s.peer != peer:
                continue
            if not s.to_service and s.length:
                if "reply_first" not in seen:
                    seen["reply_first"] = s.at_ms
                    head_end = s.payload.find(b"\r\n\r\n")
                    length = re.search(rb"(?i)\r\ncontent-length:\s*(\d+)", s.payload)
                    if head_end >= 0 and length:
                        expected = head_end + 4 + int(length.group(1))
                received += s.length
                if expected is None or received >= expected:
                    seen["reply_last"] = s.at_ms
            if s.to_service and s.flags & (_FIN | _RST) and "reply_first" in seen:
                seen.setdefault("client_closed", s.at_ms)
        return seen
