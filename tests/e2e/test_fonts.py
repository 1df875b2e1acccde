"""The page's Chinese labels are drawn with glyphs, not as the empty boxes that stand for missing ones
(Debian installs no Chinese font by default; scripts/setup.sh installs fonts-noto-cjk)."""

import unittest

from .harness import Program

# Draws texts in the page's own font on a canvas and compares the pictures. A character that no
# font has is drawn as the same empty box whatever it is, so a label made of such boxes looks
# exactly like as many characters from the private use planes.
DRAWN_ALIKE = """
    const canvas = document.createElement('canvas');
    canvas.width = 160;
    canvas.height = 40;
    const g = canvas.getContext('2d');
    g.font = '24px ' + getComputedStyle(document.body).fontFamily;
    g.fillStyle = '#fff';
    const draw = (text) => { g.clearRect(0, 0, 160, 40); g.fillText(text, 0, 30); return canvas.toDataURL(); };
    return arguments[0].map(([a, b]) => draw(a) === draw(b));"""


class ChineseLabels(unittest.TestCase):
    def test_labels_are_drawn_with_chinese_glyphs(self):
        with Program() as program:
            label = program.run("return document.getElementById('addPromptBtn').textContent.replace(/[^\\u4e00-\\u9fff]/g, '');")
            self.assertEqual(label, "新建预设")
            boxes = "\U0010fffd\U0010fffc\U0010fffb\U0010fffa"
            same_missing, label_as_boxes = program.run(DRAWN_ALIKE, [[boxes, boxes[::-1]], [label, boxes]])
            self.assertTrue(same_missing, "missing characters should all be drawn as the same box")
            self.assertFalse(label_as_boxes, "the label is drawn as empty boxes: no Chinese font is installed")
            program.screenshot("chinese-labels.png")


if __name__ == "__main__":
    unittest.main()
