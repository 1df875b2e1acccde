"""Nothing leaves the page origin: whatever the page holds (a paste of HTML from a web page, say),
no request reaches another server, while the page's own files still load."""

import socket
import threading
import unittest

from .harness import ProgramTestCase, wait_for


class Listener:
    """A TCP server on 127.0.0.1 that records every connection and the first bytes sent on it."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(64)
        self.port = self.socket.getsockname()[1]
        self.received = []
        self.lock = threading.Lock()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            connection.settimeout(1)
            try:
                first = connection.recv(80)
            except OSError:
                first = b""
            with self.lock:
                self.received.append(first)
            connection.close()

    def close(self):
        self.socket.close()


class PageOrigin(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.listener = Listener()
        cls.addClassCleanup(cls.listener.close)

    def test_subresources_towards_another_server_fail_and_send_nothing(self):
        base = f"http://127.0.0.1:{self.listener.port}"
        outcomes = self.program.run_async("""
            const [base, done] = arguments;
            const loaded = (element, attribute, url) => new Promise((resolve) => {
                element.addEventListener('load', () => resolve('load'));
                element.addEventListener('error', () => resolve('error'));
                element[attribute] = url;
                document.body.appendChild(element);
            });
            const link = document.createElement('link');
            link.rel = 'stylesheet';
            const socketOutcome = new Promise((resolve) => {
                const ws = new WebSocket(base.replace('http:', 'ws:') + '/socket');
                ws.onopen = () => resolve('open');
                ws.onerror = () => resolve('error');
            });
            Promise.all([
                loaded(document.createElement('img'), 'src', base + '/image.png'),
                loaded(link, 'href', base + '/style.css'),
                fetch(base + '/fetch').then(() => 'load', () => 'error'),
                socketOutcome,
                fetch(location.origin + '/index.html').then((r) => r.status, () => 'error'),
            ]).then(done);""", base)
        self.assertEqual(outcomes, ["error", "error", "error", "error", 200])

        # What a paste of HTML can hold besides: images in style and srcset, media, fonts, an
        # imported sheet, a frame, a beacon and an event stream. A request the page cannot see
        # fail would show at the listener; a further, plain image request marks the end.
        self.program.run("""
            const base = arguments[0];
            document.body.insertAdjacentHTML('beforeend', `
                <div style="background-image: url(${base}/background.png); width: 4px; height: 4px"></div>
                <img srcset="${base}/srcset.png 1x">
                <video src="${base}/video.mp4" autoplay muted></video>
                <audio src="${base}/audio.mp3" autoplay></audio>
                <iframe src="${base}/frame"></iframe>
                <link rel="preconnect" href="${base}/"><link rel="prefetch" href="${base}/prefetch">
                <style>@import url("${base}/import.css");
                       @font-face { font-family: qmRemote; src: url(${base}/font.woff); }
                       .qm-remote { font-family: qmRemote; }</style>
                <span class="qm-remote">墨</span>`);
            navigator.sendBeacon(base + '/beacon', 'x');
            new EventSource(base + '/events');""", base)
        marker = self.program.run_async("""
            const [base, done] = arguments;
            const image = new Image();
            image.onload = () => done('load');
            image.onerror = () => done('error');
            image.src = base + '/last.png';""", base)
        self.assertEqual(marker, "error")
        with self.listener.lock:
            self.assertEqual(self.listener.received, [])

    def test_the_page_and_its_own_files_still_load(self):
        wait_for(lambda: self.program.run("return document.querySelectorAll('#promptsList .prompt-row').length > 0;"),
                 what="the page script")
        sheets = self.program.run("return [...document.styleSheets].filter((s) => s.href).map((s) => s.cssRules.length > 0);")
        self.assertEqual(sheets, [True])


if __name__ == "__main__":
    unittest.main()
