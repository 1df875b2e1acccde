// The status line as the user meets it: in view at the window's default size while the settings
// panel is open, and the warning that changes will not be kept, which no other message hides and
// which shows even while the panel is collapsed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record, LINES } from './prompting.mjs';

const REFUSED = '无法保存更改：本地存储已满或不可用，退出后本次修改将丢失';
const JOINER = ' · ';
const PLAY_BLANK = '请输入或修改提示词文本';
const OPEN = 'plugin:dialog|open';
const READ = 'plugin:fs|read_text_file';
const PIN = 'plugin:window|set_always_on_top';
const BRIDGE = 'floating_bridge';

const TWO = [
  { title: 'A', text: `A 稿\n${LINES}` },
  { title: 'B', text: `B 稿\n${LINES}` },
];

const refusedThen = (message) => (message === null ? REFUSED : REFUSED + JOINER + message);

async function setSlider(page, id, value) {
  await page.$eval(
    `#${id}`,
    (slider, v) => {
      slider.value = v;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    value,
  );
}

// Where the status line and the warning line are, and what they show.
function lines(page) {
  return page.evaluate(() => {
    const status = document.getElementById('status');
    const warning = document.getElementById('saveWarning');
    return {
      status: status.textContent,
      warning: warning.textContent,
      warningShown: getComputedStyle(warning).display !== 'none',
    };
  });
}

// Every refused save shows the warning; the action's own message follows it on the same line.
// Each case acts on a page whose storage refuses every save from the start.
const ACTIONS = [
  { name: 'a new preset', message: '已新建预设 (共 3)', act: (h) => h.page.click('#addPromptBtn') },
  { name: 'a switch', message: '已切换: B', act: (h) => h.clickRow(1, 'title') },
  { name: 'a delete', message: '已删除 (剩 1)', act: (h) => h.clickRow(1, 'delete') },
  { name: 'the next button', message: '已切换: B', act: (h) => h.page.click('#nextBtn') },
  {
    name: 'an import',
    message: '已导入 稿子.txt → "导入的稿子"',
    answers: {
      [OPEN]: { value: '/home/me/稿子.txt' },
      [READ]: { value: Buffer.from('导入的稿子').toString('base64') },
    },
    act: (h) => h.clickRow(0, 'import'),
  },
  {
    name: 'a rename',
    message: null,
    act: async (h) => {
      h.page.once('dialog', (dialog) => dialog.accept('新名字'));
      await h.clickRow(0, 'rename');
    },
  },
  { name: 'the speed slider', message: null, act: (h) => setSlider(h.page, 'speedSlider', '120') },
  { name: 'the font size slider', message: null, act: (h) => setSlider(h.page, 'fontSizeSlider', '60') },
  { name: 'the background slider', message: null, act: (h) => setSlider(h.page, 'bgSlider', '10') },
  { name: 'a swatch', message: null, act: (h) => h.page.click('.swatch:nth-child(4)') },
  { name: 'the mirror toggle', message: null, act: (h) => h.page.click('#mirrorToggle') },
  { name: 'the loop toggle', message: null, act: (h) => h.page.click('#loopToggle') },
  {
    name: 'an edit committed by play',
    message: null,
    act: async (h) => {
      await h.type('新的稿子');
      await h.page.click('#playPauseBtn');
    },
  },
  {
    name: 'an edit committed by a delete of the last preset',
    storage: record([{ title: 'A', text: 'A 稿' }]),
    message: '至少保留一个预设',
    act: async (h) => {
      await h.type('新的稿子');
      await h.page.$eval('.prompt-delete', (b) => {
        b.disabled = false;
      });
      await h.clickRow(0, 'delete');
    },
  },
  {
    name: 'an edit committed by the floating button elsewhere',
    message: '✓ 已请求启动悬浮窗（若无权限会跳转设置，开启后再次点击）',
    answers: { [BRIDGE]: { value: true } },
    act: async (h) => {
      await h.type('新的稿子');
      await h.page.click('#startFloatingBtn');
    },
  },
];

test('after every action whose save is refused the status line shows the refusal first', async (t) => {
  for (const c of ACTIONS) {
    await t.test(c.name, async (t) => {
      const h = await openPrompter(t, {
        storage: c.storage ?? record(TWO),
        storageFull: true,
        answers: c.answers ?? {},
      });
      const before = await h.stored();
      await c.act(h);
      const expected = refusedThen(c.message);
      await h.page.waitForFunction((m) => document.getElementById('status').textContent === m, expected);
      assert.equal(await h.stored(), before);
      // The panel is open, so the status line carries the warning and the warning line stays out.
      assert.deepEqual(await lines(h.page), { status: expected, warning: REFUSED, warningShown: false });
    });
  }
});

test('every refused save shows the refusal for its full time, not only the first of a streak', async (t) => {
  const h = await openPrompter(t, { storage: record(TWO), storageFull: true });
  await h.page.click('#loopToggle');
  assert.equal(await h.status(), REFUSED);
  await h.page.clock.runFor(2500);
  await h.page.click('#loopToggle');
  // The first refusal's timer must not end the second one's time.
  await h.page.clock.runFor(1000);
  assert.equal(await h.status(), REFUSED);
  await h.page.clock.runFor(2000);
  assert.deepEqual(await lines(h.page), { status: '', warning: '', warningShown: false });

  // A later streak member after the line has cleared shows it again, with the action after it.
  await h.page.click('#addPromptBtn');
  assert.equal(await h.status(), refusedThen('已新建预设 (共 3)'));
  await h.page.clock.runFor(3000);
  assert.equal(await h.status(), '');
});

test('a message that arrives later from the same action does not hide the refusal', async (t) => {
  // On Windows the floating button commits the edit (refused), enters floating mode and asks for
  // the pin, whose failure arrives after the entry message.
  const h = await openPrompter(t, {
    windows: true,
    storage: record(TWO),
    storageFull: true,
    answers: { [PIN]: { error: 'Command plugin:window|set_always_on_top not allowed by ACL' } },
  });
  await h.type('新的稿子');
  await h.page.click('#startFloatingBtn');
  const pinFailed = refusedThen('提示：窗口置顶未生效（悬浮其余功能正常）');
  await h.page.waitForFunction((m) => document.getElementById('status').textContent === m, pinFailed);
  assert.equal((await lines(h.page)).warningShown, true);
});

test('a save that succeeds after a streak ends the warning at once', async (t) => {
  const h = await openPrompter(t, { storage: record(TWO), storageFull: true });
  await h.page.click('#loopToggle');
  await h.page.click('#mirrorToggle');
  assert.equal(await h.status(), REFUSED);
  await h.setStorageFull(false);

  // A save without a message of its own: the record is on disk, so the warning goes.
  await setSlider(h.page, 'speedSlider', '90');
  assert.deepEqual(await lines(h.page), { status: '', warning: '', warningShown: false });
  const saved = await h.saved();
  assert.deepEqual(
    [saved.settings.loopPlayback, saved.settings.mirrorMode, saved.settings.scrollSpeed],
    [false, true, 90],
  );

  // An action's message then shows alone.
  await h.page.click('#addPromptBtn');
  assert.equal(await h.status(), '已新建预设 (共 3)');
  assert.equal((await h.saved()).prompts.length, 3);
});

// The rectangles of every element but the status line, to see that nothing moves.
function layout(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('body *')]
      .filter((e) => e.id !== 'status')
      .map((e) => {
        const r = e.getBoundingClientRect();
        return `${e.tagName}#${e.id}.${e.className}: ${r.x},${r.y},${r.width},${r.height}`;
      }),
  );
}

