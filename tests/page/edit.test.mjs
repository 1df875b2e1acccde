// Edit mode, committing the edited text, and drag scrolling of the playing text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record, LINES, compose } from './prompting.mjs';

// Each case seeds one preset, puts `typed` into the edit area (null: leaves the shown text as
// it is) and commits by pressing play.
const COMMITS = [
  {
    name: 'a default title is named after the first line',
    preset: { title: '预设 1', text: '' },
    typed: 'Hello world\nsecond line',
    text: 'Hello world\nsecond line',
    title: 'Hello world',
  },
  {
    name: 'a first line over 20 characters gives 20 and an ellipsis',
    preset: { title: '新预设', text: '' },
    typed: 'abcdefghijklmnopqrstuvwxy\nz',
    text: 'abcdefghijklmnopqrstuvwxy\nz',
    title: 'abcdefghijklmnopqrst…',
  },
  {
    name: 'leading and inner white space stay, the title is trimmed',
    preset: { title: '未命名', text: '' },
    typed: '  padded  \n  next',
    text: '  padded  \n  next',
    title: 'padded',
  },
  {
    name: 'a committed blank text turns the default title into 新预设',
    preset: { title: '预设 1', text: 'old' },
    typed: '  \n ',
    text: '',
    title: '新预设',
  },
  {
    name: 'a title of the user keeps on commit',
    preset: { title: 'My talk', text: 'old' },
    typed: 'new first\nline',
    text: 'new first\nline',
    title: 'My talk',
  },
  {
    name: 'an empty title is not one of the default titles',
    preset: { title: '', text: 'old' },
    typed: 'new',
    text: 'new',
    title: '',
  },
  {
    name: 'no-break spaces become spaces and a trailing ideographic space goes',
    preset: { title: 'T', text: 'x' },
    typed: 'a\u00a0b\u00a0\u3000',
    text: 'a b',
    title: 'T',
  },
  {
    name: 'a long inner run of spaces stays whole',
    preset: { title: 'T', text: 'x' },
    typed: `a${' '.repeat(5000)}b\t\u3000 \n`,
    text: `a${' '.repeat(5000)}b`,
    title: 'T',
  },
  {
    name: 'a stored text ending in white space loses it at the first commit',
    preset: { title: 'T', text: 'imported\r\n\r\n' },
    typed: null,
    text: 'imported',
    title: 'T',
  },
];

test('committing the edited text', async (t) => {
  for (const c of COMMITS) {
    await t.test(c.name, async (t) => {
      const h = await openPrompter(t, { storage: record([c.preset]) });
      if (c.typed !== null) await h.type(c.typed);
      await h.page.click('#playPauseBtn');
      const saved = await h.saved();
      assert.equal(saved.prompts[0].text, c.text);
      assert.equal(saved.prompts[0].title, c.title);
      assert.equal((await h.rows())[0].label, `1. ${c.title === '' ? '未命名' : c.title}`);
    });
  }
});

test('a change of trailing white space only saves nothing', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: '预设 1', text: 'abc' }]) });
  const before = await h.stored();
  await h.type('abc\n\n \u00a0');
  await h.page.click('#resetBtn');
  assert.equal(await h.stored(), before);
  assert.equal((await h.rows())[0].label, '1. 预设 1');
});

test('text typed with the keyboard is committed line by line', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: '预设 1', text: '' }]) });
  await h.page.click('#scrollContent');
  await h.page.keyboard.type('第一行 text');
  await h.page.keyboard.press('Enter');
  await h.page.keyboard.type('  第二行');
  await h.page.keyboard.press('Enter');
  await h.page.click('#playPauseBtn');
  const saved = await h.saved();
  assert.equal(saved.prompts[0].text, '第一行 text\n  第二行');
  assert.equal(saved.prompts[0].title, '第一行 text');
});

test('outside edit mode nothing is committed, even when the content differs', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: '预设 1', text: LINES }]) });
  await h.page.click('#playPauseBtn');
  await h.page.evaluate(() => {
    document.getElementById('scrollContent').textContent = 'not typed by the user';
  });
  await h.page.click('#addPromptBtn');
  const saved = await h.saved();
  assert.equal(saved.prompts[0].text, LINES);
  assert.equal(saved.prompts[0].title, '预设 1');
});

