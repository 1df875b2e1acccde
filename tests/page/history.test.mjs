// The shell's editing history script, run in a world of its own beside the page as the shell runs
// it, and asked before every undo and redo as the shell asks it: the speaker's own edits, typed or
// composed through an input method, are undone and redone whatever listeners the page adds, and an
// undo never reaches into a text the page has replaced.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { openPage } from './harness.mjs';
import { record, compose } from './prompting.mjs';

const SCRIPTS = new URL('../../src/shell/scripts/', import.meta.url);
const WORLD = 'quillmarquee-editing';

async function openEditor(t, presets) {
  const [history, question] = await Promise.all([
    readFile(new URL('editing_history.js', SCRIPTS), 'utf8'),
    readFile(new URL('editing_question.js', SCRIPTS), 'utf8'),
  ]);
  const h = await openPage({ storage: record(presets), worldScript: { world: WORLD, source: history } });
  t.after(() => h.close());
  // What a key press for the step does in the program: the question, then the editing command.
  const step = (command) =>
    h.inWorld(
      `(function (command) { ${question} })(${JSON.stringify(command)}) && document.execCommand(${JSON.stringify(command)})`,
    );
  const text = () => h.page.evaluate(() => document.getElementById('scrollContent').innerText);
  return { ...h, step, text };
}

async function caretAtEnd(page) {
  await page.click('#scrollContent');
  await page.keyboard.press('Control+End');
}

// Listeners the page might add, registered once the page runs, as any of its own would be.
const PAGE_LISTENERS = {
  none: () => {},
  'a capture listener on the window': () => window.addEventListener('input', () => {}, true),
  'a capture listener on the document': () => document.addEventListener('input', () => {}, true),
  'a listener on the script itself': () => document.getElementById('scrollContent').addEventListener('input', () => {}),
};

// Each edit adds the same text at the end of the script.
const EDITS = {
  'typed with the keyboard': (h) => h.page.keyboard.type('!'),
  'composed through an input method, a step at a time': async (h) => {
    for (const text of ['j', 'jia', '加', '加！']) {
      await h.cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    }
    await h.cdp.send('Input.insertText', { text: '!' });
  },
};

test('undo and redo take back and bring back the speaker’s edit, whatever listeners the page has', async (t) => {
  for (const [listeners, listen] of Object.entries(PAGE_LISTENERS)) {
    for (const [how, edit] of Object.entries(EDITS)) {
      await t.test(`${how}, with ${listeners}`, async (t) => {
        const h = await openEditor(t, ['第一段']);
        await h.page.evaluate(listen);
        await caretAtEnd(h.page);
        await edit(h);
        assert.equal(await h.text(), '第一段!');
        assert.equal(await h.step('undo'), true);
        assert.equal(await h.text(), '第一段');
        assert.equal(await h.step('redo'), true);
        assert.equal(await h.text(), '第一段!');
      });
    }
  }
});

test('after a preset switch an undo never brings back the other preset’s text', async (t) => {
  for (const [listeners, listen] of Object.entries(PAGE_LISTENERS)) {
    await t.test(`with ${listeners}`, async (t) => {
      const h = await openEditor(t, ['甲稿', '乙稿']);
      await h.page.evaluate(listen);
      await caretAtEnd(h.page);
      await h.page.keyboard.type('改');
      await h.page.click('#promptsList .prompt-row:nth-child(2) .prompt-title');
      assert.equal(await h.text(), '乙稿');
      await h.step('undo');
      await h.step('redo');
      assert.equal(await h.text(), '乙稿');
      // The new preset's own edits keep their history.
      await caretAtEnd(h.page);
      await h.page.keyboard.type('x');
      assert.equal(await h.step('undo'), true);
      assert.equal(await h.text(), '乙稿');
    });
  }
});

// The close, and ▶ pressed from the keyboard with a composition left standing, take the text in
// without what an input method still composes; that reading leaves the content as it was. (What
// follows the composition cannot be checked here: Chromium keeps it as a live range, which the
// reading collapses, so it commits its text a second time; WebKit keeps offsets, which still fit.)
test('a commit with a composition pending keeps the undo history', async (t) => {
  const h = await openEditor(t, ['第一段']);
  await caretAtEnd(h.page);
  await h.page.keyboard.insertText('好');
  await compose(h.cdp, ['w', 'wo', 'women', '我们']);
  await h.shellEvent('closing');
  assert.equal(JSON.parse(await h.stored()).prompts[0].text, '第一段好');
  assert.equal(await h.inWorld("document.queryCommandEnabled('undo')"), true, 'the speaker’s steps are still there');
});

test('undo and redo do nothing while an input method composes in the script', async (t) => {
  const h = await openEditor(t, ['第一段']);
  await caretAtEnd(h.page);
  await h.page.keyboard.insertText('好');
  assert.equal(await h.step('undo'), true);
  await compose(h.cdp, ['j', 'jia', '加']);
  for (const command of ['undo', 'redo']) {
    assert.equal(await h.step(command), false, command);
    assert.equal(await h.text(), '第一段加');
  }
  await h.cdp.send('Input.insertText', { text: '加' });
  assert.equal(await h.step('undo'), true);
  assert.equal(await h.text(), '第一段');
});
