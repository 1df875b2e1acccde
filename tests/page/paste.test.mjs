// Paste and drop into the edit area take the plain text of what came, at the caret, with its
// line breaks, so what shows is what a commit keeps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record, pasteInto } from './prompting.mjs';

// Formatted clipboard data as a web page or an office program offers it: the markup and the
// plain text of the same selection.
const RICH = [
  {
    name: 'bold and coloured text',
    html: '<p><b>开场</b> <span style="color:#f00;background:yellow">大家好</span></p><p><i>第二段</i></p>',
    plain: '开场 大家好\n\n第二段',
  },
  {
    name: 'text in 80 px',
    html: '<div style="font-size:80px;line-height:3">很大的字</div><div style="font-size:80px">第二行</div>',
    plain: '很大的字\n第二行',
  },
  {
    name: 'a link and an image',
    html: '<p>见 <a href="https://example.invalid/">链接</a></p><img src="https://example.invalid/a.png" alt="图" width="400" height="300"><p>结尾</p>',
    plain: '见 链接\n\n结尾',
  },
  {
    name: 'a table',
    html: '<table border="1"><tr><td>甲</td><td>乙</td></tr><tr><td>丙</td><td>丁</td></tr></table>',
    plain: '甲\t乙\n丙\t丁',
  },
  {
    name: 'Windows line ends and runs of spaces',
    html: '<pre>  缩进\r\n\r\n<u>下划线</u>   三个空格</pre>',
    plain: '  缩进\r\n\r\n下划线   三个空格',
    inserted: '  缩进\n\n下划线   三个空格',
  },
];

// Places the caret in the edit area right after the first `offset` characters of its text.
function caretAfter(offset) {
  const content = document.getElementById('scrollContent');
  content.focus();
  const range = document.createRange();
  range.setStart(content.firstChild, offset);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

// What the edit area shows: its text, and every element in it with what styles it.
function shownContent() {
  const content = document.getElementById('scrollContent');
  return {
    text: content.innerText,
    elements: [...content.querySelectorAll('*')].map((e) => e.outerHTML),
  };
}

test('a formatted paste inserts its plain text at the caret, and the commit keeps what is shown', async (t) => {
  for (const c of RICH) {
    await t.test(c.name, async (t) => {
      const h = await openPrompter(t, { storage: record([{ title: '稿', text: '前文后文' }]) });
      await h.page.evaluate(caretAfter, 2);
      const notCancelled = await h.page.evaluate(pasteInto, { 'text/html': c.html, 'text/plain': c.plain });
      assert.equal(notCancelled, false, 'the web view inserts nothing of its own');
      const inserted = c.inserted ?? c.plain;
      const shown = await h.page.evaluate(shownContent);
      assert.equal(shown.text, `前文${inserted}后文`);
      assert.deepEqual(shown.elements, [], 'no formatting, link, image or table is shown');
      await h.page.click('#playPauseBtn');
      assert.equal((await h.saved()).prompts[0].text, shown.text);
    });
  }
});

test('a pasted script shows the same after a reload, and one undo takes the paste back', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: '稿', text: '开头' }]) });
  await h.page.evaluate(caretAfter, 2);
  const script = Array.from({ length: 80 }, (_, i) => `第 ${i + 1} 段`).join('\n\n');
  await h.page.evaluate(pasteInto, { 'text/html': `<p>${script}</p>`, 'text/plain': `\n${script}` });
  assert.equal((await h.page.evaluate(shownContent)).text, `开头\n${script}`);
  await h.page.evaluate(() => document.execCommand('undo'));
  assert.equal((await h.page.evaluate(shownContent)).text, '开头');
  await h.page.evaluate(() => document.execCommand('redo'));
  await h.page.click('#playPauseBtn');
  await h.page.reload();
  assert.deepEqual(await h.page.evaluate(shownContent), { text: `开头\n${script}`, elements: [] });
});

test('a paste of no text inserts nothing; outside edit mode a paste is left alone', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: '稿', text: '原文' }]) });
  await h.page.evaluate(caretAfter, 1);
  await h.page.evaluate(pasteInto, { 'text/html': '<img src="https://example.invalid/a.png">' });
  assert.deepEqual(await h.page.evaluate(shownContent), { text: '原文', elements: [] });
  await h.page.click('#playPauseBtn');
  assert.equal(await h.page.evaluate(pasteInto, { 'text/plain': '不该进来' }), true);
  assert.equal(await h.contentText(), '原文');
});

// Dispatches a drop of the given data on the edit area at the left edge of its character `at`.
function dropAt([at, data]) {
  const content = document.getElementById('scrollContent');
  const range = document.createRange();
  range.setStart(content.firstChild, at);
  range.setEnd(content.firstChild, at + 1);
  const box = range.getBoundingClientRect();
  const transfer = new DataTransfer();
  for (const [type, text] of Object.entries(data)) transfer.setData(type, text);
  const event = new DragEvent('drop', {
    dataTransfer: transfer,
    clientX: box.left + 1,
    clientY: box.top + box.height / 2,
    bubbles: true,
    cancelable: true,
  });
  return content.dispatchEvent(event);
}

test('a formatted drop inserts its plain text where it was dropped', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: '稿', text: '第一行\n第二行' }]) });
  const c = RICH[0];
  const notCancelled = await h.page.evaluate(dropAt, [4, { 'text/html': c.html, 'text/plain': c.plain }]);
  assert.equal(notCancelled, false);
  const shown = await h.page.evaluate(shownContent);
  assert.deepEqual(shown, { text: `第一行\n${c.plain}第二行`, elements: [] });
  await h.page.click('#playPauseBtn');
  assert.equal((await h.saved()).prompts[0].text, shown.text);
});

// The whole road through the web view: a trusted Ctrl+C of formatted page content and a trusted
// Ctrl+V into the edit area, whose default would insert the markup with its styles.
test('a real Ctrl+V of copied formatted content shows and keeps its plain text', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: '稿', text: '开头' }]) });
  await h.page.evaluate(
    (html) => {
      const source = document.createElement('div');
      source.innerHTML = html;
      document.body.append(source);
      const range = document.createRange();
      range.selectNodeContents(source);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    },
    RICH.map((c) => c.html).join(''),
  );
  await h.page.keyboard.press('Control+C');
  await h.page.click('#scrollContent');
  await h.page.keyboard.press('Control+End');
  await h.page.keyboard.press('Control+V');
  const shown = await h.page.evaluate(shownContent);
  assert.deepEqual(shown.elements, []);
  for (const words of ['开场 大家好', '很大的字', '见 链接', '丙\t丁', '下划线   三个空格']) {
    assert.ok(shown.text.includes(words), `${JSON.stringify(words)} in ${JSON.stringify(shown.text)}`);
  }
  await h.page.click('#playPauseBtn');
  assert.equal((await h.saved()).prompts[0].text, shown.text.trimEnd());
});