test('stopping enters edit mode with the area scrolled to its top, and a click into the text never plays', async (t) => {
  const h = await openPrompter(t, { storage: record([`${LINES}\n${LINES}\n${LINES}`]) });
  await h.page.evaluate(() => {
    document.getElementById('scrollArea').scrollTop = 200;
  });
  await h.page.click('#scrollContent');
  assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
  assert.equal((await h.playButton()).playing, false);
  await h.page.click('#playPauseBtn');
  assert.deepEqual(await h.editing(), { body: false, editable: 'false' });
  await h.page.evaluate(() => {
    document.getElementById('scrollArea').scrollTop = 150;
  });
  await h.page.click('#playPauseBtn');
  assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
  assert.equal(await h.page.evaluate(() => document.getElementById('scrollArea').scrollTop), 0);
});

// Plays at 125 px/s until the offset stands at exactly 100 px.
async function playTo100(t, options = {}) {
  const h = await openPrompter(t, { ...options, storage: record([LINES], { settings: { scrollSpeed: 125 } }) });
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  await h.frameAfter(800);
  assert.equal(await h.offset(), 100);
  return h;
}

for (const { name, windows } of [
  { name: 'elsewhere', windows: false },
  { name: 'on Windows', windows: true },
]) {
  test(`a press ${name}: 6 px is a tap, 7 px a drag that jumps by 1.5 times the movement`, async (t) => {
    await t.test('6 px up and released toggles playback off', async (t) => {
      const h = await playTo100(t, { windows });
      await h.pointer('pointerdown', { y: 150 });
      await h.pointer('pointermove', { y: 144 });
      await h.pointer('pointerup', { y: 144 });
      assert.equal(await h.offset(), 100);
      assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
      assert.deepEqual(await h.playButton(), { text: '▶', title: '播放', playing: false });
    });
    await t.test('7 px up sets the offset to 110.5 and does not toggle', async (t) => {
      const h = await playTo100(t, { windows });
      await h.pointer('pointerdown', { y: 150 });
      const notCancelled = await h.pointer('pointermove', { y: 143 });
      assert.equal(notCancelled, false, 'the move that starts the drag has its default cancelled');
      assert.equal(await h.transform(), 'translateY(-110.5px)');
      await h.pointer('pointerup', { y: 143 });
      assert.equal(await h.offset(), 110.5);
      assert.deepEqual(await h.playButton(), { text: '▶', title: '播放', playing: false });
      assert.deepEqual(await h.pending(), { frames: 0, intervals: 0 });
      // The drag only pauses: edit mode stays off so the text stays in view where it was moved.
      assert.deepEqual(await h.editing(), { body: false, editable: 'false' });
    });
  });
}

// The drag keeps the playing layout, so the limit read while playing is the one the drag reads.
test('a drag is held between 0 and the scroll limit', async (t) => {
  const h = await playTo100(t);
  await h.pointer('pointerdown', { y: 150 });
  await h.pointer('pointermove', { y: 250 });
  assert.equal(await h.transform(), 'translateY(0px)');
  await h.pointer('pointerup', { y: 250 });
  await h.page.click('#playPauseBtn');
  const limit = await h.limit();
  await h.pointer('pointerdown', { y: 150 });
  await h.pointer('pointermove', { y: -5000 });
  assert.equal(await h.offset(), limit);
  await h.pointer('pointermove', { y: 149 });
  assert.equal(await h.offset(), 1.5, 'the offset follows the whole movement since the press');
  await h.pointer('pointerup', { y: 149 });
  assert.equal((await h.playButton()).playing, false);
});

// The edit layout is at least as tall as the area, so on a short text it would reach further
// than the playing one: a drag past the end holds where the playing text ends, and stays in the
// playing layout, which shows it there.
test('a drag past the end of a short text holds at the limit of the playing layout', async (t) => {
  const h = await openPrompter(t, { storage: record(['一行']) });
  await h.page.click('#playPauseBtn');
  const playing = await h.limit();
  await h.pointer('pointerdown', { y: 150 });
  await h.pointer('pointermove', { y: -5000 });
  assert.equal(await h.isEditing(), false);
  assert.equal(await h.limit(), playing);
  assert.equal(await h.transform(), `translateY(${-playing}px)`);
  await h.pointer('pointermove', { y: 149 });
  assert.equal(await h.offset(), 1.5);
  await h.pointer('pointermove', { y: -5000 });
  await h.pointer('pointerup', { y: -5000 });
  assert.equal(await h.offset(), playing);
});

