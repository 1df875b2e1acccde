// The style sheet where layout and visibility matter: the scroll area's share of the window,
// its translucent background, the hidden dialog and overlay, edit mode and the Windows caption.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.mjs';

// Sets the body classes that the panel's toggling would set, so only the sheet is under test.
function setBodyClasses(page, classes) {
  return page.evaluate((on) => {
    for (const [name, value] of Object.entries(on)) document.body.classList.toggle(name, value);
    document.getElementById('settingsPanel').classList.toggle('collapsed', !on['settings-open']);
  }, classes);
}

function box(page, selector) {
  return page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, height: r.height };
  });
}

const HEIGHTS = [
  { windows: false, open: false, height: 480, area: (h) => 0.45 * h - 44 },
  { windows: false, open: true, height: 480, area: (h) => 0.45 * h - 44 },
  { windows: false, open: false, height: 800, area: (h) => 0.45 * h - 44 },
  { windows: true, open: true, height: 480, area: (h) => 0.4 * h },
  { windows: true, open: true, height: 800, area: (h) => 0.4 * h },
  // Collapsed on Windows the area takes what the 28 px bar and the control bar leave.
  { windows: true, open: false, height: 480, area: null },
  { windows: true, open: false, height: 120, area: () => 60 },
];

for (const c of HEIGHTS) {
  const name = `${c.windows ? 'Windows' : 'elsewhere'}, panel ${c.open ? 'open' : 'collapsed'}, ${c.height} px high`;
  test(`scroll area height: ${name}`, async () => {
    const { page, close } = await openPage({ windows: c.windows, viewport: { width: 1080, height: c.height } });
    try {
      await setBodyClasses(page, { 'settings-open': c.open });
      const area = await box(page, '#scrollArea');
      const bar = await box(page, '.drag-handle');
      const controls = await box(page, '.control-bar');
      assert.equal(bar.height, c.windows ? 28 : 44);
      assert.equal(area.top, bar.bottom);
      const expected = c.area ? c.area(c.height) : c.height - bar.height - controls.height;
      assert.ok(Math.abs(area.height - expected) < 0.5, `area ${area.height} px, expected ${expected} px`);
      assert.equal(controls.top, area.bottom);
      assert.equal(await page.isVisible('#settingsPanel'), c.open);
    } finally {
      await close();
    }
  });
}

test('scroll area background follows --bg-alpha, 0.7 while unset', async (t) => {
  const background = (page) =>
    page.evaluate(() => getComputedStyle(document.getElementById('scrollArea')).backgroundColor);
  for (const windows of [false, true]) {
    await t.test(windows ? 'Windows' : 'elsewhere', async () => {
      const { page, close } = await openPage({ windows });
      try {
        await page.evaluate(() => document.documentElement.style.removeProperty('--bg-alpha'));
        assert.equal(await background(page), 'rgba(0, 0, 0, 0.7)');
        await page.evaluate(() => document.documentElement.style.setProperty('--bg-alpha', '0'));
        assert.equal(await background(page), 'rgba(0, 0, 0, 0)');
        const page_backgrounds = await page.evaluate(() =>
          [document.documentElement, document.body].map((e) => getComputedStyle(e).backgroundColor),
        );
        const expected = windows ? 'rgba(0, 0, 0, 0)' : 'rgb(0, 0, 0)';
        assert.deepEqual(page_backgrounds, [expected, expected]);
      } finally {
        await close();
      }
    });
  }
});

test('the hidden attribute hides the help dialog and the countdown overlay', async () => {
  const { page, close } = await openPage();
  try {
    const displays = () =>
      page.evaluate(() =>
        ['helpModal', 'countdownOverlay'].map((id) => getComputedStyle(document.getElementById(id)).display),
      );
    assert.deepEqual(await displays(), ['none', 'none']);
    await page.evaluate(() => {
      for (const id of ['helpModal', 'countdownOverlay']) document.getElementById(id).hidden = false;
    });
    assert.deepEqual(await displays(), ['flex', 'block']);
  } finally {
    await close();
  }
});

test('edit mode shows the text from the top, unmirrored, whatever the inline transform', async () => {
  const { page, close } = await openPage({ storage: { prompts: [{ id: 'a', title: 'A', text: '第一行\n第二行' }] } });
  try {
    const look = () =>
      page.evaluate(() => {
        const content = document.getElementById('scrollContent');
        const style = getComputedStyle(content);
        return {
          transform: style.transform,
          textAlign: style.textAlign,
          top: content.getBoundingClientRect().top - document.getElementById('scrollArea').getBoundingClientRect().top,
        };
      });
    await page.evaluate(() => {
      const content = document.getElementById('scrollContent');
      content.classList.add('mirrored');
      content.style.transform = 'translateY(-300px) scaleX(-1)';
      document.body.classList.add('editing');
    });
    assert.deepEqual(await look(), { transform: 'none', textAlign: 'left', top: 0 });

    await page.evaluate(() => document.body.classList.remove('editing'));
    const playing = await look();
    assert.equal(playing.transform, 'matrix(-1, 0, 0, 1, 0, -300)');
    assert.equal(playing.textAlign, 'center');
  } finally {
    await close();
  }
});

const HOVERED = [
  { windows: false, selector: '#settingsToggle', set: 'active', background: 'rgba(74, 158, 255, 0.4)' },
  { windows: true, selector: '#settingsToggle', set: 'active', background: 'rgba(74, 158, 255, 0.4)' },
  { windows: true, selector: '#playPauseBtn', set: 'playing', background: 'rgba(251, 191, 36, 0.3)' },
];

for (const c of HOVERED) {
  test(`${c.selector}.${c.set} keeps its colour under the pointer (${c.windows ? 'Windows' : 'elsewhere'})`, async () => {
    const { page, close } = await openPage({ windows: c.windows });
    try {
      await page.$eval(c.selector, (e, name) => e.classList.add(name), c.set);
      await page.hover(c.selector);
      assert.equal(await page.$eval(c.selector, (e) => e.matches(':hover')), true);
      assert.equal(await page.$eval(c.selector, (e) => getComputedStyle(e).backgroundColor), c.background);
    } finally {
      await close();
    }
  });
}

test('on Windows the top bar is the caption and its buttons and the scroll area are not', async () => {
  const { page, close } = await openPage({ windows: true });
  try {
    const regions = await page.evaluate(() => {
      const region = (selector) => getComputedStyle(document.querySelector(selector)).getPropertyValue('app-region');
      return ['.drag-handle', '.drag-spacer', '#settingsToggle', '#helpBtn', '#closeBtn', '#scrollArea'].map(region);
    });
    assert.deepEqual(regions, ['drag', 'drag', 'no-drag', 'no-drag', 'no-drag', 'no-drag']);
  } finally {
    await close();
  }
});
