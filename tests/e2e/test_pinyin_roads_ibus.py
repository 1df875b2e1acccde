"""The roads of pinyin_roads.py with IBus and its libpinyin engine."""

import unittest

from .harness import DisplayTestCase
from .harness.input_method import InputMethod
from .pinyin_roads import PinyinRoads


class PinyinRoadsWithIBus(PinyinRoads, DisplayTestCase):
    INPUT_METHOD = InputMethod


if __name__ == "__main__":
    unittest.main()
