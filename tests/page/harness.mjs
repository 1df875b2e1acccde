// Page-test harness: loads the built page in headless Chromium with a test double for the
// command channel. Every test file of tests/page imports it.
//
//   import { openPage } from './harness.mjs';
//   const { page, calls, setAnswer, release, stored, setStorageFull, errors, close } =
//     await openPage({ windows, storage, clock, answers, storageFull, viewport, initScript });
//
// Options (all optional):
//   windows      true: the user agent names "Windows NT 10.0"; otherwise a Linux WebKit one.
//   storage      a value for localStorage "prompter-state", set before the first load only
//                (a reload keeps what the page saved); a string is stored as it is, anything
//                else as JSON.stringify of it.
//   clock        true: fake time, standing still at CLOCK_START from before the load, so
//                timers and animation frames run only through page.clock.runFor and friends.
//   answers      { [command]: answer } where an answer is { value } (resolve with value),
//                { error } (reject with the string itself) or { hold: true } (stay pending
//                until release). Commands without an answer resolve with null.
//   storageFull  true: every localStorage.setItem throws QuotaExceededError until
//                setStorageFull(false).
//   viewport     { width, height }; the main window's 1080 x 480 by default.
//   initScript   a function or script text run in the page before its scripts (after the double),
//                for changes to the document that a test needs before start-up.
//   worldScript  { world, source }: script text run at the start of every document in an isolated
//                script world of that name, as the shell runs its own scripts beside the page's.
// Result:
//   page, context             Playwright objects.
//   calls()                   promise of the recorded calls, [{ cmd, args }], oldest first.
//   setAnswer(cmd, answer)    changes the answer for later calls of cmd.
//   release(cmd, answer)      settles the oldest held call of cmd with { value } or { error }.
//   stored()                  promise of the raw "prompter-state" text (null when absent).
//   setStorageFull(on)        makes saves fail or succeed from now on.
//   inWorld(expression)       promise of the value of an expression evaluated in worldScript's
//                             world (awaited when it is a promise).
//   cdp                       the page's DevTools session (input-method steps, say).
//   shellEvent(name, detail)  sends the page one of the shell's events as the shell does (its close:
//                             'closing'; whether saves are kept: 'saves' with 1 or 0) and returns
//                             promise of the page's answer.
//   errors                    uncaught page errors (Error objects), collected as they occur.
//   close()                   closes the context.
// Also exported: base64Utf8(text) (the form of a file-read answer), CLOCK_START, STORAGE_KEY,
// ORIGIN, DIST, WINDOWS_UA and LINUX_UA.
// One browser is shared by the tests of a file and closed after them; each openPage gets a
// new context, so storage never leaks between tests.

import { after } from 'node:test';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './chromium.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const DIST = path.resolve(process.env.QM_PAGE_DIST || path.join(here, '..', '..', 'dist'));
export const ORIGIN = 'http://quillmarquee.test';
export const STORAGE_KEY = 'prompter-state';
export const CLOCK_START = Date.parse('2026-10-28T09:00:00Z');

export const WINDOWS_UA =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0';
export const LINUX_UA =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15';

const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/vnd.microsoft.icon',
};

let browser_promise = null;

function browser() {
  browser_promise ??= launchChromium();
  return browser_promise;
}

after(async () => {
  if (browser_promise) {
    const b = await browser_promise;
    browser_promise = null;
    await b.close();
  }
});

// Runs in the page before any of its scripts: the channel double, the seeded storage and the
// storage-full switch.
function page_setup({ answers, storage, storage_key, storage_full }) {
  const double = { calls: [], answers, held: [], storageFull: storage_full };
  window.__qmDouble = double;
  const listeners = new Map();
  window.__QUILLMARQUEE_INTERNALS__ = {
    listen(name, handler) {
      listeners.set(name, handler);
    },
    notify(name, detail) {
      const handler = listeners.get(name);
      return handler === undefined ? undefined : handler(detail);
    },
    invoke(cmd, args = {}) {
      double.calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? null)) });
      const answer = double.answers[cmd];
      if (answer && answer.hold) {
        return new Promise((resolve, reject) => double.held.push({ cmd, resolve, reject }));
      }
      if (answer && 'error' in answer) return Promise.reject(answer.error);
      return Promise.resolve(answer && 'value' in answer ? answer.value : null);
    },
    metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
  };
  const set_item = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (double.storageFull) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    return set_item.call(this, key, value);
  };
  // Seed once per context: reloads must see what the page itself saved.
  if (storage !== null && !sessionStorage.getItem('__qm_seeded')) {
    // The original setter: a page opened with full storage must still be seeded.
    set_item.call(sessionStorage, '__qm_seeded', '1');
    set_item.call(localStorage, storage_key, storage);
  }
}

