// Appearance controls of the settings panel, what they apply and save, and the panel itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record, LINES } from './prompting.mjs';

function slide(page, id, value) {
  return page.evaluate(
    ([id, value]) => {
      const slider = document.getElementById(id);
      slider.value = value;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    [id, value],
  );
}

const applied = (page) =>
  page.evaluate(() => {
    const content = document.getElementById('scrollContent');
    return {
      fontSize: content.style.fontSize,
      color: content.style.color,
      lineHeight: content.style.lineHeight,
      mirrored: content.classList.contains('mirrored'),
      bgAlpha: document.documentElement.style.getPropertyValue('--bg-alpha'),
    };
  });

test('each slider stores its number, echoes its value and saves on every input', async (t) => {
  for (const { slider, label, key, value, shows } of [
    { slider: 'speedSlider', label: 'speedValue', key: 'scrollSpeed', value: '120', shows: {} },
    { slider: 'fontSizeSlider', label: 'fontSizeValue', key: 'fontSize', value: '60', shows: { fontSize: '60px' } },
    { slider: 'bgSlider', label: 'bgValue', key: 'bgTransparency', value: '30', shows: { bgAlpha: '0.7' } },
    { slider: 'bgSlider', label: 'bgValue', key: 'bgTransparency', value: '0', shows: { bgAlpha: '1' } },
    { slider: 'bgSlider', label: 'bgValue', key: 'bgTransparency', value: '100', shows: { bgAlpha: '0' } },
  ]) {
    await t.test(`${slider} to ${value}`, async (t) => {
      const h = await openPrompter(t, { storage: record([LINES]) });
      const before = await applied(h.page);
      await slide(h.page, slider, value);
      assert.equal((await h.saved()).settings[key], Number(value));
      assert.equal(await h.page.textContent(`#${label}`), value);
      assert.deepEqual(await applied(h.page), { ...before, ...shows });
    });
  }
});

test('the default transparency gives --bg-alpha in the script number form, with font size, colour and line height', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  assert.deepEqual(await applied(h.page), {
    fontSize: '48px',
    color: 'rgb(255, 255, 255)',
    lineHeight: '1.4',
    mirrored: false,
    bgAlpha: '0.30000000000000004',
  });
});

test('the keyboard on a slider saves each step', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await h.page.focus('#fontSizeSlider');
  await h.page.keyboard.press('ArrowRight');
  assert.equal((await h.saved()).settings.fontSize, 49);
  await h.page.keyboard.press('ArrowRight');
  assert.equal((await h.saved()).settings.fontSize, 50);
  assert.equal(await h.page.textContent('#fontSizeValue'), '50');
});

test('a speed change while playing takes effect at the next frame', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  await h.frameAfter(250);
  assert.equal(await h.offset(), 7.5);
  await slide(h.page, 'speedSlider', '120');
  await h.frameAfter(250);
  assert.equal(await h.offset(), 37.5);
});

test('a swatch click stores its colour, moves the ring and recolours the text', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await h.page.click('#colorSwatches .swatch:nth-child(4)');
  assert.equal((await h.saved()).settings.fontColor, '#4ade80');
  const active = await h.page.evaluate(() =>
    [...document.querySelectorAll('.swatch')].filter((s) => s.classList.contains('active')).map((s) => s.dataset.color),
  );
  assert.deepEqual(active, ['#4ade80']);
  assert.equal((await applied(h.page)).color, 'rgb(74, 222, 128)');
});

test('a stored colour that matches no swatch colours the text and marks none', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES], { settings: { fontColor: '#4ADE80' } }) });
  assert.equal(await h.page.locator('.swatch.active').count(), 0);
  assert.equal((await applied(h.page)).color, 'rgb(74, 222, 128)');
});

test('the mirror toggle saves, marks the content and mirrors the playing text at its next frame', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  await h.page.check('#mirrorToggle');
  assert.equal((await h.saved()).settings.mirrorMode, true);
  assert.equal((await applied(h.page)).mirrored, true);
  assert.equal(await h.transform(), 'translateY(0px)', 'the transform changes only with the next frame');
  await h.frameAfter(100);
  assert.equal(await h.transform(), 'translateY(-3px) scaleX(-1)');
});

test('the loop toggle saves, and with looping off the text stops at its end', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES], { settings: { scrollSpeed: 125 } }) });
  await h.page.uncheck('#loopToggle');
  assert.equal((await h.saved()).settings.loopPlayback, false);
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  const limit = await h.limit();
  await h.frameAfter(Math.ceil((limit * 1000) / 125) + 16);
  assert.equal(await h.offset(), limit);
  assert.equal((await h.playButton()).playing, false);
});

test('the gear button collapses the open panel and opens it again', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  const panel = () =>
    h.page.evaluate(() => ({
      collapsed: document.getElementById('settingsPanel').classList.contains('collapsed'),
      gear: document.getElementById('settingsToggle').classList.contains('active'),
      body: document.body.classList.contains('settings-open'),
    }));
  assert.deepEqual(await panel(), { collapsed: false, gear: false, body: false });
  await h.page.click('#settingsToggle');
  assert.deepEqual(await panel(), { collapsed: true, gear: false, body: false });
  await h.page.click('#settingsToggle');
  assert.deepEqual(await panel(), { collapsed: false, gear: true, body: true });
});
