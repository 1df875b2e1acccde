// Start-up: what the page shows once its script has run, the version texts, the help dialog,
// the close button and the status line's clearing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.mjs';

const PLATFORMS = [
  { name: 'Linux', windows: false, classes: false, panelOpen: true },
  { name: 'Windows', windows: true, classes: true, panelOpen: false },
];

for (const platform of PLATFORMS) {
  test(`start-up on a ${platform.name} user agent`, async () => {
    const { page, errors, close } = await openPage({
      windows: platform.windows,
      storage: { prompts: [{ id: 'a', title: 'A', text: '开场白' }] },
    });
    try {
      const shown = await page.evaluate(() => ({
        body: document.body.classList.contains('windows'),
        root: document.documentElement.classList.contains('windows'),
        collapsed: document.getElementById('settingsPanel').classList.contains('collapsed'),
        gearActive: document.getElementById('settingsToggle').classList.contains('active'),
        settingsOpen: document.body.classList.contains('settings-open'),
        editing: document.body.classList.contains('editing'),
        editable: document.getElementById('scrollContent').contentEditable,
      }));
      assert.deepEqual(shown, {
        body: platform.classes,
        root: platform.classes,
        collapsed: !platform.panelOpen,
        gearActive: false,
        settingsOpen: false,
        editing: true,
        editable: 'true',
      });
      assert.equal(await page.isVisible('#settingsPanel'), platform.panelOpen);
      assert.equal(await page.isVisible('#status'), platform.panelOpen);
      assert.equal(await page.textContent('#scrollContent'), '开场白');
      assert.equal(await page.textContent('#playPauseBtn'), '▶');
      assert.equal(await page.textContent('#startFloatingBtn'), '悬浮');
      assert.equal(await page.getAttribute('#startFloatingBtn', 'title'), '悬浮模式（置顶、收起设置，并直接开始滚动）');
      assert.equal(await page.isHidden('#helpModal'), true);
      assert.equal(await page.isHidden('#countdownOverlay'), true);

      // The gear is wired: on Windows it opens the panel and with it the status line.
      await page.click('#settingsToggle');
      assert.equal(await page.isVisible('#status'), !platform.panelOpen);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
}

test('the controls show the stored settings as they are', async () => {
  const { page, close } = await openPage({
    storage: {
      prompts: [{ id: 'a', title: 'A', text: '<b>不是标记</b>\n  两个空格' }],
      settings: {
        scrollSpeed: 300,
        fontSize: 60,
        bgTransparency: 0,
        fontColor: '#4ade80',
        mirrorMode: true,
        loopPlayback: false,
      },
    },
  });
  try {
    const values = await page.evaluate(() => {
      const value = (id) => document.getElementById(id).value;
      const text = (id) => document.getElementById(id).textContent;
      return {
        speed: [value('speedSlider'), text('speedValue')],
        font: [value('fontSizeSlider'), text('fontSizeValue')],
        bg: [value('bgSlider'), text('bgValue')],
        mirror: document.getElementById('mirrorToggle').checked,
        loop: document.getElementById('loopToggle').checked,
        active: [...document.querySelectorAll('.swatch.active')].map((s) => s.dataset.color),
        markup: document.querySelectorAll('#scrollContent b').length,
      };
    });
    assert.deepEqual(values, {
      // The slider stops at its maximum while the label shows the stored value.
      speed: ['200', '300'],
      font: ['60', '60'],
      bg: ['0', '0'],
      mirror: true,
      loop: false,
      active: ['#4ade80'],
      markup: 0,
    });
    assert.equal(await page.textContent('#scrollContent'), '<b>不是标记</b>\n  两个空格');
  } finally {
    await close();
  }
});

test('a colour that matches no swatch marks none', async () => {
  const { page, close } = await openPage({ storage: { settings: { fontColor: '#FFFFFF' } } });
  try {
    assert.equal(await page.$$eval('.swatch.active', (s) => s.length), 0);
  } finally {
    await close();
  }
});

test('the version texts', async () => {
  const { page, close } = await openPage();
  try {
    assert.equal(await page.textContent('#appVersion'), '墨岚笺 v1.6.0 · 构建 2026-10-28');
    assert.equal(await page.textContent('#helpVersion'), '版本 v1.6.0');
    assert.equal(await page.textContent('#buildDate'), '2026-10-28');
    assert.equal(await page.textContent('.help-content .date'), '构建日期：2026-10-28');
  } finally {
    await close();
  }
});

// Removes an element once the document is parsed, before the page script runs.
function removing(id) {
  return `document.addEventListener('readystatechange', () => {
    if (document.readyState === 'interactive') document.getElementById(${JSON.stringify(id)}).remove();
  });`;
}

test('a missing version element is skipped and start-up goes on', async () => {
  const { page, errors, close } = await openPage({ initScript: removing('helpVersion') });
  try {
    assert.equal(await page.textContent('#appVersion'), '墨岚笺 v1.6.0 · 构建 2026-10-28');
    // The floating button is drawn by the very last step.
    assert.equal(await page.$eval('#startFloatingBtn', (b) => b.style.color), 'white');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a missing control ends start-up with its name, later steps not run', async () => {
  const { page, errors, close } = await openPage({ initScript: removing('nextBtn') });
  try {
    assert.deepEqual(
      errors.map((e) => e.message),
      ['Missing element #nextBtn'],
    );
    // The steps before it ran; the settings handlers and the floating button did not.
    assert.equal(await page.textContent('#appVersion'), '墨岚笺 v1.6.0 · 构建 2026-10-28');
    assert.equal(await page.$eval('#startFloatingBtn', (b) => b.style.color), '');
  } finally {
    await close();
  }
});

test('the help dialog opens by its button and closes only by its own', async () => {
  const { page, close } = await openPage();
  try {
    await page.click('#helpBtn');
    assert.equal(await page.isVisible('#helpModal'), true);
    assert.equal(await page.textContent('.help-content h2'), '墨岚笺');
    assert.deepEqual(await page.$$eval('.help-content li', (items) => items.map((i) => i.textContent)), [
      '多预设脚本管理与切换',
      '滚动速度、字体大小可调',
      '背景透明度、字体颜色自定义',
      '镜像模式（适配提词器玻璃）',
      '循环播放',
      '导入 .txt / .md 文件',
      '状态自动保存',
    ]);
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 240);
    assert.equal(await page.isVisible('#helpModal'), true);
    await page.click('#helpClose');
    assert.equal(await page.isHidden('#helpModal'), true);
  } finally {
    await close();
  }
});

test('the close button asks to exit without committing the edit', async () => {
  const storage = { prompts: [{ id: 'a', title: 'A', text: '原文' }] };
  const { page, calls, stored, close } = await openPage({ storage });
  try {
    await page.click('#scrollContent');
    await page.keyboard.type('追加');
    await page.click('#closeBtn');
    assert.deepEqual(await calls(), [{ cmd: 'exit_app', args: {} }]);
    assert.equal(await stored(), JSON.stringify(storage));
  } finally {
    await close();
  }
});

// Blank text makes play and reset report on the status line: two different messages.
const PLAY_BLANK = '请输入或修改提示词文本';
const RESET_BLANK = '请输入或导入提示词文本';

test('the status line clears 3000 ms after a message', async (t) => {
  const steps = [
    {
      name: 'the same message twice clears 3000 ms after the first showing',
      clicks: ['#playPauseBtn', '#playPauseBtn'],
      shown: [PLAY_BLANK, PLAY_BLANK],
    },
    {
      name: 'a later message outlives the earlier timer and clears 3000 ms after its own showing',
      clicks: ['#playPauseBtn', '#resetBtn'],
      shown: [PLAY_BLANK, RESET_BLANK],
    },
  ];
  for (const step of steps) {
    await t.test(step.name, async () => {
      const { page, close } = await openPage({ clock: true });
      const status = () => page.textContent('#status');
      try {
        await page.click(step.clicks[0]);
        assert.equal(await status(), step.shown[0]);
        await page.clock.runFor(1000);
        await page.click(step.clicks[1]);
        assert.equal(await status(), step.shown[1]);
        await page.clock.runFor(1999);
        assert.equal(await status(), step.shown[1]);
        await page.clock.runFor(1);
        const sameText = step.shown[0] === step.shown[1];
        assert.equal(await status(), sameText ? '' : step.shown[1]);
        if (!sameText) {
          await page.clock.runFor(999);
          assert.equal(await status(), step.shown[1]);
          await page.clock.runFor(1);
          assert.equal(await status(), '');
        }
      } finally {
        await close();
      }
    });
  }
});
