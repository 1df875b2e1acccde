// Playback engine and countdown, driven through the control bar on a frozen fake clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record, LINES, firstLineInArea, pasteInto } from './prompting.mjs';

const PLAY_BLANK = '请输入或修改提示词文本';
const COUNTDOWN_BLANK = '请输入或导入提示词文本';

test('the first frame moves nothing and 250 ms at speed 30 move 7.5 px, in the exact transform text', async (t) => {
  for (const { mirrorMode, first, later } of [
    { mirrorMode: false, first: 'translateY(0px)', later: 'translateY(-7.5px)' },
    { mirrorMode: true, first: 'translateY(0px) scaleX(-1)', later: 'translateY(-7.5px) scaleX(-1)' },
  ]) {
    await t.test(`mirror ${mirrorMode}`, async (t) => {
      const h = await openPrompter(t, { storage: record([LINES], { settings: { mirrorMode } }) });
      await h.page.click('#playPauseBtn');
      assert.deepEqual(await h.playButton(), { text: '⏸', title: '暂停', playing: true });
      assert.deepEqual(await h.editing(), { body: false, editable: 'false' });
      await h.frameAfter(16);
      assert.equal(await h.transform(), first);
      await h.frameAfter(250);
      assert.equal(await h.transform(), later);
      assert.deepEqual(await h.pending(), { frames: 1, intervals: 0 });
      assert.deepEqual(h.errors, []);
    });
  }
});

test('with looping on, passing the limit wraps to exactly 0 and the next frame goes on from 0', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES], { settings: { scrollSpeed: 125 } }) });
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  const limit = await h.limit();
  // One long gap carries the text far past the limit in a single frame.
  await h.frameAfter(Math.ceil((limit * 1000) / 125) + 400);
  assert.equal(await h.transform(), 'translateY(0px)');
  await h.frameAfter(16);
  assert.equal(await h.transform(), 'translateY(-2px)');
  assert.deepEqual(await h.playButton(), { text: '⏸', title: '暂停', playing: true });
});

test('with looping off, playback stops at exactly the limit, enters edit mode and the next play starts from the top', async (t) => {
  const h = await openPrompter(t, {
    storage: record([LINES], { settings: { loopPlayback: false, scrollSpeed: 125 } }),
  });
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  const limit = await h.limit();
  await h.frameAfter(Math.ceil((limit * 1000) / 125) + 400);
  assert.equal(await h.transform(), `translateY(-${limit}px)`);
  assert.deepEqual(await h.playButton(), { text: '▶', title: '播放', playing: false });
  assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
  assert.deepEqual(await h.pending(), { frames: 0, intervals: 0 });

  await h.page.click('#playPauseBtn');
  assert.equal(await h.transform(), 'translateY(0px)', 'play at the end puts the text back below the area');
  await h.frameAfter(16);
  await h.frameAfter(16);
  assert.equal(await h.offset(), 2);
  assert.equal(await h.isEditing(), false);
  assert.equal((await h.playButton()).playing, true);
});

// A stop part-way, then a shorter text: the offset now lies past the new end, which counts as
// the end, so play starts from the top instead of stopping on its first frame.
test('play with the offset past the end of a text shortened meanwhile starts from the top', async (t) => {
  const h = await openPrompter(t, {
    storage: record([LINES], { settings: { loopPlayback: false, scrollSpeed: 125 } }),
  });
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  await h.frameAfter(4000);
  assert.equal(await h.offset(), 500);
  await h.page.click('#playPauseBtn');
  await h.type('短稿');
  await h.page.click('#playPauseBtn');
  assert.ok((await h.limit()) < 500);
  assert.equal(await h.transform(), 'translateY(0px)');
  await h.frameAfter(16);
  await h.frameAfter(16);
  assert.equal(await h.offset(), 2);
  assert.equal((await h.playButton()).playing, true);
});

