// The state record: what start-up makes of every kind of stored value, the stored form written
// at the first change, and saves that the storage refuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, CLOCK_START } from './harness.mjs';
import { DEFAULT_STATE } from '../../page/src/defaults.js';

const DEFAULTS = DEFAULT_STATE.settings;
const DEFAULT_PRESET = { id: 'default', title: '预设 1', text: '' };
// Marks a preset whose id the page must have made itself.
const NEW = Symbol('new id');
const TWENTY = '一二三四五六七八九十壹贰叁肆伍陆柒捌玖拾';
const SAVE_REFUSED = '无法保存更改：本地存储已满或不可用，退出后本次修改将丢失';

// storage: the seeded text or value (absent: nothing stored); prompts: the expected presets;
// settings: the expected settings in their stored order (defaults when absent).
const CASES = [
  { name: 'nothing stored', prompts: [{ id: NEW, title: '预设 1', text: '' }] },
  { name: 'invalid JSON', storage: '{"prompts":[', prompts: [{ id: NEW, title: '预设 1', text: '' }] },
  { name: 'JSON null', storage: 'null', prompts: [DEFAULT_PRESET] },
  { name: 'JSON boolean', storage: 'true', prompts: [DEFAULT_PRESET] },
  { name: 'JSON number', storage: '42', prompts: [DEFAULT_PRESET] },
  { name: 'JSON string', storage: '"hello"', prompts: [DEFAULT_PRESET] },
  { name: 'JSON array', storage: '[{"text":"a"}]', prompts: [DEFAULT_PRESET] },
  { name: 'empty object', storage: {}, prompts: [DEFAULT_PRESET] },
  {
    name: 'older form: text titled from its trimmed first line, stored index ignored',
    storage: { text: '  第一行  \r\n第二行', currentIndex: 2, settings: { fontSize: 60 } },
    prompts: [{ id: NEW, title: '第一行', text: '  第一行  \r\n第二行' }],
    settings: { ...DEFAULTS, fontSize: 60 },
  },
  {
    name: 'older form with a prompts array: the array wins',
    storage: { text: '旧文本', prompts: [{ id: 'a', title: 'A', text: '新文本' }] },
    prompts: [{ id: 'a', title: 'A', text: '新文本' }],
  },
  {
    name: 'older form with empty text',
    storage: { text: '' },
    prompts: [{ id: NEW, title: '新预设', text: '' }],
  },
  {
    name: 'empty prompts with currentIndex 3',
    storage: { prompts: [], currentIndex: 3 },
    prompts: [DEFAULT_PRESET],
  },
  {
    name: 'two partial presets with currentIndex 5',
    storage: { prompts: [{ text: '只有文本\n第二行' }, { title: '只有标题' }], currentIndex: 5 },
    prompts: [
      { id: NEW, title: '只有文本', text: '只有文本\n第二行' },
      { id: NEW, title: '只有标题', text: '' },
    ],
    currentIndex: 1,
  },
  ...[-2, 1.5, '1', null, true].map((index) => ({
    name: `currentIndex ${JSON.stringify(index)}`,
    storage: {
      prompts: [
        { id: 'a', title: 'A', text: 'a' },
        { id: 'b', title: 'B', text: 'b' },
      ],
      currentIndex: index,
    },
    prompts: [
      { id: 'a', title: 'A', text: 'a' },
      { id: 'b', title: 'B', text: 'b' },
    ],
  })),
  {
    name: 'numeric text without title; the other preset loads normally',
    storage: {
      prompts: [
        { id: 'n', text: 42 },
        { id: 'ok', title: '正常', text: '好' },
      ],
      currentIndex: 1,
    },
    prompts: [
      { id: 'n', title: '新预设', text: '' },
      { id: 'ok', title: '正常', text: '好' },
    ],
    currentIndex: 1,
  },
  {
    name: 'elements that are not objects',
    storage: { prompts: [null, 7, 'x', [1]] },
    prompts: Array.from({ length: 4 }, () => ({ id: NEW, title: '新预设', text: '' })),
  },
  {
    name: 'empty title stays empty and is listed as 未命名',
    storage: { prompts: [{ id: 'e', title: '', text: '内容' }] },
    prompts: [{ id: 'e', title: '', text: '内容' }],
    listed: ['未命名'],
  },
  {
    name: 'title from a first line of exactly 20 characters',
    storage: { prompts: [{ id: 't', text: `${TWENTY}\n下一行` }] },
    prompts: [{ id: 't', title: TWENTY, text: `${TWENTY}\n下一行` }],
  },
  {
    name: 'title from a first line of 21 characters',
    storage: { prompts: [{ id: 't', text: `${TWENTY}多` }] },
    prompts: [{ id: 't', title: `${TWENTY}…`, text: `${TWENTY}多` }],
  },
  {
    name: 'title from white space only',
    storage: { prompts: [{ id: 'w', text: '\u3000 \t\u00a0\r\n正文' }] },
    prompts: [{ id: 'w', title: '新预设', text: '\u3000 \t\u00a0\r\n正文' }],
  },
  {
    name: 'settings of the wrong type and unknown members are kept and written back',
    storage: {
      prompts: [{ id: 's', title: 'S', text: '' }],
      settings: { extra: { a: [1] }, scrollSpeed: 'fast', fontColor: '#FFFFFF' },
    },
    prompts: [{ id: 's', title: 'S', text: '' }],
    settings: { ...DEFAULTS, scrollSpeed: 'fast', fontColor: '#FFFFFF', extra: { a: [1] } },
  },
  {
    name: 'settings that are not an object leave the defaults',
    storage: { prompts: [{ id: 's', title: 'S', text: '' }], settings: 'abc' },
    prompts: [{ id: 's', title: 'S', text: '' }],
  },
  {
    name: 'null settings leave the defaults',
    storage: { settings: null },
    prompts: [DEFAULT_PRESET],
  },
  {
    // A stored "__proto__" member is plain data: kept, written back, and no prototype changes.
    name: 'settings member named __proto__',
    storage: '{"settings":{"__proto__":{"fontSize":99},"fontSize":20}}',
    prompts: [DEFAULT_PRESET],
    settings: JSON.parse(
      '{"scrollSpeed":30,"fontSize":20,"bgTransparency":70,"fontColor":"#ffffff",' +
        '"mirrorMode":false,"loopPlayback":true,"__proto__":{"fontSize":99}}',
    ),
  },
];

