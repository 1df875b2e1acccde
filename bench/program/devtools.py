"""The same built page in Chromium's app mode, driven over the DevTools protocol with nothing but
the standard library: a local HTTP server for the page files, Chromium itself, and a small
WebSocket client for the protocol."""

import base64
import contextlib
import functools
import http.server
import json
import multiprocessing
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request

from tests.e2e.harness import processes, wait_for

from .common import BASE_ENV

CHROMIUM = "/usr/bin/chromium"

# Module scripts are refused unless they come with a JavaScript content type.
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".woff2": "font/woff2",
}


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **CONTENT_TYPES}

    def log_message(self, *args):
        pass


class _QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that drops a connection it no longer needs (the favicon's) is no fault.
        pass


def _serve(folder, ready):
    # Only this machine can reach it, and it serves the built page's folder and nothing else.
    server = _QuietServer(("127.0.0.1", 0), functools.partial(_QuietHandler, directory=folder))
    ready.send(server.server_address[1])
    ready.close()
    server.serve_forever()


class PageServer:
    """Serves the page files of one folder on a free local port, from a process of its own: the
    benchmark's own work (capturing pictures holds Python's interpreter lock) must not delay the
    browser's requests."""

    def __init__(self, folder):
        context = multiprocessing.get_context("fork")
        receiving, sending = context.Pipe(duplex=False)
        self.process = context.Process(target=_serve, args=(folder, sending), daemon=True)
        self.process.start()
        sending.close()
        if not receiving.poll(30):
            self.close()
            raise RuntimeError("the page server did not start")
        self.port = receiving.recv()
        receiving.close()
        self.url = f"http://127.0.0.1:{self.port}/index.html"

    def close(self):
        self.process.terminate()
        self.process.join(timeout=10)


def app_command(url, profile, size, position, extra=()):
    """Debian's Chromium showing one page URL in app mode, as a user would start it, less what reaches
    out to the network or asks questions on a first run. The profile folder is made afresh."""
    os.makedirs(os.path.join(profile, "Default"))
    # Translation is offered because the browser's language is not the page's; a user of this
    # Chinese page would not be asked, and the offer is a bubble of its own drawn over the page.
    with open(os.path.join(profile, "Default", "Preferences"), "w") as f:
        json.dump({"translate": {"enabled": False}}, f)
    # There is no GPU under Xvfb; Chromium is told so (--disable-gpu) rather than left to find out.
    command = [CHROMIUM, f"--app={url}", f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
               "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic",
               "--disable-gpu", "--password-store=basic", "--force-device-scale-factor=1",
               f"--window-size={size[0]},{size[1]}", f"--window-position={position[0]},{position[1]}", *extra]
    # Chromium's sandbox refuses to run as root; as another user it stays on, as it would for them.
    # Without it Chromium shows a bar warning of the flag, which --test-type leaves out, so the
    # window shows what a user's would.
    if os.geteuid() == 0:
        command += ["--no-sandbox", "--test-type"]
    return command


class DevToolsError(RuntimeError):
    pass


class WebSocket:
    """A client WebSocket carrying text messages: enough for the DevTools protocol."""

    def __init__(self, url, timeout=600.0):
        parts = urllib.parse.urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        # No Origin header: Chromium checks the origin of browser pages only when one is sent.
        self.sock.sendall((f"GET {parts.path} HTTP/1.1\r\nHost: {parts.netloc}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           ).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise DevToolsError("the DevTools socket closed during the handshake")
            head += chunk
        head, self.buffer = head.split(b"\r\n\r\n", 1)
        if not head.startswith(b"HTTP/1.1 101"):
            raise DevToolsError("DevTools refused the WebSocket: " + head.split(b"\r\n")[0].decode(errors="replace"))

    def close(self):
        self.sock.close()

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        length = len(payload)
        if length < 126:
            header += bytes([0x80 | length])
        elif length < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", length)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", length)
        # A client masks every frame it sends, as the protocol requires.
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i & 3] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(max(65536, count - len(self.buffer)))
            if not chunk:
                raise DevToolsError("the DevTools socket closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self):
        """The next whole text message; control frames are answered or reported on the way."""
        message = b""
        while True:
            first, second = self._read(2)
            opcode, length = first & 0x0F, second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(length)
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0x8:
                raise DevToolsError("DevTools closed the socket")
            if opcode in (0x0, 0x1):
                message += payload
                if first & 0x80:
                    return message.decode()


class Tab:
    """One page target of a browser, driven by DevTools commands."""

    def __init__(self, websocket_url):
        self.socket = WebSocket(websocket_url)
        self.next_id = 1
        self.events = []

    def close(self):
        self.socket.close()

    def call(self, method, **params):
        call_id = self.next_id
        self.next_id += 1
        self.socket.send(json.dumps({"id": call_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.receive())
            if message.get("id") == call_id:
                if "error" in message:
                    raise DevToolsError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_for_page(self, url, timeout=60.0):
        """Waits until the tab shows the URL, loaded: a tab that DevTools lists may still hold the
        empty document it opened with, where the page's storage is out of reach."""
        wait_for(lambda: self.evaluate("[location.href, document.readyState]") == [url, "complete"],
                         timeout=timeout, what=f"the tab to load {url}")

    def evaluate(self, expression):
        """Evaluates an expression in the page (awaiting it when it is a promise) and returns its value."""
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise DevToolsError(f"page script failed: {result['exceptionDetails']}")
        return result["result"].get("value")


class Chromium:
    """Chromium in app mode on the given display (app_command), reachable over DevTools."""

    def __init__(self, display_name, url, size, position, env=None):
        self.folder = tempfile.mkdtemp(prefix="qm-bench-chromium-")
        self.profile_folder = os.path.join(self.folder, "profile")
        self.log = os.path.join(self.folder, "stderr")
        environment = dict(os.environ)
        environment.pop("WAYLAND_DISPLAY", None)
        environment.update(BASE_ENV)
        environment.update({"DISPLAY": display_name})
        environment.update(env or {})
        # Chromium picks the DevTools port itself and writes it into the profile, so that two
        # browsers starting at once cannot be handed the same one.
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                app_command(url, self.profile_folder, size, position, ["--remote-debugging-port=0"]),
                env=environment, stdout=subprocess.DEVNULL, stderr=log)
        self.url = url
        self.tabs = []

    def pid(self):
        return self.process.pid

    def tab(self, timeout=60.0):
        """The page target showing the URL, once DevTools lists it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(os.path.join(self.profile_folder, "DevToolsActivePort")) as f:
                    port = int(f.readline())
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=2) as r:
                    for target in json.load(r):
                        if target.get("type") == "page" and target.get("url", "").startswith(self.url):
                            self.tabs.append(Tab(target["webSocketDebuggerUrl"]))
                            return self.tabs[-1]
            except (OSError, ValueError):
                pass
            if self.process.poll() is not None:
                with open(self.log, errors="replace") as f:
                    said = f.read()[-2000:]
                raise DevToolsError(f"Chromium ended with status {self.process.returncode}: {said}")
            time.sleep(0.1)
        raise TimeoutError("Chromium did not list the page")

    def close(self):
        """Closes its tabs' connections and ends the browser."""
        for tab in self.tabs:
            tab.close()
        processes.end_tree(self.process.pid)
        self.process.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)


def app_frame(display_name, server):
    """How much wider and taller Chromium's app window is than the page's viewport (its own frame),
    from one launch showing the served page."""
    with contextlib.closing(Chromium(display_name, server.url, (800, 600), (0, 0))) as browser:
        tab = browser.tab()
        tab.wait_for_page(server.url)
        return tuple(tab.evaluate("[outerWidth - innerWidth, outerHeight - innerHeight]"))