test('blank text is refused by play and by the countdown, each with its own message', async (t) => {
  for (const text of ['   ', '\n\n\n', '\u00a0\u00a0', ' \n\u00a0\t ']) {
    for (const { button, message } of [
      { button: '#playPauseBtn', message: PLAY_BLANK },
      { button: '#resetBtn', message: COUNTDOWN_BLANK },
    ]) {
      await t.test(`${JSON.stringify(text)} by ${button}`, async (t) => {
        const h = await openPrompter(t, { storage: record([text]) });
        await h.page.click(button);
        assert.equal(await h.status(), message);
        await h.frameAfter(1000);
        assert.deepEqual(await h.pending(), { frames: 0, intervals: 0 });
        assert.deepEqual(await h.overlay(), { text: '', hidden: true });
        assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
        assert.equal((await h.playButton()).playing, false);
      });
    }
  }
});

test('the countdown shows 3 at once, 2 after 1 s, 1 after 2 s and plays after 3 s, taking in what was typed', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await h.type('改过的稿子\n第二行');
  await h.page.click('#resetBtn');
  assert.deepEqual(await h.overlay(), { text: '3', hidden: false });
  assert.deepEqual(
    await h.editing(),
    { body: true, editable: 'false' },
    'the text keeps its edit layout during the countdown, out of reach',
  );
  assert.equal(await h.transform(), 'translateY(0px)');
  for (const [ms, digit] of [
    [999, '3'],
    [1, '2'],
    [999, '2'],
    [1, '1'],
    [999, '1'],
  ]) {
    await h.page.clock.runFor(ms);
    assert.deepEqual(await h.overlay(), { text: digit, hidden: false });
  }
  await h.page.clock.runFor(1);
  assert.deepEqual(await h.overlay(), { text: '1', hidden: true });
  assert.deepEqual(await h.playButton(), { text: '⏸', title: '暂停', playing: true });
  assert.deepEqual(await h.pending(), { frames: 1, intervals: 0 });
  assert.equal((await h.saved()).prompts[0].text, '改过的稿子\n第二行');
});

test('the reset button during a countdown starts it again from 3 with only one timer', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await h.page.click('#resetBtn');
  await h.page.clock.runFor(1500);
  assert.equal((await h.overlay()).text, '2');
  await h.page.click('#resetBtn');
  assert.deepEqual(await h.overlay(), { text: '3', hidden: false });
  assert.deepEqual(await h.pending(), { frames: 0, intervals: 1 });
  await h.page.clock.runFor(999);
  assert.equal((await h.overlay()).text, '3');
  await h.page.clock.runFor(1);
  assert.equal((await h.overlay()).text, '2');
  await h.page.clock.runFor(1999);
  assert.equal((await h.playButton()).playing, false);
  await h.page.clock.runFor(1);
  assert.deepEqual(await h.overlay(), { text: '1', hidden: true });
  assert.equal((await h.playButton()).playing, true);
  assert.deepEqual(await h.pending(), { frames: 1, intervals: 0 });
});

test('play during a countdown runs at once; the countdown end neither starts a second loop nor jumps', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES], { settings: { scrollSpeed: 125 } }) });
  await h.page.click('#resetBtn');
  await h.page.clock.runFor(500);
  await h.page.click('#playPauseBtn');
  assert.equal((await h.playButton()).playing, true);
  // Frames come every 16 ms; the countdown ends 3000 ms after the reset, between two frames.
  await h.page.clock.runFor(2500);
  assert.deepEqual(await h.overlay(), { text: '1', hidden: true });
  assert.deepEqual(await h.pending(), { frames: 1, intervals: 0 });
  const atEnd = await h.offset();
  assert.ok(atEnd > 0);
  await h.frameAfter(16);
  assert.equal(await h.offset(), atEnd, 'the first frame after the countdown advances nothing');
  await h.frameAfter(16);
  assert.equal(await h.offset(), atEnd + 2);
  assert.deepEqual(await h.pending(), { frames: 1, intervals: 0 });
});

test('play then pause during a countdown keeps the text out of reach until the countdown ends and plays', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await h.page.click('#resetBtn');
  await h.page.clock.runFor(300);
  await h.page.click('#playPauseBtn');
  await h.page.clock.runFor(300);
  await h.page.click('#playPauseBtn');
  assert.deepEqual(await h.editing(), { body: true, editable: 'false' });
  await h.page.clock.runFor(2399);
  assert.equal((await h.playButton()).playing, false);
  assert.deepEqual(await h.pending(), { frames: 0, intervals: 1 });
  await h.page.clock.runFor(1);
  assert.equal((await h.playButton()).playing, true);
  assert.equal(await h.isEditing(), false);
});

