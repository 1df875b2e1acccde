// Text-file import into a preset, through the channel's test double for the dialog and the
// file-read commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record, LINES } from './prompting.mjs';

const OPEN = 'plugin:dialog|open';
const READ = 'plugin:fs|read_text_file';
const MIB = 1024 * 1024;

const base64 = (bytes) => Buffer.from(bytes).toString('base64');
const utf8 = (text) => Buffer.from(text, 'utf8');

const TWO = [
  { title: 'A', text: `A 稿\n${LINES}` },
  { title: '我的标题', text: 'B 稿' },
];

// Opens the page with the dialog answering `path` and the read answering `file` (bytes).
function openImporting(t, { path = '/home/me/稿子.txt', file = utf8('导入的稿子\n第二行'), read, ...options } = {}) {
  return openPrompter(t, {
    storage: record(TWO),
    ...options,
    answers: {
      [OPEN]: { value: path },
      [READ]: read ?? { value: base64(file) },
      ...options.answers,
    },
  });
}

async function importInto(h, row) {
  await h.clickRow(row, 'import');
  await h.page.waitForFunction(() => document.getElementById('status').textContent !== '');
}

test('an import asks the dialog with the exact options, reads the picked path and fills the preset', async (t) => {
  const h = await openImporting(t);
  const chunks = [];
  h.page.on('request', (request) => chunks.push(new URL(request.url()).pathname));
  await importInto(h, 0);
  assert.deepEqual(await h.calls(), [
    { cmd: OPEN, args: { options: { multiple: false, filters: [{ name: '文本文件', extensions: ['txt', 'md'] }] } } },
    { cmd: READ, args: { path: '/home/me/稿子.txt' } },
  ]);
  assert.equal(await h.status(), '已导入 稿子.txt → "导入的稿子"');
  const saved = await h.saved();
  assert.equal(saved.prompts[0].text, '导入的稿子\n第二行');
  assert.equal(saved.prompts[0].title, '导入的稿子');
  assert.equal(await h.contentText(), '导入的稿子\n第二行');
  // The two bindings are chunks of their own, fetched at the first import only.
  assert.deepEqual(chunks.map((p) => p.replace(/-[\w-]+\.js$/, '.js')).sort(), ['/assets/dialog.js', '/assets/fs.js']);
  chunks.length = 0;
  await importInto(h, 1);
  assert.deepEqual(chunks, []);
});

test('the size limit is 1 MiB of UTF-8', async (t) => {
  for (const { name, file, message } of [
    {
      name: 'exactly 1,048,576 bytes',
      file: utf8('a'.repeat(MIB - 3) + '中'),
      message: '已导入 稿子.txt → "aaaaaaaaaaaaaaaaaaaa…"',
    },
    {
      name: '1,048,577 bytes',
      file: utf8('b'.repeat(MIB - 2) + '中'),
      message: '文件过大（1.0 MB），请使用 ≤1MB 的文件',
    },
    { name: '3 MiB', file: utf8('c'.repeat(3 * MIB)), message: '文件过大（3.0 MB），请使用 ≤1MB 的文件' },
    // Every byte 0xFF decodes to U+FFFD, 3 bytes in UTF-8: 436,908 bytes read are 1.25 MiB of
    // text, whose one decimal rounds half upward.
    {
      name: 'measured on the decoded text',
      file: Buffer.concat([Buffer.alloc(436906, 0xff), utf8('aa')]),
      message: '文件过大（1.3 MB），请使用 ≤1MB 的文件',
    },
  ]) {
    await t.test(name, async (t) => {
      const h = await openImporting(t, { file });
      const before = await h.stored();
      await importInto(h, 0);
      assert.equal(await h.status(), message);
      if (message.startsWith('文件过大')) {
        assert.equal(await h.stored(), before);
        assert.equal(await h.contentText(), TWO[0].text);
      } else {
        assert.equal((await h.saved()).prompts[0].text.length, MIB - 2);
      }
    });
  }
});

test('what the file holds becomes the text and the title', async (t) => {
  for (const { name, file, text, title } of [
    { name: 'an empty file', file: Buffer.alloc(0), text: '', title: '新预设' },
    {
      name: 'a byte order mark is dropped',
      file: Buffer.from([0xef, 0xbb, 0xbf, ...utf8('Hello\n')]),
      text: 'Hello\n',
      title: 'Hello',
    },
    // 你好 in GBK: C4 E3 BA C3. The decoder replaces each maximal ill-formed part: C4, E3 BA, C3.
    {
      name: 'a legacy encoding decodes with replacement characters',
      file: Buffer.from([0xc4, 0xe3, 0xba, 0xc3, 0x0a, 0x41]),
      text: '\ufffd\ufffd\ufffd\nA',
      title: '\ufffd\ufffd\ufffd',
    },
    {
      name: 'CR LF stays in the text, not in the title',
      file: utf8('Line one\r\nLine two\r\n'),
      text: 'Line one\r\nLine two\r\n',
      title: 'Line one',
    },
    {
      name: 'a first line of 21 characters',
      file: utf8('一二三四五六七八九十一二三四五六七八九十一\n下'),
      text: '一二三四五六七八九十一二三四五六七八九十一\n下',
      title: '一二三四五六七八九十一二三四五六七八九十…',
    },
  ]) {
    await t.test(name, async (t) => {
      const h = await openImporting(t, { path: '/tmp/f.md', file });
      await importInto(h, 0);
      const saved = await h.saved();
      assert.equal(saved.prompts[0].text, text);
      assert.equal(saved.prompts[0].title, title);
      assert.equal(await h.status(), `已导入 f.md → "${title}"`);
    });
  }
});