// Where the status line is against the window and the panel's visible part, and what lies at its
// centre, for each scroll position of the panel.
function placement(page, scrollTop) {
  return page.evaluate((top) => {
    const panel = document.getElementById('settingsPanel');
    panel.scrollTop = top === 'end' ? panel.scrollHeight : top;
    const status = document.getElementById('status');
    const s = status.getBoundingClientRect();
    const p = panel.getBoundingClientRect();
    const centre = [(s.left + s.right) / 2, (s.top + s.bottom) / 2];
    // The line lets the pointer through to the control beneath; to see that nothing paints over
    // it, it is made hit-testable for one look.
    const through = document.elementFromPoint(...centre);
    status.style.pointerEvents = 'auto';
    const above = document.elementFromPoint(...centre);
    status.style.pointerEvents = '';
    return {
      inWindow: s.top >= 0 && s.left >= 0 && s.bottom <= innerHeight && s.right <= innerWidth,
      inPanel: s.top >= p.top && s.bottom <= p.bottom && s.left >= p.left && s.right <= p.right,
      atCentre: above === status,
      pointerPasses: through !== status && panel.contains(through),
      height: s.height,
      scrolls: panel.scrollHeight > panel.clientHeight,
    };
  }, scrollTop);
}

test('at 1080 x 480 with the panel open a message is in view, lets presses through, and nothing else moves', async (t) => {
  for (const windows of [false, true]) {
    await t.test(windows ? 'Windows' : 'elsewhere', async (t) => {
      const h = await openPrompter(t, { windows, storage: record(['']) });
      if (windows) await h.page.click('#settingsToggle');
      const still = await layout(h.page);
      await h.page.click('#playPauseBtn');
      assert.equal(await h.status(), PLAY_BLANK);
      assert.deepEqual(await layout(h.page), still);
      for (const top of [0, 60, 'end']) {
        const where = await placement(h.page, top);
        assert.deepEqual(
          where,
          { inWindow: true, inPanel: true, atCentre: true, pointerPasses: true, height: 16, scrolls: true },
          `scrollTop ${top}`,
        );
      }
      await h.page.evaluate(() => {
        document.getElementById('settingsPanel').scrollTop = 0;
      });
      await h.page.clock.runFor(3000);
      assert.equal(await h.status(), '');
      assert.deepEqual(await layout(h.page), still);
    });
  }
});