// A drag of 20 px up from offset 100 leaves the text paused at 130, out of edit mode; from there
// the play button and a new drag go on from that offset, and every road to a stop edits again.
const AFTER_DRAG = [
  {
    name: 'the play button plays on from there',
    act: (h) => h.page.click('#playPauseBtn'),
    playing: true,
    editing: false,
    offset: 130,
  },
  {
    name: 'a second drag moves on from there',
    act: async (h) => {
      await h.pointer('pointerdown', { y: 150 });
      await h.pointer('pointermove', { y: 170 });
      await h.pointer('pointerup', { y: 170 });
    },
    playing: false,
    editing: false,
    offset: 100,
  },
  {
    name: 'the reset button counts down from the top',
    act: (h) => h.page.click('#resetBtn'),
    countdown: '3',
    editable: false,
  },
  { name: 'a preset switch', act: (h) => h.clickRow(1, 'title'), current: 1 },
  { name: 'a new preset', act: (h) => h.page.click('#addPromptBtn'), current: 2 },
  { name: 'deleting a preset', act: (h) => h.clickRow(1, 'delete'), current: 0 },
];

test('after a drag the text is paused where it was moved', async (t) => {
  for (const c of AFTER_DRAG) {
    await t.test(c.name, async (t) => {
      const h = await openPrompter(t, {
        storage: record([LINES, '第二稿'], { settings: { scrollSpeed: 125 } }),
      });
      await h.page.click('#playPauseBtn');
      await h.frameAfter(16);
      await h.frameAfter(800);
      await h.pointer('pointerdown', { y: 150 });
      await h.pointer('pointermove', { y: 130 });
      await h.pointer('pointerup', { y: 130 });
      assert.equal(await h.offset(), 130);
      await c.act(h);
      const editing = c.editing ?? true;
      assert.equal((await h.playButton()).playing, c.playing ?? false);
      assert.deepEqual(await h.editing(), { body: editing, editable: String(c.editable ?? editing) });
      assert.equal(await h.offset(), c.offset ?? 0);
      if (c.countdown) assert.deepEqual(await h.overlay(), { text: c.countdown, hidden: false });
      if (c.current !== undefined) assert.equal((await h.saved()).currentIndex, c.current);
      if (c.playing) {
        await h.frameAfter(16);
        assert.equal(await h.offset(), 130, 'the first frame after play moves nothing');
        await h.frameAfter(800);
        assert.equal(await h.offset(), 230);
      }
    });
  }
});

test('horizontal movement never starts a drag', async (t) => {
  const h = await playTo100(t);
  await h.pointer('pointerdown', { x: 100, y: 150 });
  await h.pointer('pointermove', { x: 900, y: 153 });
  await h.pointer('pointerup', { x: 900, y: 153 });
  assert.equal(await h.offset(), 100);
  assert.equal((await h.playButton()).playing, false, 'the press was a tap');
});

test('a right-button mouse press does nothing; touch presses count whatever their button', async (t) => {
  await t.test('right mouse button', async (t) => {
    const h = await playTo100(t);
    const box = await h.page.locator('#scrollArea').boundingBox();
    await h.page.mouse.move(box.x + 200, box.y + 60);
    await h.page.mouse.down({ button: 'right' });
    await h.page.mouse.move(box.x + 200, box.y + 20);
    await h.page.mouse.up({ button: 'right' });
    assert.equal(await h.offset(), 100);
    assert.equal((await h.playButton()).playing, true);
  });
  await t.test('touch with button 2', async (t) => {
    const h = await playTo100(t);
    await h.pointer('pointerdown', { y: 150, pointerType: 'touch', button: 2, pointerId: 7 });
    await h.pointer('pointercancel', { y: 150, pointerType: 'touch', button: 2, pointerId: 7 });
    assert.equal((await h.playButton()).playing, false, 'a cancelled touch that never moved is a tap');
  });
});

test('a real mouse drag on the playing text scrolls it and a tap plays again from there', async (t) => {
  const h = await playTo100(t);
  const box = await h.page.locator('#scrollArea').boundingBox();
  const x = box.x + box.width / 2;
  await h.page.mouse.move(x, box.y + 100);
  await h.page.mouse.down();
  await h.page.mouse.move(x, box.y + 80, { steps: 4 });
  await h.page.mouse.up();
  assert.equal(await h.offset(), 130);
  assert.equal(await h.isEditing(), false);
  // While paused a press selects nothing: the mouse press has its default cancelled.
  assert.equal(
    await h.page.evaluate(() =>
      document
        .getElementById('scrollArea')
        .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true })),
    ),
    false,
  );
  await h.page.mouse.click(x, box.y + 100);
  assert.equal((await h.playButton()).playing, true);
  await h.frameAfter(16);
  await h.frameAfter(16);
  assert.equal(await h.offset(), 132);
});

test('presses are ignored in edit mode', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  const before = await h.transform();
  await h.pointer('pointerdown', { y: 150 });
  await h.pointer('pointermove', { y: 100 });
  await h.pointer('pointerup', { y: 100 });
  assert.equal((await h.playButton()).playing, false);
  assert.equal(await h.transform(), before);
});

