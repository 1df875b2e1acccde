// Times committing an edited 1 MiB script and saving the state record that holds it, in
// headless Chromium: called directly, and as the page takes the edit in when the speaker pauses,
// beside what a typed key costs. Prints the median of several runs; asserts nothing.
//
//   node bench/page/commit_save.mjs [runs]
//
// The page is served from its source modules, so the measuring script can import the very
// module instances the page runs on and call them directly.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../tests/page/chromium.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PAGE_ROOT = path.resolve(here, '..', '..', 'page');
const ORIGIN = 'http://quillmarquee.bench';
const RUNS = Number(process.argv[2] ?? 9);
const MIB = 1024 * 1024;
// How long the page waits after the last change before it takes the edit in.
const PAUSE_MS = 1000;

const CONTENT_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

async function serve(route) {
  const rel = new URL(route.request().url()).pathname;
  const file = path.resolve(PAGE_ROOT, '.' + (rel === '/' ? '/index.html' : rel));
  if (!file.startsWith(PAGE_ROOT + path.sep)) return route.fulfill({ status: 403, body: '' });
  try {
    const body = await readFile(file);
    return route.fulfill({ status: 200, contentType: CONTENT_TYPES[path.extname(file)], body });
  } catch {
    return route.fulfill({ status: 404, body: '' });
  }
}

// Runs in the page: builds a script of exactly `bytes` UTF-8 bytes (Chinese and Latin lines, as
// a prompter script would hold) and times each operation `runs` times.
async function measure({ bytes, runs, pauseMs }) {
  const { commitEdit } = await import('/src/edit.js');
  const { state, saveState } = await import('/src/state.js');
  const encoder = new TextEncoder();
  const lines = [];
  let size = 0;
  for (let n = 1; ; n += 1) {
    const line = `第 ${n} 段：各位来宾，大家好。The quick brown fox jumps over the lazy dog.\n`;
    const length = encoder.encode(line).length;
    // One byte is left for the character that makes each run's text differ.
    if (size + length > bytes - 1) break;
    lines.push(line);
    size += length;
  }
  const script = lines.join('') + 'x'.repeat(bytes - 1 - size);
  const content = document.getElementById('scrollContent');
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const time = (fn) => {
    const start = performance.now();
    fn();
    return performance.now() - start;
  };
  // A different last character each run, so every commit sees a changed text and saves.
  const variant = (i) => script + String.fromCharCode(0x61 + (i % 26));

  const fresh = [];
  const laidOut = [];
  const save = [];
  for (let i = 0; i < runs; i += 1) {
    content.textContent = variant(i);
    fresh.push(time(() => commitEdit()));
    content.textContent = variant(i + 1);
    void content.offsetHeight;
    laidOut.push(time(() => commitEdit()));
    save.push(time(() => saveState(state)));
  }
  // The pause's commit as the page runs it: an input event arms the page's timer, and two timers
  // of the same delay, armed just before and just after it, run right before and after its task.
  const pauseCommit = (text) =>
    new Promise((resolve) => {
      content.textContent = text;
      void content.offsetHeight;
      let start = 0;
      setTimeout(() => {
        start = performance.now();
      }, pauseMs);
      content.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: 'x' }));
      setTimeout(() => resolve(performance.now() - start), pauseMs);
    });
  const pause = [];
  for (let i = 0; i < runs; i += 1) pause.push(await pauseCommit(variant(i)));

  // A key typed at the end of the laid-out script: the web view's own edit with every listener
  // of the page's input event, and the page's listeners alone.
  content.textContent = script;
  content.focus();
  const end = document.createRange();
  end.selectNodeContents(content);
  end.collapse(false);
  window.getSelection().removeAllRanges();
  window.getSelection().addRange(end);
  void content.offsetHeight;
  const typed = [];
  for (let i = 0; i < runs; i += 1) typed.push(time(() => document.execCommand('insertText', false, 'x')));
  // Timed in thousands, since the clock of a page is coarse.
  const listeners = [];
  for (let i = 0; i < runs; i += 1) {
    const thousand = time(() => {
      for (let j = 0; j < 1000; j += 1) {
        content.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: 'x' }));
      }
    });
    listeners.push(thousand / 1000);
  }
  commitEdit();

  const spaced = 'a'.repeat(bytes / 2) + ' '.repeat(bytes / 2 - 2) + 'b\n';
  const spaces = [];
  for (let i = 0; i < runs; i += 1) {
    content.textContent = spaced + (i % 2 ? ' ' : '\t');
    void content.offsetHeight;
    spaces.push(time(() => commitEdit()));
  }
  return {
    bytes: encoder.encode(variant(0)).length,
    chars: variant(0).length,
    fresh: median(fresh),
    laidOut: median(laidOut),
    save: median(save),
    spaces: median(spaces),
    pause: median(pause),
    typed: median(typed),
    listeners: median(listeners),
    stored: localStorage.getItem('prompter-state').length,
  };
}

const browser = await launchChromium();
try {
  const context = await browser.newContext({ viewport: { width: 1080, height: 480 } });
  await context.route('**/*', (route) => route.abort());
  await context.route(`${ORIGIN}/**`, serve);
  // The page's modules are served unbundled, so the version that the build defines is set here.
  const { version } = JSON.parse(await readFile(new URL('../../config/app.json', import.meta.url), 'utf8'));
  await context.addInitScript((v) => {
    window.__QM_APP_VERSION__ = v;
  }, version);
  await context.addInitScript(() => {
    window.__QUILLMARQUEE_INTERNALS__ = {
      invoke: () => Promise.resolve(null),
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
    };
  });
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/index.html`);
  await page.waitForFunction(() => document.body.classList.contains('editing'));
  const r = await page.evaluate(measure, { bytes: MIB, runs: RUNS, pauseMs: PAUSE_MS });
  const ms = (v) => `${v.toFixed(1).padStart(7)} ms`;
  console.log(`script of ${r.bytes} UTF-8 bytes (${r.chars} UTF-16 units), median of ${RUNS} runs`);
  console.log(`commitEdit, text just replaced (its layout is forced by innerText) ${ms(r.fresh)}`);
  console.log(`commitEdit, text already laid out                                  ${ms(r.laidOut)}`);
  console.log(`saveState of the record                                            ${ms(r.save)}`);
  console.log(`commitEdit, laid out, with a 0.5 MiB inner run of spaces            ${ms(r.spaces)}`);
  console.log(`the commit after a pause in typing (the page's timer task)         ${ms(r.pause)}`);
  console.log(`a key typed at the end (the web view's edit and the page's input)  ${ms(r.typed)}`);
  console.log(
    `the page's input listeners for that key                       ${(r.listeners * 1000).toFixed(1).padStart(7)} µs`,
  );
  console.log(`stored record: ${r.stored} characters`);
} finally {
  await browser.close();
}