test('a message longer than the line keeps to one line and moves nothing', async (t) => {
  const long = `启动失败: ${'很长的原因'.repeat(60)}`;
  const h = await openPrompter(t, {
    storage: record([LINES]),
    viewport: { width: 600, height: 300 },
    answers: { [BRIDGE]: { error: long.slice('启动失败: '.length) } },
  });
  const still = await layout(h.page);
  await h.page.click('#startFloatingBtn');
  await h.page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.equal(await h.status(), long);
  assert.equal(await h.page.getAttribute('#status', 'title'), long);
  assert.deepEqual(await layout(h.page), still);
  const where = await placement(h.page, 0);
  assert.equal(where.height, 16);
  assert.equal(where.atCentre, true);
});

// Where the warning line is against the scroll area, and what paints above it.
function warningPlacement(page) {
  return page.evaluate(() => {
    const warning = document.getElementById('saveWarning');
    const area = document.getElementById('scrollArea').getBoundingClientRect();
    const w = warning.getBoundingClientRect();
    const centre = [(w.left + w.right) / 2, (w.top + w.bottom) / 2];
    // The line lets the pointer through to the area; to see that nothing paints over it, it is
    // made hit-testable for one look.
    const through = document.elementFromPoint(...centre);
    warning.style.pointerEvents = 'auto';
    const top = document.elementFromPoint(...centre);
    warning.style.pointerEvents = '';
    return {
      text: warning.textContent,
      inWindow: w.top >= 0 && w.left >= 0 && w.bottom <= innerHeight && w.right <= innerWidth,
      overArea: w.top >= area.top && w.bottom <= area.bottom && w.height > 0,
      onTop: top === warning,
      pointerReaches: through.closest('#scrollArea') !== null,
    };
  });
}

test('with the panel collapsed the refusal shows over the scroll area; other messages stay hidden', async (t) => {
  for (const windows of [false, true]) {
    await t.test(windows ? 'Windows, collapsed from the start' : 'elsewhere, collapsed by the gear', async (t) => {
      const storage = record([{ title: 'A', text: '' }, TWO[1]]);
      const h = await openPrompter(t, { windows, storage, storageFull: true });
      if (!windows) await h.page.click('#settingsToggle');
      assert.equal(await h.page.isVisible('#settingsPanel'), false);

      // A plain message while collapsed shows nowhere (the blank text is not changed, so play
      // saves nothing).
      await h.page.click('#playPauseBtn');
      assert.deepEqual(await lines(h.page), { status: PLAY_BLANK, warning: '', warningShown: false });
      await h.page.clock.runFor(3000);

      // The next button switches presets, and the switch's save is refused.
      await h.page.click('#nextBtn');
      assert.equal(await h.status(), refusedThen('已切换: B'));
      assert.deepEqual(await warningPlacement(h.page), {
        text: REFUSED,
        inWindow: true,
        overArea: true,
        onTop: true,
        pointerReaches: true,
      });

      // Opening the panel hands the warning back to the status line.
      await h.page.click('#settingsToggle');
      assert.deepEqual(await lines(h.page), {
        status: refusedThen('已切换: B'),
        warning: REFUSED,
        warningShown: false,
      });
      await h.page.click('#settingsToggle');
      assert.equal((await lines(h.page)).warningShown, true);
      await h.page.clock.runFor(3000);
      assert.equal((await lines(h.page)).warningShown, false);
    });
  }
});

test('a press on a showing message reaches the control beneath it', async (t) => {
  const h = await openPrompter(t, { storage: record(TWO) });
  await h.page.click('#addPromptBtn');
  assert.equal(await h.status(), '已新建预设 (共 3)');
  // Scroll the panel so that the new-preset button lies under the line, then press the line.
  const pressed = await h.page.evaluate(() => {
    const panel = document.getElementById('settingsPanel');
    const button = document.getElementById('addPromptBtn');
    const status = document.getElementById('status');
    panel.scrollTop += button.getBoundingClientRect().bottom - status.getBoundingClientRect().bottom - 8;
    const s = status.getBoundingClientRect();
    const b = button.getBoundingClientRect();
    return { x: (s.left + s.right) / 2, y: (s.top + s.bottom) / 2, under: s.top >= b.top && s.bottom <= b.bottom };
  });
  assert.equal(pressed.under, true, JSON.stringify(pressed));
  await h.page.mouse.click(pressed.x, pressed.y);
  assert.equal(await h.status(), '已新建预设 (共 4)');
});