// A made id: the page's clock in base 36 followed by up to five random base-36 characters.
function assertMadeId(id, before, after) {
  assert.match(id, /^[0-9a-z]{9,13}$/);
  const time = parseInt(id.slice(0, 8), 36);
  assert.ok(time >= before && time <= after, `id ${id} does not start with the time of loading`);
}

// The loop check box saves without applying anything; two clicks save the record as loaded.
async function saveUnchanged(page) {
  await page.click('#loopToggle');
  await page.click('#loopToggle');
}

for (const c of CASES) {
  test(`loading: ${c.name}`, async () => {
    const before = Date.now();
    const { page, stored, errors, close } = await openPage({ storage: c.storage });
    const after = Date.now();
    try {
      const seeded =
        c.storage === undefined ? null : typeof c.storage === 'string' ? c.storage : JSON.stringify(c.storage);
      assert.equal(await stored(), seeded, 'loading must write nothing');

      const index = c.currentIndex ?? 0;
      assert.equal(await page.textContent('#scrollContent'), c.prompts[index].text);
      const listed = await page.$$eval('#promptsList .prompt-title', (buttons) => buttons.map((b) => b.textContent));
      assert.equal(listed.length, c.prompts.length);
      for (const [i, title] of (c.listed ?? c.prompts.map((p) => p.title)).entries()) {
        assert.ok(listed[i].endsWith(title), `row ${i} shows ${listed[i]}`);
      }

      await saveUnchanged(page);
      const text = await stored();
      const record = JSON.parse(text);
      const prompts = c.prompts.map((expected, i) => {
        if (expected.id !== NEW) return expected;
        assertMadeId(record.prompts[i].id, before, after);
        return { ...expected, id: record.prompts[i].id };
      });
      const expected = { prompts, currentIndex: index, settings: c.settings ?? DEFAULTS };
      // Compared as text: compact, members in their fixed order, non-ASCII written as itself.
      assert.equal(text, JSON.stringify(expected));
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
}

test('storage that cannot be read gives a fresh record without a word', async () => {
  const { page, errors, close } = await openPage({
    storage: { prompts: [{ id: 'a', title: 'A', text: '看不到' }] },
    initScript: `Storage.prototype.getItem = () => { throw new DOMException('denied', 'SecurityError'); };`,
  });
  try {
    assert.equal(await page.textContent('#scrollContent'), '');
    const listed = await page.$$eval('#promptsList .prompt-title', (buttons) => buttons.map((b) => b.textContent));
    assert.equal(listed.length, 1);
    assert.ok(listed[0].endsWith('预设 1'));
    assert.equal(await page.textContent('#status'), '');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the stored form escapes control characters and writes other text as itself', async () => {
  const preset = { id: 'x', title: '标题', text: '第一行\n\t"引号"\u0001' };
  const { page, stored, close } = await openPage({ storage: { prompts: [preset] } });
  try {
    await saveUnchanged(page);
    const text = await stored();
    assert.ok(text.includes('"text":"第一行\\n\\t\\"引号\\"\\u0001"'), text);
    assert.ok(text.startsWith('{"prompts":[{"id":"x","title":"标题",'), text);
  } finally {
    await close();
  }
});

test('a prototype member in stored settings does not reach other objects', async () => {
  const { page, close } = await openPage({ storage: '{"settings":{"__proto__":{"polluted":true}}}' });
  try {
    assert.equal(await page.evaluate(() => ({}).polluted), undefined);
    assert.equal(await page.$eval('#fontSizeValue', (e) => e.textContent), '48');
  } finally {
    await close();
  }
});

test('refused saves keep the record in memory and warn at every refusal', async () => {
  const loaded = { prompts: [{ id: 'k', title: 'K', text: '文本' }], currentIndex: 0, settings: DEFAULTS };
  const { page, stored, setStorageFull, close } = await openPage({ storage: loaded, clock: true });
  const status = () => page.textContent('#status');
  const setSpeed = (value) =>
    page.$eval(
      '#speedSlider',
      (slider, v) => {
        slider.value = v;
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      },
      value,
    );
  try {
    await setStorageFull(true);
    await setSpeed('120');
    assert.equal(await status(), SAVE_REFUSED);
    assert.equal(await stored(), JSON.stringify(loaded));
    assert.equal(await page.textContent('#speedValue'), '120');

    // The same streak: the message has cleared itself, and the next refusal shows it again.
    await page.clock.runFor(3000);
    assert.equal(await status(), '');
    await page.click('#loopToggle');
    assert.equal(await status(), SAVE_REFUSED);

    // A save that succeeds ends the streak and writes every change made meanwhile.
    await setStorageFull(false);
    await setSpeed('121');
    assert.equal(await status(), '');
    const record = JSON.parse(await stored());
    assert.equal(record.settings.scrollSpeed, 121);
    assert.equal(record.settings.loopPlayback, false);

    await setStorageFull(true);
    await setSpeed('122');
    assert.equal(await status(), SAVE_REFUSED);
  } finally {
    await close();
  }
});

test('a reload starts from what the last successful save wrote', async () => {
  const { page, close } = await openPage({ storage: { prompts: [{ id: 'r', title: 'R', text: '保存的' }] } });
  try {
    await page.click('#loopToggle');
    await page.reload();
    assert.equal(await page.isChecked('#loopToggle'), false);
    assert.equal(await page.textContent('#scrollContent'), '保存的');
  } finally {
    await close();
  }
});
