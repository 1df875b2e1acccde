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
  for (const { name, file, message, length } of [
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
    // 1.25 MiB, whose one decimal rounds half upward.
    { name: '1.25 MiB', file: utf8('d'.repeat(1.25 * MIB)), message: '文件过大（1.3 MB），请使用 ≤1MB 的文件' },
    // Measured on the decoded text: the three bytes of a byte order mark are not part of it.
    {
      name: 'a byte order mark before 1,048,576 bytes',
      file: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), utf8('e'.repeat(MIB))]),
      message: '已导入 稿子.txt → "eeeeeeeeeeeeeeeeeeee…"',
      length: MIB,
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
        assert.equal((await h.saved()).prompts[0].text.length, length ?? MIB - 2);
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
    // Only bytes that are not UTF-8 are refused: a replacement character the file itself holds
    // is text like any other.
    {
      name: 'a replacement character in UTF-8',
      file: utf8('\ufffd 替换符\n'),
      text: '\ufffd 替换符\n',
      title: '\ufffd 替换符',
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

// No other encoding is guessed: a file that is not UTF-8 text leaves the preset, the current one
// and the record as they were, and says why.
const NOT_UTF8 = [
  // 你好 in GBK: C4 E3 BA C3.
  { name: 'GBK', file: Buffer.from([0xc4, 0xe3, 0xba, 0xc3, 0x0a, 0x41]) },
  { name: 'UTF-16 with its byte order mark', file: Buffer.from('\ufeff稿子\r\n', 'utf16le') },
  { name: 'UTF-16 big-endian', file: Buffer.from([0xfe, 0xff, 0x7a, 0x3f, 0x5b, 0x50]) },
  // Valid UTF-8 byte for byte, but every other byte is zero.
  { name: 'UTF-16 of ASCII without a byte order mark', file: Buffer.from('Hello\n', 'utf16le') },
  { name: 'UTF-8 holding a NUL', file: utf8('第一行\u0000第二行') },
  { name: 'UTF-8 cut off inside a character', file: Buffer.concat([utf8('稿'), Buffer.from([0xe5, 0xad])]) },
  { name: 'an encoded surrogate', file: Buffer.from([0x61, 0xed, 0xa0, 0x80]) },
  { name: 'an overlong encoding', file: Buffer.from([0xc0, 0xaf]) },
  { name: 'not UTF-8 and over 1 MiB', file: Buffer.alloc(2 * MIB, 0xff) },
];

test('a file that is not UTF-8 text is refused and changes nothing', async (t) => {
  for (const { name, file } of NOT_UTF8) {
    await t.test(name, async (t) => {
      const h = await openImporting(t, { file });
      await h.type('A 改过');
      const rows = await h.rows();
      await importInto(h, 1);
      assert.equal(await h.status(), '无法导入：文件不是 UTF-8 编码的文本');
      // The edit in progress was committed first, as before any import; nothing else changed.
      const saved = await h.saved();
      assert.deepEqual(saved.prompts, [{ ...record(TWO).prompts[0], text: 'A 改过' }, record(TWO).prompts[1]]);
      assert.equal(saved.currentIndex, 0);
      assert.equal(await h.contentText(), 'A 改过');
      assert.deepEqual(await h.rows(), rows);
      assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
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
