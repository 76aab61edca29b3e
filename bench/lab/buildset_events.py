"""The moment each buildset completes, from the master's own event stream
(its websocket at /ws), so that timing a lab run costs the master one
message per buildset instead of a poll every tenth of a second.

A minimal websocket client (RFC 6455) on the standard library: text frames
only, the client's frames masked, the server's pings answered."""

import base64
import json
import os
import socket
import struct
import time

TEXT, CLOSE, PING, PONG = 0x1, 0x8, 0x9, 0xA
FIN = 0x80
MASKED = 0x80
READ_TIMEOUT_SECONDS = 1


class BuildsetEvents:
    """Subscribed to the completion of every buildset; `completed_at(bsid)`
    is the monotonic time the event arrived."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buffer = b""
        self.completed = {}
        self._handshake(port)
        self._send(TEXT, json.dumps({"cmd": "startConsuming", "_id": 1,
                                     "path": "buildsets/*/complete"}).encode())
        while True:
            message = self._next_message(time.monotonic() + 30)
            if message.get("_id") == 1:
                break
        if message.get("code") != 200:
            raise AssertionError(f"the master refused the subscription: {message}")
        self.socket.settimeout(READ_TIMEOUT_SECONDS)

    def close(self):
        self.socket.close()

    def completed_at(self, bsid, deadline):
        while bsid not in self.completed:
            self._next_message(deadline)
        return self.completed.pop(bsid)

    def _handshake(self, port):
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall((f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                             f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                             "\r\n").encode())
        while b"\r\n\r\n" not in self.buffer:
            self._receive(time.monotonic() + 30)
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if not head.startswith(b"HTTP/1.1 101"):
            raise AssertionError(f"no websocket at /ws: {head.decode(errors='replace')}")

    def _next_message(self, deadline):
        """The next text message, decoded; a completion is noted on the way."""
        while True:
            opcode, payload = self._frame(deadline)
            if opcode == PING:
                self._send(PONG, payload)
            elif opcode == CLOSE:
                raise AssertionError("the master closed the event stream")
            elif opcode == TEXT:
                message = json.loads(payload)
                if str(message.get("k", "")).endswith("/complete"):
                    self.completed[message["m"]["bsid"]] = time.monotonic()
                return message

    def _frame(self, deadline):
        head = self._exactly(2, deadline)
        length = head[1] & 0x7F
        if length == 126:
            (length,) = struct.unpack("!H", self._exactly(2, deadline))
        elif length == 127:
            (length,) = struct.unpack("!Q", self._exactly(8, deadline))
        # A fragmented message would need joining; the master sends none.
        return head[0] & 0x0F, self._exactly(length, deadline)

    def _exactly(self, count, deadline):
        while len(self.buffer) < count:
            self._receive(deadline)
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def _receive(self, deadline):
        if time.monotonic() > deadline:
            raise AssertionError("no event from the master in time")
        try:
            data = self.socket.recv(65536)
        except socket.timeout:
            return
        if not data:
            raise AssertionError("the master ended the event stream")
        self.buffer += data

    def _send(self, opcode, payload):
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            head = struct.pack("!BB", FIN | opcode, MASKED | length)
        else:
            head = struct.pack("!BBH", FIN | opcode, MASKED | 126, length)
        masked = bytes(byte ^ mask[index % 4] for index, byte in enumerate(payload))
        self.socket.sendall(head + mask + masked)