// The caret goes to the end of the first line, with a real click into the text.
async function caretAfterFirstLine(h) {
  await h.page.click('#scrollContent');
  await h.page.keyboard.press('Control+Home');
  await h.page.keyboard.press('End');
}

// Keys and an input method's composition, as a speaker would try them on the text.
async function tryToType(h) {
  await h.page.keyboard.type('abc');
  await compose(h.cdp, ['w', 'wo', '我']);
}

const OUT_OF_REACH = { focused: false, selected: false };

// Each road starts in edit mode with the caret in the first preset's text and ends in a countdown.
const INTO_THE_COUNTDOWN = [
  { name: 'the reset button', act: (h) => h.page.click('#resetBtn'), current: 0 },
  { name: 'the next preset button', act: (h) => h.page.click('#nextBtn'), current: 1 },
  {
    name: 'play and pause during a countdown',
    act: async (h) => {
      await h.page.click('#resetBtn');
      await h.page.clock.runFor(500);
      await h.page.click('#playPauseBtn');
      await h.page.click('#playPauseBtn');
    },
    current: 0,
    spent: 500,
  },
];

test('the countdown takes the caret out of the text, and what is typed then goes nowhere', async (t) => {
  for (const c of INTO_THE_COUNTDOWN) {
    await t.test(c.name, async (t) => {
      const texts = [LINES, '第二稿'];
      const h = await openPrompter(t, { storage: record(texts) });
      await caretAfterFirstLine(h);
      await c.act(h);
      assert.deepEqual(await h.caret(), OUT_OF_REACH);
      assert.deepEqual(await h.editing(), { body: true, editable: 'false' });
      // A click into the text waiting for the countdown places no caret there either.
      await h.page.click('#scrollContent');
      assert.deepEqual(await h.caret(), OUT_OF_REACH);
      await tryToType(h);
      assert.equal(await h.contentText(), texts[c.current]);
      await h.page.clock.runFor(3000 - (c.spent ?? 0));
      assert.equal((await h.playButton()).playing, true);
      assert.equal(await h.contentText(), texts[c.current]);
      const saved = await h.saved();
      assert.deepEqual(
        saved.prompts.map((p) => p.text),
        texts,
      );
    });
  }
});

const INTO_PLAYBACK = [
  { name: 'the play button', act: (h) => h.page.click('#playPauseBtn') },
  {
    name: 'the end of the countdown',
    act: async (h) => {
      await h.page.click('#resetBtn');
      await h.page.clock.runFor(3000);
    },
  },
];

test('playback takes the caret out of the text, and what is typed then goes nowhere', async (t) => {
  for (const c of INTO_PLAYBACK) {
    await t.test(c.name, async (t) => {
      const h = await openPrompter(t, { storage: record([LINES]) });
      await caretAfterFirstLine(h);
      await c.act(h);
      assert.equal((await h.playButton()).playing, true);
      assert.deepEqual(await h.caret(), OUT_OF_REACH);
      await tryToType(h);
      assert.equal(await h.contentText(), LINES);
      await h.page.click('#playPauseBtn');
      assert.equal(await h.contentText(), LINES);
      assert.equal((await h.saved()).prompts[0].text, LINES);
    });
  }
});

// Each road plays from edit mode with the caret after the first line and then stops; the caret is
// back where it was, so the next key lands there.
const STOPS = [
  {
    name: 'the pause button',
    play: (h) => h.page.click('#playPauseBtn'),
    stop: (h) => h.page.click('#playPauseBtn'),
  },
  {
    name: 'a tap on the playing text',
    play: (h) => h.page.click('#playPauseBtn'),
    stop: (h) => h.page.click('#scrollArea', { position: { x: 300, y: 100 } }),
  },
  {
    name: 'the end of the text',
    settings: { loopPlayback: false, scrollSpeed: 500 },
    play: (h) => h.page.click('#playPauseBtn'),
    stop: async (h) => {
      await h.frameAfter(16);
      await h.frameAfter(10000);
    },
  },
  {
    name: 'the pause button after a countdown',
    play: async (h) => {
      await h.page.click('#resetBtn');
      await h.page.clock.runFor(3000);
    },
    stop: (h) => h.page.click('#playPauseBtn'),
  },
];

