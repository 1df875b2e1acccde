"""Watches a program's windows on the X server: when they appear and disappear, and every picture
a window shows, each timed on the monotonic clock as it arrives.

Pictures are taken when the X server reports damage to the window (the DAMAGE extension), so
nothing is polled: each repaint of the window is followed by one capture of the window's pixels.
Only pictures that differ from the one before are kept, compressed."""

import array
import functools
import select
import time
import zlib

from Xlib import X, display as xdisplay
from Xlib.ext import damage, xtest
from Xlib import XK

# Pictures are compared in blocks of 16 pixels of one row; two pictures are taken as the same
# when at most this share of blocks differs. It lets GTK's overlay scrollbar indicator, a strip a
# few pixels wide that fades in and out for two seconds after a page is shown, differ while the
# page itself must be the same.
BLOCK_BYTES = 16 * 4
SAME_PICTURE_SHARE = 0.01


# Before anything is drawn a new window holds the server's black background, then the clear
# transparent background that the program paints under the page.
NOTHING_DRAWN = {0x00000000, 0xFF000000}


class Picture:
    """One captured picture of a window (or of a rectangle of it), compressed."""

    def __init__(self, time_, pixels):
        self.time = time_
        self.packed = zlib.compress(pixels, 1)
        self.size = len(pixels)
        self.crc = zlib.crc32(pixels)

    def pixels(self):
        return zlib.decompress(self.packed)

    @functools.cached_property
    def blank(self):
        """True when the picture holds nothing but an empty window's pixels."""
        return set(array.array("I", self.pixels())) <= NOTHING_DRAWN


def same_picture(a, b):
    """True when the pictures differ in at most SAME_PICTURE_SHARE of their blocks."""
    if a.crc == b.crc:
        return True
    if a.size != b.size:
        return False
    pa, pb = memoryview(a.pixels()), memoryview(b.pixels())
    blocks = (a.size + BLOCK_BYTES - 1) // BLOCK_BYTES
    allowed = int(blocks * SAME_PICTURE_SHARE)
    differing = 0
    for start in range(0, a.size, BLOCK_BYTES):
        if pa[start:start + BLOCK_BYTES] != pb[start:start + BLOCK_BYTES]:
            differing += 1
            if differing > allowed:
                return False
    return True


class Screen:
    """One connection to the X server that reports windows appearing and captures their pictures."""

    def __init__(self, display_name):
        self.x = xdisplay.Display(display_name)
        # The DAMAGE extension refuses every request of a client that has not agreed a version.
        self.x.damage_query_version()
        self.root = self.x.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.pid_atom = self.x.intern_atom("_NET_WM_PID")
        self.damage_event = self.x.extension_event.DamageNotify
        self.x.sync()
        # Top-level windows as the root reports them: (time, window) of each mapping since the
        # connection opened, and the time each one was unmapped or destroyed by its id.
        self.mapped = []
        self.unmapped = {}
        self._watched = {}      # window id -> (window, damage, rectangle, pictures)

    def close(self):
        self.x.close()

    # --- events ---------------------------------------------------------------
    def pump(self, timeout):
        """Handles every event that arrives within the timeout (at least those already queued)."""
        if not self.x.pending_events():
            ready, _, _ = select.select([self.x.fileno()], [], [], max(timeout, 0))
            if not ready:
                return
        while self.x.pending_events():
            event = self.x.next_event()
            now = time.monotonic()
            if event.type == X.MapNotify:
                self.mapped.append((now, event.window))
            elif event.type in (X.UnmapNotify, X.DestroyNotify):
                self.unmapped.setdefault(event.window.id, now)
            elif event.type == self.damage_event and event.drawable.id in self._watched:
                self._capture(event.drawable.id, now)

    def pid_of(self, window):
        try:
            prop = window.get_full_property(self.pid_atom, X.AnyPropertyType)
        except Exception:
            return None
        return prop.value[0] if prop and len(prop.value) else None

    def wait_for_window(self, pid, deadline, exclude=()):
        """The first top-level window of the process mapped since this connection opened, leaving out
        those in exclude and override-redirect ones (popups and menus)."""
        seen = 0
        while time.monotonic() < deadline:
            self.pump(deadline - time.monotonic())
            for when, window in self.mapped[seen:]:
                if window.id in exclude:
                    continue
                try:
                    if window.get_attributes().override_redirect:
                        continue
                except Exception:
                    continue
                if self.pid_of(window) == pid:
                    return when, window
            seen = len(self.mapped)
        raise TimeoutError(f"no window of process {pid} appeared")

    def window_of(self, pid):
        """A mapped top-level window of the process that exists already, or None."""
        for window in self.root.query_tree().children:
            try:
                if window.get_attributes().map_state == X.IsViewable and self.pid_of(window) == pid:
                    return window
            except Exception:
                continue
        return None

    # --- pictures --------------------------------------------------------------
    def watch(self, window, rectangle=None):
        """Captures the window, or a rectangle (x, y, width, height) of it, at each repaint from now on.
        The current picture is taken at once as the first."""
        if rectangle is None:
            geometry = window.get_geometry()
            rectangle = (0, 0, geometry.width, geometry.height)
        handle = window.damage_create(damage.DamageReportNonEmpty)
        self._watched[window.id] = (window, handle, rectangle, [])
        self.x.sync()
        self._capture(window.id, time.monotonic())

    def pictures(self, window):
        return self._watched[window.id][3]

    def stop_watching(self, window):
        _, handle, _, _ = self._watched.pop(window.id)
        self.x.damage_destroy(handle)
        self.x.sync()

    def _capture(self, window_id, when):
        window, handle, (x, y, width, height), pictures = self._watched[window_id]
        # Subtracting first re-arms the report, so a repaint during the capture is not missed.
        self.x.damage_subtract(handle)
        try:
            image = window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        except Exception:
            return
        picture = Picture(when, image.data)
        if not pictures or pictures[-1].crc != picture.crc:
            pictures.append(picture)

    def wait_until_still(self, window, quiet, deadline, since=None, drawn=False):
        """Pumps events until the window's picture has not changed for `quiet` seconds; returns the
        pictures. With `since`, the picture must first have changed at or after that time; with
        `drawn`, it must not be blank. Repaints that leave the picture as it was are no changes."""
        pictures = self.pictures(window)
        while True:
            now = time.monotonic()
            waiting = (drawn and pictures[-1].blank) or (since is not None and pictures[-1].time < since)
            if not waiting and now - pictures[-1].time >= quiet:
                return pictures
            if now > deadline:
                raise TimeoutError("the window did not change" if waiting else "the window kept changing")
            # A window still waiting for its change waits for the next repaint.
            remaining = deadline - now if waiting else quiet - (now - pictures[-1].time)
            self.pump(min(remaining, deadline - now) + 0.001)

    # --- input -------------------------------------------------------------------
    def press_key(self, name):
        """Presses and releases one key through XTEST; returns the time the press was sent."""
        keycode = self.x.keysym_to_keycode(XK.string_to_keysym(name))
        sent = time.monotonic()
        xtest.fake_input(self.x, X.KeyPress, keycode)
        xtest.fake_input(self.x, X.KeyRelease, keycode)
        self.x.sync()
        return sent


def first_settled(pictures, after=0.0):
    """The first picture taken at or after `after` that is the same (as same_picture decides) as the
    last picture, which is the window once it has stopped changing."""
    final = pictures[-1]
    for picture in pictures:
        if picture.time >= after and same_picture(picture, final):
            return picture
    return final
