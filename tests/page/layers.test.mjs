// The page's modules form layers: each imports, statically or lazily, only modules of the layers
// below it, or of its own layer listed before it. A circle of imports works only while every
// imported binding is read inside a function, and breaks silently once one is read at load time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'page', 'src');

// Lowest first. A new module gets its place here, which is where its imports are decided.
const LAYERS = [
  [
    'defaults.js',
    'dom.js',
    'platform.js',
    'channel.js',
    'bindings/dialog.js',
    'bindings/fs.js',
    'bindings/window.js',
    'state.js',
  ],
  ['render.js'],
  ['edit.js'],
  ['engine.js'],
  ['appearance.js', 'importer.js', 'presets.js', 'floating.js', 'drag.js'],
  ['main.js'],
];
const ORDER = LAYERS.flat();

// Static imports and re-exports (`… from '…'` opening a line), bare imports (`import '…'`) and lazy
// ones (`import('…')`). No quote may come before the `from`, so a string never reads as an import.
const SPECIFIERS = [
  /^\s*(?:import|export)\s[^;'"`]*?\bfrom\s*(['"])([^'"]+)\1/gm,
  /^\s*import\s*(['"])([^'"]+)\1/gm,
  /\bimport\s*\(\s*(['"])([^'"]+)\1\s*\)/g,
];

async function modules(folder = '') {
  const found = [];
  for (const entry of await readdir(path.join(SRC, folder), { withFileTypes: true })) {
    const name = path.posix.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...(await modules(name)));
    else if (entry.name.endsWith('.js')) found.push(name);
  }
  return found;
}

async function importsOf(module) {
  const text = await readFile(path.join(SRC, module), 'utf8');
  const specifiers = SPECIFIERS.flatMap((pattern) => [...text.matchAll(pattern)].map((match) => match[2]));
  return specifiers.map((specifier) =>
    specifier.startsWith('.') ? path.posix.join(path.posix.dirname(module), specifier) : specifier,
  );
}

test('every page module has its place in the layers', async () => {
  assert.deepEqual((await modules()).sort(), [...ORDER].sort());
});

test('page modules import only modules placed before them', async () => {
  const upward = [];
  for (const module of await modules()) {
    const at = ORDER.indexOf(module);
    for (const target of await importsOf(module)) {
      const place = ORDER.indexOf(target);
      if (place < 0 || place >= at) upward.push(`${module} → ${target}`);
    }
  }
  assert.deepEqual(upward, []);
});