// The countdown keeps the text out of reach until it plays; a text that cannot play is handed back.
test('a countdown that ends on a new, empty preset gives the editor back', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await h.page.click('#resetBtn');
  await h.page.clock.runFor(1500);
  await h.page.click('#addPromptBtn');
  assert.deepEqual(await h.editing(), { body: true, editable: 'false' });
  await h.page.clock.runFor(1500);
  assert.equal(await h.status(), PLAY_BLANK);
  assert.equal((await h.playButton()).playing, false);
  assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
  await h.page.click('#scrollContent');
  await h.page.keyboard.type('新稿');
  await h.page.click('#playPauseBtn');
  assert.equal((await h.saved()).prompts[1].text, '新稿');
});

test('the reset button puts a played text back to offset 0', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES], { settings: { mirrorMode: true } }) });
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  await h.frameAfter(1000);
  assert.equal(await h.transform(), 'translateY(-30px) scaleX(-1)');
  await h.page.click('#resetBtn');
  assert.equal(await h.transform(), 'translateY(0px) scaleX(-1)');
  assert.deepEqual(await h.pending(), { frames: 0, intervals: 1 });
});

// A stored record keeps any speed it holds; the engine plays a speed that is not a positive
// finite number at the default 30 px/s, so the text always reaches its end and the transform
// never carries NaN. A numeric string counts as its number, as the arithmetic reads it.
test('a stored speed that is zero, negative or not a number plays at the default speed', async (t) => {
  for (const { scrollSpeed, after250 } of [
    { scrollSpeed: 0, after250: 'translateY(-7.5px)' },
    { scrollSpeed: -40, after250: 'translateY(-7.5px)' },
    { scrollSpeed: 'fast', after250: 'translateY(-7.5px)' },
    { scrollSpeed: null, after250: 'translateY(-7.5px)' },
    { scrollSpeed: '1e999', after250: 'translateY(-7.5px)' },
    { scrollSpeed: '50', after250: 'translateY(-12.5px)' },
  ]) {
    await t.test(JSON.stringify(scrollSpeed), async (t) => {
      const h = await openPrompter(t, { storage: record([LINES], { settings: { scrollSpeed } }) });
      await h.page.click('#playPauseBtn');
      await h.frameAfter(16);
      await h.frameAfter(250);
      assert.equal(await h.transform(), after250);
    });
  }
});

// Editing leaves the area scrolled to wherever the caret went; playback's offset 0 is meant for
// an unscrolled area, so a kept position would show a later part of the text first.
test('playback starts with the first line just below the area, however far the edit had scrolled it', async (t) => {
  const PARAGRAPHS = Array.from({ length: 80 }, (_, i) => `第 ${i + 1} 段`).join('\n\n');
  for (const { name, edit } of [
    {
      name: 'six lines typed with the keyboard',
      edit: async (page) => {
        await page.click('#scrollContent');
        for (let i = 1; i <= 6; i++) {
          await page.keyboard.type(`第 ${i} 行`);
          if (i < 6) await page.keyboard.press('Enter');
        }
      },
    },
    {
      name: 'a pasted script of 80 paragraphs',
      edit: async (page) => {
        await page.click('#scrollContent');
        await page.evaluate(pasteInto, { 'text/plain': PARAGRAPHS });
      },
    },
  ]) {
    await t.test(name, async (t) => {
      const h = await openPrompter(t, { storage: record([{ title: '预设 1', text: '' }]) });
      await edit(h.page);
      const edited = await h.page.evaluate(firstLineInArea);
      assert.ok(edited.scrollTop > 0, 'the edit scrolled the area to its caret');
      await h.page.click('#playPauseBtn');
      await h.frameAfter(16);
      await h.frameAfter(1000);
      const shown = await h.page.evaluate(firstLineInArea);
      assert.equal(shown.char, '第');
      assert.equal(shown.scrollTop, 0);
      // 30 px/s for a second: the text has risen 30 px into the area from its bottom edge, and
      // its first character shows there.
      assert.ok(Math.abs(shown.contentTop - (shown.areaHeight - 30)) < 0.5, `text top at ${shown.contentTop}`);
      assert.ok(shown.top >= 0 && shown.top < shown.areaHeight, `first line at ${shown.top}`);
    });
  }
});

