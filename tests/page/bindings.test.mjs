// The three binding chunks as the page loads them: the commands and arguments they send and
// what the file-system binding makes of the bytes it receives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import path from 'node:path';
import { openPage, DIST } from './harness.mjs';

async function chunk(name) {
  const file = (await readdir(path.join(DIST, 'assets'))).find((f) => f.startsWith(`${name}-`) && f.endsWith('.js'));
  assert.ok(file, `no ${name} chunk`);
  return `/assets/${file}`;
}

function base64(bytes) {
  return Buffer.from(bytes).toString('base64');
}

const READS = [
  { name: 'UTF-8 text', bytes: Buffer.from('第一行\r\n第二行', 'utf8'), text: '第一行\r\n第二行' },
  { name: 'a leading byte order mark is dropped', bytes: Buffer.from('\ufeff正文', 'utf8'), text: '正文' },
  { name: 'an empty file', bytes: Buffer.alloc(0), text: '' },
];

test('the file-system binding decodes the answer as UTF-8', async (t) => {
  const { page, calls, setAnswer, close } = await openPage();
  const fs = await chunk('fs');
  try {
    for (const c of READS) {
      await t.test(c.name, async () => {
        await setAnswer('plugin:fs|read_text_file', { value: base64(c.bytes) });
        const text = await page.evaluate(
          async ([url, file]) => (await import(url)).readTextFile(file),
          [fs, '/home/u/a.txt'],
        );
        assert.equal(text, c.text);
      });
    }
    const sent = await calls();
    assert.equal(sent.length, READS.length);
    assert.deepEqual(sent[0], { cmd: 'plugin:fs|read_text_file', args: { path: '/home/u/a.txt' } });
  } finally {
    await close();
  }
});

test('the file-system binding refuses bytes that are not UTF-8 text', async (t) => {
  const { page, setAnswer, close } = await openPage();
  const fs = await chunk('fs');
  try {
    for (const [name, bytes] of [
      ['invalid sequences', Buffer.from([0x61, 0xff, 0xc3, 0x62])],
      ['a NUL', Buffer.from('a\u0000b', 'utf8')],
      ['UTF-16 after its byte order mark', Buffer.from('\ufeff正文', 'utf16le')],
    ]) {
      await t.test(name, async () => {
        await setAnswer('plugin:fs|read_text_file', { value: base64(bytes) });
        const refusal = await page.evaluate(async (url) => {
          const binding = await import(url);
          try {
            return { text: await binding.readTextFile('/home/u/a.txt') };
          } catch (e) {
            return { name: e.name, message: e.message, typed: e instanceof binding.NotUtf8TextError };
          }
        }, fs);
        assert.deepEqual(refusal, { name: 'NotUtf8TextError', message: 'not UTF-8 text: /home/u/a.txt', typed: true });
      });
    }
  } finally {
    await close();
  }
});

test('the file-system binding passes refusals on and rejects an answer that is not text', async () => {
  const { page, setAnswer, close } = await openPage({
    answers: { 'plugin:fs|read_text_file': { error: 'forbidden path: /etc/passwd' } },
  });
  const fs = await chunk('fs');
  const read = () =>
    page.evaluate(async (url) => {
      try {
        return { text: await (await import(url)).readTextFile('/etc/passwd') };
      } catch (e) {
        return { error: typeof e === 'string' ? e : `${e.name}: ${e.message}` };
      }
    }, fs);
  try {
    assert.deepEqual(await read(), { error: 'forbidden path: /etc/passwd' });
    await setAnswer('plugin:fs|read_text_file', { value: null });
    assert.match((await read()).error, /^TypeError: /);
  } finally {
    await close();
  }
});

test('the dialog binding sends its options as they are', async () => {
  const { page, calls, close } = await openPage({ answers: { 'plugin:dialog|open': { value: '/home/u/稿.md' } } });
  const dialog = await chunk('dialog');
  try {
    const options = { multiple: false, filters: [{ name: '文本文件', extensions: ['txt', 'md'] }] };
    const answer = await page.evaluate(async ([url, o]) => (await import(url)).open(o), [dialog, options]);
    assert.equal(answer, '/home/u/稿.md');
    assert.deepEqual(await calls(), [{ cmd: 'plugin:dialog|open', args: { options } }]);
  } finally {
    await close();
  }
});

test('the window binding pins the window that the shell names', async () => {
  const { page, calls, close } = await openPage();
  const window_chunk = await chunk('window');
  try {
    const label = await page.evaluate(async (url) => {
      const current = (await import(url)).getCurrentWindow();
      await current.setAlwaysOnTop(true);
      await current.setAlwaysOnTop(false);
      return current.label;
    }, window_chunk);
    assert.equal(label, 'main');
    assert.deepEqual(await calls(), [
      { cmd: 'plugin:window|set_always_on_top', args: { label: 'main', value: true } },
      { cmd: 'plugin:window|set_always_on_top', args: { label: 'main', value: false } },
    ]);
  } finally {
    await close();
  }
});
