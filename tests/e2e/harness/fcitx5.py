"""fcitx5 with its pinyin (Debian's fcitx5, fcitx5-chinese-addons, fcitx5-frontend-gtk3 and
fcitx5-pinyin) as a real input method for a test; see input_method.py for what it offers.

fcitx5 draws its candidate window itself and serves GTK programs over the session bus. Its
configuration is written before it starts: one group holding the keyboard and pinyin, pinyin
active in every new input context (so that no `fcitx5-remote -o` is needed for each), and no
popup naming the input method at a focus change, which would show as a window of its own. The
addons a test session has no use for are left out: the IBus and fcitx4 frontends (which would
take IBus's or fcitx4's name on the bus), the clipboard (which would watch the X clipboard that
tests own), the tray, the notifications and Wayland."""

import os

from .input_method import InputMethodRun

PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""
CONFIG = """[Behavior]
ActiveByDefault=True
ShareInputState=No
ShowInputMethodInformation=False
showInputMethodInformationWhenFocusIn=False
"""
LEFT_OUT = ("ibusfrontend", "fcitx4frontend", "clipboard", "notificationitem", "kimpanel", "notifications",
            "wayland", "waylandim")


class Fcitx5(InputMethodRun):
    """fcitx5 with pinyin active in every input context, for programs on the display."""

    name = "fcitx5"

    def _start(self):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "fcitx5")
        os.makedirs(folder)
        for name, text in (("profile", PROFILE), ("config", CONFIG)):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        # In the foreground (-D), so that it stays this process's child.
        self.daemon = self._spawn(["fcitx5", "-D", "--disable=" + ",".join(LEFT_OUT)])

    def _candidate_process(self):
        return self.daemon.pid if self.daemon.poll() is None else None

    def program_env(self):
        return {
            "GTK_IM_MODULE": "fcitx",
            "XMODIFIERS": "@im=fcitx",
            "DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"],
        }