// Runs in the page: the centre of the countdown's digit and of the scroll area, with the
// area's own scroll position.
function overlayCentres() {
  const area = document.getElementById('scrollArea');
  const overlay = document.getElementById('countdownOverlay');
  const digit = document.createRange();
  digit.selectNodeContents(overlay);
  const d = digit.getBoundingClientRect();
  const a = area.getBoundingClientRect();
  return {
    digit: overlay.hidden ? null : overlay.textContent,
    dx: d.left + d.width / 2 - (a.left + a.width / 2),
    dy: d.top + d.height / 2 - (a.top + a.height / 2),
    scrollTop: area.scrollTop,
    scrollHeight: area.scrollHeight,
  };
}

// Polls in real time, which the page's fake clock leaves alone, until fn gives a truthy value.
async function until(fn, what) {
  for (let i = 0; i < 200; i++) {
    const value = await fn();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}

test('the countdown stays centred over the area while the wheel scrolls the text being edited', async (t) => {
  const text = Array.from({ length: 80 }, (_, i) => `第 ${i + 1} 段`).join('\n\n');
  for (const windows of [false, true]) {
    await t.test(windows ? 'Windows' : 'elsewhere', async (t) => {
      const h = await openPrompter(t, { windows, storage: record([text]) });
      const before = await h.page.evaluate(overlayCentres);
      await h.page.click('#resetBtn');
      const start = await h.page.evaluate(overlayCentres);
      assert.equal(start.digit, '3');
      assert.ok(Math.abs(start.dx) < 1 && Math.abs(start.dy) < 1, JSON.stringify(start));
      assert.equal(start.scrollHeight, before.scrollHeight, 'the digit does not lengthen the scrolling range');
      const box = await h.page.locator('#scrollArea').boundingBox();
      await h.page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
      for (const [wheel, past] of [
        [600, 500],
        [1e6, 10000],
        [-300, 0],
      ]) {
        await h.page.mouse.wheel(0, wheel);
        const seen = await until(async () => {
          const now = await h.page.evaluate(overlayCentres);
          return (wheel > 0 ? now.scrollTop > past : now.scrollTop < start.scrollHeight - box.height - 1) && now;
        }, `the wheel to scroll past ${past}`);
        assert.equal(seen.digit, '3', 'the countdown still shows its first digit');
        assert.ok(Math.abs(seen.dx) < 1 && Math.abs(seen.dy) < 1, JSON.stringify(seen));
      }
      // Played during the countdown, the text moves under the digits, which stay where they were.
      await h.page.click('#playPauseBtn');
      await h.frameAfter(16);
      await h.frameAfter(500);
      const playing = await h.page.evaluate(overlayCentres);
      assert.equal(playing.scrollTop, 0);
      assert.ok(Math.abs(playing.dx) < 1 && Math.abs(playing.dy) < 1, JSON.stringify(playing));
    });
  }
});

// The play button's glyphs come from different fonts; the control bar and the panel below it
// must not move when one replaces the other.
test('the control bar keeps its place and height between ▶ and ⏸', async (t) => {
  for (const windows of [false, true]) {
    await t.test(windows ? 'Windows' : 'elsewhere', async (t) => {
      const h = await openPrompter(t, { windows, storage: record([LINES]) });
      if (windows) await h.page.click('#settingsToggle');
      const boxes = () =>
        h.page.evaluate(() =>
          ['playPauseBtn', 'resetBtn', 'settingsPanel']
            .map((id) => {
              const r = document.getElementById(id).getBoundingClientRect();
              return [id, r.top, r.height];
            })
            .concat([['bar', document.querySelector('.control-bar').getBoundingClientRect().height]]),
        );
      const stopped = await boxes();
      await h.page.click('#playPauseBtn');
      assert.equal((await h.playButton()).text, '⏸');
      assert.deepEqual(await boxes(), stopped);
      await h.page.click('#playPauseBtn');
      assert.equal((await h.playButton()).text, '▶');
      assert.deepEqual(await boxes(), stopped);
    });
  }
});