test('importing into another preset makes it current, from the top in edit mode, with a new title', async (t) => {
  const h = await openImporting(t);
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  await h.frameAfter(1000);
  await importInto(h, 1);
  const saved = await h.saved();
  assert.equal(saved.currentIndex, 1);
  assert.equal(saved.prompts[1].title, '导入的稿子', 'the title set by rename is replaced');
  assert.equal(saved.prompts[0].text, TWO[0].text);
  assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
  assert.equal(await h.transform(), 'translateY(0px)');
  assert.deepEqual(
    (await h.rows()).map((r) => [r.label, r.active]),
    [
      ['1. A', false],
      ['2. 导入的稿子', true],
    ],
  );
});

test('the file name is what follows the last slash or backslash', async (t) => {
  for (const [path, name] of [
    ['C:\\Users\\me/docs\\稿.md', '稿.md'],
    ['C:/Users\\me\\docs/稿.txt', '稿.txt'],
    ['plain.txt', 'plain.txt'],
  ]) {
    await t.test(path, async (t) => {
      const h = await openImporting(t, { path, file: utf8('x') });
      await importInto(h, 0);
      assert.equal(await h.status(), `已导入 ${name} → "x"`);
    });
  }
});

test('a read that fails shows the platform text after 读取失败', async (t) => {
  const error = 'failed to open file at path: /home/me/稿子.txt with error: No such file or directory (os error 2)';
  const h = await openImporting(t, { read: { error } });
  const before = await h.stored();
  await importInto(h, 1);
  assert.equal(await h.status(), `读取失败: ${error}`);
  assert.equal(await h.stored(), before);
});

test('cancelling the dialog changes nothing and shows nothing, but the edit is committed', async (t) => {
  for (const answer of [null, '', 42]) {
    await t.test(JSON.stringify(answer), async (t) => {
      const h = await openImporting(t, { answers: { [OPEN]: { value: answer } } });
      await h.type('A 改过');
      await h.clickRow(1, 'import');
      await h.page.waitForFunction(() => window.__qmDouble.calls.length === 1);
      // A message task runs after the answer's promise reactions, which end the import.
      await h.messageTask();
      assert.equal(await h.status(), '');
      const saved = await h.saved();
      assert.equal(saved.currentIndex, 0);
      assert.equal(saved.prompts[0].text, 'A 改过');
      assert.equal(saved.prompts[1].title, '我的标题');
      assert.deepEqual(
        (await h.calls()).map((c) => c.cmd),
        [OPEN],
      );
    });
  }
});

test('a countdown goes on through an import and plays the imported preset', async (t) => {
  const h = await openImporting(t);
  await h.page.click('#resetBtn');
  await h.page.clock.runFor(1000);
  await importInto(h, 1);
  assert.deepEqual(await h.overlay(), { text: '2', hidden: false });
  await h.page.clock.runFor(2000);
  assert.equal((await h.playButton()).playing, true);
  assert.equal(await h.contentText(), '导入的稿子\n第二行');
});

test('a countdown that ends while the dialog is open plays, and the finished import stops it', async (t) => {
  const h = await openImporting(t, { answers: { [OPEN]: { hold: true } } });
  await h.page.click('#resetBtn');
  await h.clickRow(1, 'import');
  await h.page.waitForFunction(() => window.__qmDouble.held.length === 1);
  await h.page.clock.runFor(3000);
  assert.equal((await h.playButton()).playing, true);
  await h.release(OPEN, { value: '/x/稿子.txt' });
  await h.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('已导入'));
  assert.equal((await h.playButton()).playing, false);
  assert.equal((await h.saved()).currentIndex, 1);
});

// The list can change between the click and the dialog's answer (while the bindings load, or
// with the dialog double held open): the text goes to the preset whose button was pressed.
test('a preset list changed before the dialog answers never receives the text in another preset', async (t) => {
  await t.test('a preset before the target is deleted', async (t) => {
    const h = await openImporting(t, {
      storage: record([...TWO, { title: 'C', text: 'C 稿' }]),
      answers: { [OPEN]: { hold: true } },
    });
    await h.clickRow(2, 'import');
    await h.page.waitForFunction(() => window.__qmDouble.held.length === 1);
    await h.clickRow(0, 'delete');
    await h.release(OPEN, { value: '/x/稿子.txt' });
    await h.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('已导入'));
    const saved = await h.saved();
    assert.deepEqual(
      saved.prompts.map((p) => p.title),
      ['我的标题', '导入的稿子'],
    );
    assert.equal(saved.currentIndex, 1);
  });
  await t.test('the target itself is deleted', async (t) => {
    const h = await openImporting(t, { answers: { [OPEN]: { hold: true } } });
    await h.clickRow(1, 'import');
    await h.page.waitForFunction(() => window.__qmDouble.held.length === 1);
    await h.clickRow(1, 'delete');
    const before = await h.stored();
    await h.release(OPEN, { value: '/x/稿子.txt' });
    await h.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('导入已取消'));
    assert.equal(await h.status(), '导入已取消：该预设已被删除');
    assert.equal(await h.stored(), before);
  });
});