async function serve(route) {
  const url = new URL(route.request().url());
  const rel = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
  const file = path.resolve(DIST, '.' + rel);
  if (!file.startsWith(DIST + path.sep)) return route.fulfill({ status: 403, body: 'outside dist' });
  try {
    const body = await readFile(file);
    const type = CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream';
    return route.fulfill({ status: 200, contentType: type, body });
  } catch {
    return route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found' });
  }
}

export async function openPage({
  windows = false,
  storage,
  clock = false,
  answers = {},
  storageFull = false,
  viewport = { width: 1080, height: 480 },
  initScript,
  worldScript,
} = {}) {
  const context = await (
    await browser()
  ).newContext({
    userAgent: windows ? WINDOWS_UA : LINUX_UA,
    viewport,
    locale: 'zh-CN',
  });
  // Nothing leaves the machine: every request outside the fake origin is refused.
  await context.route('**/*', (route) => route.abort());
  await context.route(`${ORIGIN}/**`, serve);
  const seeded = storage === undefined ? null : typeof storage === 'string' ? storage : JSON.stringify(storage);
  await context.addInitScript(page_setup, {
    answers,
    storage: seeded,
    storage_key: STORAGE_KEY,
    storage_full: storageFull,
  });
  if (initScript) await context.addInitScript(initScript);
  if (clock) {
    // Set up on the context before any page exists: each document then replays the install and
    // the pause from its first script and starts paused at exactly CLOCK_START. Done on an open
    // page instead, the pause would run in that page against a clock that real time has moved
    // meanwhile, and fail once a loaded machine lets it pass CLOCK_START.
    await context.clock.install({ time: CLOCK_START - 1000 });
    await context.clock.pauseAt(CLOCK_START);
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  const cdp = await context.newCDPSession(page);
  // The execution context of worldScript's world in the latest document.
  let world_context = null;
  if (worldScript) {
    cdp.on('Runtime.executionContextCreated', ({ context: created }) => {
      if (created.name === worldScript.world) world_context = created.id;
    });
    await cdp.send('Runtime.enable');
    await cdp.send('Page.enable');
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', {
      source: worldScript.source,
      worldName: worldScript.world,
    });
  }
  await page.goto(`${ORIGIN}/index.html`);

  return {
    page,
    context,
    errors,
    calls: () => page.evaluate(() => window.__qmDouble.calls),
    setAnswer: (cmd, answer) =>
      page.evaluate(
        ([c, a]) => {
          window.__qmDouble.answers[c] = a;
        },
        [cmd, answer],
      ),
    release: (cmd, answer) =>
      page.evaluate(
        ([c, a]) => {
          const held = window.__qmDouble.held;
          const at = held.findIndex((h) => h.cmd === c);
          if (at < 0) throw new Error(`no held call of ${c}`);
          const [call] = held.splice(at, 1);
          if ('error' in a) call.reject(a.error);
          else call.resolve(a.value ?? null);
        },
        [cmd, answer],
      ),
    stored: () => page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY),
    setStorageFull: (on) =>
      page.evaluate((value) => {
        window.__qmDouble.storageFull = value;
      }, on),
    inWorld: async (expression) => {
      const { result, exceptionDetails } = await cdp.send('Runtime.evaluate', {
        expression,
        contextId: world_context,
        awaitPromise: true,
        returnByValue: true,
      });
      if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      return result.value;
    },
    cdp,
    shellEvent: (name, detail) =>
      page.evaluate(([n, d]) => window.__QUILLMARQUEE_INTERNALS__.notify(n, d), [name, detail]),
    close: () => context.close(),
  };
}

// Base64 of the UTF-8 bytes of text, in the form the file-read command answers with.
export function base64Utf8(text) {
  return Buffer.from(text, 'utf8').toString('base64');
}
