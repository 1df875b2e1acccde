// Helpers shared by the prompting tests (playback, editing, presets, appearance, import and
// floating): a page on a frozen fake clock, instruments that count pending frames and timers,
// and readers for what the page shows.
import { openPage } from './harness.mjs';
import { DEFAULT_STATE } from '../../page/src/defaults.js';

// Runs in the page before its scripts: counts the animation-frame requests and interval timers
// that are still pending, so tests can see a second loop or a second countdown. The fake clock
// is installed after this script by assigning its functions to the window, so the counters
// wrap whatever is assigned.
function countPending() {
  const frames = new Set();
  const intervals = new Set();
  const wrappers = {
    requestAnimationFrame: (raf) => (callback) => {
      const id = raf((time) => {
        frames.delete(id);
        callback(time);
      });
      frames.add(id);
      return id;
    },
    cancelAnimationFrame: (caf) => (id) => {
      frames.delete(id);
      return caf(id);
    },
    setInterval:
      (si) =>
      (...args) => {
        const id = si(...args);
        intervals.add(id);
        return id;
      },
    clearInterval: (ci) => (id) => {
      intervals.delete(id);
      return ci(id);
    },
  };
  for (const [name, wrap] of Object.entries(wrappers)) {
    let current = window[name];
    Object.defineProperty(window, name, {
      configurable: true,
      get: () => current,
      set: (fn) => {
        current = wrap(fn);
      },
    });
  }
  window.__qmPending = () => ({ frames: frames.size, intervals: intervals.size });
}

// A state record with one preset per entry: a string is the text, an object gives the preset's
// members. Settings override the defaults.
export function record(presets, { currentIndex = 0, settings = {} } = {}) {
  return {
    prompts: presets.map((p, i) =>
      typeof p === 'string' ? { id: `p${i}`, title: `稿 ${i + 1}`, text: p } : { id: `p${i}`, ...p },
    ),
    currentIndex,
    settings: { ...DEFAULT_STATE.settings, ...settings },
  };
}

export const LINES = Array.from({ length: 12 }, (_, i) => `第 ${i + 1} 行`).join('\n');

// Opens the page with the fake clock standing still: timers, frames and time move only through
// page.clock. The clock is then moved to a multiple of 16 ms, where the fake clock's frames
// fall, so the first frame after an action comes exactly 16 ms later. The page closes when the
// test t ends, passed or failed.
export async function openPrompter(t, options = {}) {
  const h = await openPage({ ...options, clock: true, initScript: countPending });
  t.after(() => h.close());
  const now = await h.page.evaluate(() => performance.now());
  await h.page.clock.runFor((16 - (now % 16)) % 16);
  return { ...h, ...readers(h.page) };
}

function readers(page) {
  const evaluate = (fn, arg) => page.evaluate(fn, arg);
  return {
    transform: () => evaluate(() => document.getElementById('scrollContent').style.transform),
    // The scroll offset as the transform shows it.
    offset: async () => {
      const text = await evaluate(() => document.getElementById('scrollContent').style.transform);
      const match = /^translateY\((-?[\d.e+-]+)px\)/.exec(text);
      if (!match) throw new Error(`no offset in transform "${text}"`);
      return 0 - Number(match[1]);
    },
    editing: () =>
      evaluate(() => ({
        body: document.body.classList.contains('editing'),
        editable: document.getElementById('scrollContent').contentEditable,
      })),
    isEditing: () => evaluate(() => document.body.classList.contains('editing')),
    // Whether the script holds the focus and the selection, where an input method would compose.
    caret: () =>
      evaluate(() => {
        const content = document.getElementById('scrollContent');
        const selection = window.getSelection();
        return {
          focused: content.contains(document.activeElement),
          selected: selection.rangeCount > 0 && content.contains(selection.anchorNode),
        };
      }),
    playButton: () =>
      evaluate(() => {
        const b = document.getElementById('playPauseBtn');
        return { text: b.textContent, title: b.title, playing: b.classList.contains('playing') };
      }),
    overlay: () =>
      evaluate(() => {
        const o = document.getElementById('countdownOverlay');
        return { text: o.textContent, hidden: o.hidden };
      }),
    status: () => evaluate(() => document.getElementById('status').textContent),
    pending: () => evaluate(() => window.__qmPending()),
    limit: () =>
      evaluate(
        () =>
          document.getElementById('scrollContent').scrollHeight + document.getElementById('scrollArea').clientHeight,
      ),
    saved: async () => JSON.parse(await page.evaluate(() => localStorage.getItem('prompter-state'))),
    // Replaces what is typed in the edit area, as a user would by selecting all and typing.
    type: (text) =>
      evaluate((t) => {
        document.getElementById('scrollContent').innerText = t;
      }, text),
    contentText: () => evaluate(() => document.getElementById('scrollContent').innerText),
    rows: () =>
      evaluate(() =>
        [...document.querySelectorAll('#promptsList .prompt-row')].map((row) => ({
          label: row.querySelector('.prompt-title').textContent,
          active: row.classList.contains('active'),
        })),
      ),
    clickRow: (i, kind) => page.click(`#promptsList .prompt-row:nth-child(${i + 1}) .prompt-${kind}`),
    // Dispatches one pointer event on the scroll area, with full control of its fields.
    pointer: (type, { y = 100, x = 500, pointerType = 'mouse', button = 0, pointerId = 1 } = {}) =>
      evaluate(
        ([type, init]) =>
          document
            .getElementById('scrollArea')
            .dispatchEvent(new PointerEvent(type, { ...init, bubbles: true, cancelable: true })),
        [type, { clientX: x, clientY: y, pointerType, button, pointerId, isPrimary: true }],
      ),
    // Lets the next frame arrive `ms` later, with no frame in between.
    frameAfter: (ms) => page.clock.fastForward(ms),
    // Waits for one message task of the page, which runs after every promise reaction queued
    // before it: what an answer set in motion has then finished.
    messageTask: () =>
      evaluate(
        () =>
          new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = resolve;
            channel.port2.postMessage(0);
          }),
      ),
  };
}

// Runs in the page: where the first character of the text and the text's top edge stand,
// relative to the scroll area's top edge, with the area's height and its own scroll position.
export function firstLineInArea() {
  const content = document.getElementById('scrollContent');
  const area = document.getElementById('scrollArea');
  const walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT, (node) =>
    node.data.trim() === '' ? NodeFilter.FILTER_SKIP : NodeFilter.FILTER_ACCEPT,
  );
  const node = walker.nextNode();
  const start = node.data.search(/\S/);
  const range = document.createRange();
  range.setStart(node, start);
  range.setEnd(node, start + 1);
  const line = range.getBoundingClientRect();
  const box = area.getBoundingClientRect();
  return {
    top: line.top - box.top,
    bottom: line.bottom - box.top,
    contentTop: content.getBoundingClientRect().top - box.top,
    char: node.data[start],
    areaHeight: box.height,
    scrollTop: area.scrollTop,
  };
}

// Dispatches a paste of the given clipboard data (type to text) on the edit area, as the web
// view does for Ctrl+V.
export function pasteInto(data) {
  const transfer = new DataTransfer();
  for (const [type, text] of Object.entries(data)) transfer.setData(type, text);
  const event = new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true });
  return document.getElementById('scrollContent').dispatchEvent(event);
}

// Composes text through the input method as a pinyin one does, a step at a time, and leaves the
// last step pending (commit: null) or commits the given text.
export async function compose(cdp, steps, commit = null) {
  for (const text of steps) {
    await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  }
  if (commit !== null) await cdp.send('Input.insertText', { text: commit });
}
