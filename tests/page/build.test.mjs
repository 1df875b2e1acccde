// The built page as the program compiles it in: the markup, one page script, one style sheet and
// the three binding chunks, which import the channel from the page script and load lazily.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { DIST } from './harness.mjs';

const BINDINGS = ['dialog', 'fs', 'window'];

test('the dist folder holds the markup, one script, one style sheet and three binding chunks', async () => {
  assert.deepEqual((await readdir(DIST)).sort(), ['assets', 'index.html']);
  const assets = await readdir(path.join(DIST, 'assets'));
  const html = await readFile(path.join(DIST, 'index.html'), 'utf8');

  const scripts = [...html.matchAll(/<script type="module" crossorigin src="\/assets\/([^"]+\.js)"><\/script>/g)];
  const sheets = [...html.matchAll(/<link rel="stylesheet" crossorigin href="\/assets\/([^"]+\.css)">/g)];
  assert.equal(scripts.length, 1, 'one module script in the head');
  assert.equal(sheets.length, 1, 'one style sheet in the head');
  const main = scripts[0][1];
  assert.ok(html.indexOf(main) < html.indexOf(sheets[0][1]), 'the script comes before the style sheet');

  const chunks = BINDINGS.map((name) => assets.find((file) => file.startsWith(`${name}-`) && file.endsWith('.js')));
  assert.ok(chunks.every(Boolean), `binding chunks in ${assets.join(', ')}`);
  assert.deepEqual(assets.sort(), [main, sheets[0][1], ...chunks].sort());

  const main_text = await readFile(path.join(DIST, 'assets', main), 'utf8');
  const quoted = (file) => `[\`'"]\\./${file.replaceAll('.', '\\.')}[\`'"]`;
  for (const chunk of chunks) {
    const text = await readFile(path.join(DIST, 'assets', chunk), 'utf8');
    assert.match(text, new RegExp(`^import\\s*\\{[^}]+\\}\\s*from\\s*${quoted(main)}`), `${chunk} imports the channel`);
    assert.match(main_text, new RegExp(`import\\(\\s*${quoted(chunk)}\\s*\\)`), `${chunk} is loaded by dynamic import`);
  }
});

test('the markup head is in the fixed order', async () => {
  const html = await readFile(path.join(DIST, 'index.html'), 'utf8');
  const head = html.slice(html.indexOf('<head>'), html.indexOf('</head>'));
  const order = ['<meta charset="UTF-8"', 'name="viewport"', '<title>墨岚笺</title>', '<script', '<link'].map((s) =>
    head.indexOf(s),
  );
  assert.ok(
    order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])),
    head,
  );
  assert.match(html, /^<!doctype html>\s*<html lang="zh-CN">/i);
  assert.ok(
    head.includes(
      'content="width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, viewport-fit=cover"',
    ),
  );
});
