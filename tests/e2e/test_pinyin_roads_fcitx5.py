"""The roads of pinyin_roads.py with fcitx5 and its pinyin."""

import unittest

from .harness import DisplayTestCase
from .harness.fcitx5 import Fcitx5
from .pinyin_roads import PinyinRoads


class PinyinRoadsWithFcitx5(PinyinRoads, DisplayTestCase):
    INPUT_METHOD = Fcitx5


if __name__ == "__main__":
    unittest.main()