test('when playback stops the caret is back where it was', async (t) => {
  for (const c of STOPS) {
    await t.test(c.name, async (t) => {
      const h = await openPrompter(t, {
        storage: record([LINES], { settings: c.settings ?? {} }),
      });
      await caretAfterFirstLine(h);
      await c.play(h);
      await c.stop(h);
      assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
      assert.deepEqual(await h.caret(), { focused: true, selected: true });
      await h.page.keyboard.type('!');
      await compose(h.cdp, ['h', 'hao', '好'], '好');
      assert.equal(await h.contentText(), LINES.replace('第 1 行', '第 1 行!好'));
    });
  }
});

// Where the speaker had moved the focus out of the text with the keyboard, the stop leaves it where
// it is: the next key goes to the button, not into the text.
test('a play and a pause by the keyboard leave the focus on the button', async (t) => {
  const h = await openPrompter(t, { storage: record([LINES]) });
  await caretAfterFirstLine(h);
  // WebKit clears the selection in the text when the keyboard moves the focus, before the focus
  // leaves the text; Chromium keeps it.
  await h.page.evaluate(() => window.getSelection().removeAllRanges());
  await h.page.focus('#playPauseBtn');
  await h.page.keyboard.press('Enter');
  assert.equal((await h.playButton()).playing, true);
  await h.page.keyboard.press('Enter');
  assert.equal((await h.playButton()).playing, false);
  assert.deepEqual(await h.caret(), OUT_OF_REACH);
  await h.page.keyboard.press('Enter');
  assert.equal((await h.playButton()).playing, true);
  assert.equal(await h.contentText(), LINES);
});

test('a settings field that took the focus during playback keeps it when the text ends', async (t) => {
  const h = await openPrompter(t, {
    storage: record([LINES], { settings: { loopPlayback: false, scrollSpeed: 500 } }),
  });
  await caretAfterFirstLine(h);
  await h.page.click('#playPauseBtn');
  await h.page.focus('#speedSlider');
  await h.frameAfter(16);
  await h.frameAfter(10000);
  assert.equal((await h.playButton()).playing, false);
  assert.equal(await h.page.evaluate(() => document.activeElement.id), 'speedSlider');
  assert.deepEqual(await h.caret(), OUT_OF_REACH);
});

// In WebKit a focus moved by the keyboard leaves a composition standing in the text (Shift+Tab to a
// button that Space then presses), and the shell's close comes without a press at all. Each road
// here commits while the composition is still pending, with no press of the pointer first: what
// is taken in is the text without it, as a GTK field holds once IBus has dropped it.
const PENDING_AT_COMMIT = [
  {
    name: 'a preset switch',
    act: (h) =>
      h.page.evaluate(() => document.querySelector('#promptsList .prompt-row:nth-child(2) .prompt-title').click()),
  },
  { name: 'the next preset button', act: (h) => h.page.evaluate(() => document.getElementById('nextBtn').click()) },
  { name: 'the play button', act: (h) => h.page.evaluate(() => document.getElementById('playPauseBtn').click()) },
  { name: 'the close', act: (h) => h.shellEvent('closing') },
];

test('a composition still pending at a commit is left out of the text taken in', async (t) => {
  for (const c of PENDING_AT_COMMIT) {
    await t.test(c.name, async (t) => {
      const h = await openPrompter(t, { storage: record(['第一段\n第二段', '乙稿']) });
      await caretAfterFirstLine(h);
      await h.page.keyboard.type('好');
      await compose(h.cdp, ['w', 'wo', 'women', '我们']);
      assert.equal(await h.contentText(), '第一段好我们\n第二段');
      await c.act(h);
      assert.equal((await h.saved()).prompts[0].text, '第一段好\n第二段');
    });
  }
});

// As in a GTK window, a press on a button takes the focus there, and keys then go nowhere: the web
// view would put them (and an input method's composition) into the script where no caret shows.
const PRESSES_ELSEWHERE = [
  { name: "another preset's row", target: '#promptsList .prompt-row:nth-child(2) .prompt-title', shown: 1 },
  { name: 'the mirror toggle', target: '#mirrorToggle', shown: 0 },
];

test('after a press on a button no typing lands in a script', async (t) => {
  for (const c of PRESSES_ELSEWHERE) {
    await t.test(c.name, async (t) => {
      const texts = [LINES, '第二稿'];
      const h = await openPrompter(t, { storage: record(texts) });
      await caretAfterFirstLine(h);
      await h.page.click(c.target);
      assert.deepEqual(await h.caret(), OUT_OF_REACH);
      await tryToType(h);
      await h.page.clock.runFor(5000);
      assert.equal(await h.contentText(), texts[c.shown]);
      await h.shellEvent('closing');
      assert.deepEqual(
        (await h.saved()).prompts.map((p) => p.text),
        texts,
      );
    });
  }
});
