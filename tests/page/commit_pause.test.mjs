// The edit is taken in when the speaker pauses and when the window loses the focus: the same
// commit as ▶ makes, never while an input method composes, and nothing the speaker sees moves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { openPrompter, record, LINES, compose } from './prompting.mjs';

const PAUSE_MS = 1000;
const REFUSED = '无法保存更改：本地存储已满或不可用，退出后本次修改将丢失';
const SCRIPTS = new URL('../../src/shell/scripts/', import.meta.url);
const HISTORY_WORLD = 'quillmarquee-editing';

// The page with the shell's editing history beside it, as the program runs it; `step` is what an
// undo or redo key does there (editing_question.js, then the command).
async function openEditor(t, storage, options = {}) {
  const [history, question] = await Promise.all([
    readFile(new URL('editing_history.js', SCRIPTS), 'utf8'),
    readFile(new URL('editing_question.js', SCRIPTS), 'utf8'),
  ]);
  const h = await openPrompter(t, { ...options, storage, worldScript: { world: HISTORY_WORLD, source: history } });
  const step = (command) =>
    h.inWorld(
      `(function (command) { ${question} })(${JSON.stringify(command)}) && document.execCommand(${JSON.stringify(command)})`,
    );
  return { ...h, step };
}

async function caretAtEnd(h) {
  await h.page.click('#scrollContent');
  await h.page.keyboard.press('Control+End');
}

// The window loses the focus for real: another window comes to the front, and the page's focus is
// no longer emulated. `back` gives it back.
async function loseFocus(h) {
  const other = await h.context.newPage();
  await other.bringToFront();
  await h.cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  return async () => {
    await h.cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    await h.page.bringToFront();
    await other.close();
  };
}

const ROADS = {
  'a pause of a second': (h) => h.page.clock.runFor(PAUSE_MS),
  'the window losing the focus': (h) => loseFocus(h),
};

test('a pause after typing takes the edit in as ▶ does, a second after the last change', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: '预设 1', text: '第一稿' }, '乙稿']) });
  await caretAtEnd(h);
  const before = await h.stored();
  await h.page.keyboard.type('ab');
  await h.page.clock.runFor(PAUSE_MS - 1);
  assert.equal(await h.stored(), before);
  await h.page.keyboard.type('c');
  await h.page.clock.runFor(PAUSE_MS - 1);
  assert.equal(await h.stored(), before, 'every change starts the pause again');
  await h.page.clock.runFor(1);
  const saved = await h.saved();
  // A default title is named after the text, as at any commit.
  assert.deepEqual(saved.prompts[0], { id: 'p0', title: '第一稿abc', text: '第一稿abc' });
  assert.deepEqual(
    (await h.rows()).map((row) => row.label),
    ['1. 第一稿abc', '2. 稿 2'],
  );
});

test('the window losing the focus takes the edit in at once; nothing changed, nothing is saved', async (t) => {
  const h = await openPrompter(t, { storage: record(['第一稿']) });
  await caretAtEnd(h);
  await h.page.keyboard.type('!');
  const back = await loseFocus(h);
  assert.equal((await h.saved()).prompts[0].text, '第一稿!');
  await back();
  await h.page.evaluate(() => localStorage.setItem('prompter-state', 'untouched'));
  await loseFocus(h);
  await h.page.clock.runFor(PAUSE_MS);
  assert.equal(await h.stored(), 'untouched');
});

test('a refused save at a pause is told as any refused save', async (t) => {
  const h = await openPrompter(t, { storage: record(['第一稿']), storageFull: true });
  await caretAtEnd(h);
  await h.page.keyboard.type('!');
  await h.page.clock.runFor(PAUSE_MS);
  assert.equal(await h.status(), REFUSED);
});

// A real focus loss ends the composition in the browser first (Chromium commits it, as fcitx5 does;
// IBus drops it), so the window's blur is sent while the composition is still open, as it may
// arrive before the input method's end.
const WHILE_COMPOSING = {
  'a pause of a second': ROADS['a pause of a second'],
  "the window's blur": (h) => h.page.evaluate(() => window.dispatchEvent(new FocusEvent('blur'))),
};

test('nothing is taken in while an input method composes, and the text is once the composition ends', async (t) => {
  for (const [road, act] of Object.entries(WHILE_COMPOSING)) {
    await t.test(road, async (t) => {
      const h = await openPrompter(t, { storage: record(['第一稿']) });
      await caretAtEnd(h);
      const before = await h.stored();
      // A change just before the composition, which a commit during it would take in.
      await h.page.keyboard.type('!');
      await compose(h.cdp, ['n', 'ni', 'nih', '你好']);
      await act(h);
      await h.page.clock.runFor(5 * PAUSE_MS);
      assert.equal(await h.stored(), before, 'the composition is no text yet');
      await h.cdp.send('Input.insertText', { text: '你好' });
      await h.page.clock.runFor(PAUSE_MS);
      assert.equal((await h.saved()).prompts[0].text, '第一稿!你好');
    });
  }
});

// Where the caret and the selection stand in the script (as offsets into its text), where the
// area is scrolled to and who has the focus.
function whatTheSpeakerSees() {
  const content = document.getElementById('scrollContent');
  const selection = window.getSelection();
  const offset = (node, at) => {
    const range = document.createRange();
    range.setStart(content, 0);
    range.setEnd(node, at);
    return range.toString().length;
  };
  return {
    anchor: offset(selection.anchorNode, selection.anchorOffset),
    focus: offset(selection.focusNode, selection.focusOffset),
    scrollTop: document.getElementById('scrollArea').scrollTop,
    focused: document.activeElement.id,
  };
}

test('a commit moves nothing the speaker sees and keeps the undo and redo history', async (t) => {
  const long = Array.from({ length: 6 }, () => LINES).join('\n');
  for (const [road, act] of Object.entries(ROADS)) {
    await t.test(road, async (t) => {
      const h = await openEditor(t, record([long]));
      await h.page.click('#scrollContent');
      await h.page.keyboard.press('Control+Home');
      await h.page.keyboard.insertText('开场');
      await h.page.keyboard.press('Shift+ArrowRight');
      await h.page.keyboard.press('Shift+ArrowRight');
      await h.page.evaluate(() => {
        document.getElementById('scrollArea').scrollTop = 150;
      });
      const seen = await h.page.evaluate(whatTheSpeakerSees);
      assert.deepEqual(
        { ...seen, scrollTop: seen.scrollTop > 0 },
        { anchor: 2, focus: 4, scrollTop: true, focused: 'scrollContent' },
      );
      const back = await act(h);
      assert.equal((await h.saved()).prompts[0].text, `开场${long}`);
      if (back) await back();
      assert.deepEqual(await h.page.evaluate(whatTheSpeakerSees), seen);

      assert.equal(await h.step('undo'), true);
      assert.equal(await h.contentText(), long);
      const backAgain = await act(h);
      assert.equal((await h.saved()).prompts[0].text, long);
      if (backAgain) await backAgain();
      assert.equal(await h.step('redo'), true);
      assert.equal(await h.contentText(), `开场${long}`);
    });
  }
});
