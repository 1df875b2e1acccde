// Floating mode: entering and leaving it on Windows, and the bridge request elsewhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record, LINES } from './prompting.mjs';

const PIN = 'plugin:window|set_always_on_top';
const BRIDGE = 'floating_bridge';
const ENTERED = '✓ 悬浮模式：设置已收起，正在滚动（拖动可快滚）';
const LEFT = '已退出悬浮，进入编辑状态';
const PIN_FAILED = '提示：窗口置顶未生效（悬浮其余功能正常）';
const REQUESTED = '✓ 已请求启动悬浮窗（若无权限会跳转设置，开启后再次点击）';
const NOT_WRITTEN = '启动失败: 无法写入悬浮窗请求文件';

// What the floating button shows, as the page's inline style reads back.
const FACE_ON = {
  text: '退出悬浮',
  title: '退出悬浮（停止滚动并进入编辑状态）',
  background: 'rgba(251, 191, 36, 0.28)',
  borderColor: 'rgba(251, 191, 36, 0.8)',
  color: 'rgb(255, 214, 107)',
  fontWeight: 'bold',
};
const FACE_OFF = {
  text: '悬浮',
  title: '悬浮模式（置顶、收起设置，并直接开始滚动）',
  background: 'rgba(74, 158, 255, 0.4)',
  borderColor: 'rgba(74, 158, 255, 0.7)',
  color: 'white',
  fontWeight: 'bold',
};

const face = (page) =>
  page.evaluate(() => {
    const b = document.getElementById('startFloatingBtn');
    return {
      text: b.textContent,
      title: b.title,
      background: b.style.background,
      borderColor: b.style.borderColor,
      color: b.style.color,
      fontWeight: b.style.fontWeight,
    };
  });

const pins = async (h) => (await h.calls()).filter((c) => c.cmd === PIN).map((c) => c.args);

// Lets the pin request's promise chain (binding load, answer) settle.
async function settle(h, count) {
  await h.page.waitForFunction((n) => window.__qmDouble.calls.length >= n, count);
  await h.messageTask();
}

async function openFloating(t, options = {}) {
  return openPrompter(t, { windows: true, storage: record([LINES], { settings: { scrollSpeed: 125 } }), ...options });
}

test('Windows: entering collapses the panel, plays from 0 in one loop, pins; leaving stops and releases', async (t) => {
  const h = await openFloating(t);
  assert.deepEqual(await face(h.page), FACE_OFF);
  await h.page.click('#settingsToggle');
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  await h.frameAfter(800);
  assert.equal(await h.offset(), 100);

  await h.page.click('#startFloatingBtn');
  assert.equal(await h.transform(), 'translateY(0px)');
  assert.equal(await h.status(), ENTERED);
  assert.deepEqual(await face(h.page), FACE_ON);
  assert.deepEqual(
    await h.page.evaluate(() => ({
      collapsed: document.getElementById('settingsPanel').classList.contains('collapsed'),
      gear: document.getElementById('settingsToggle').classList.contains('active'),
      open: document.body.classList.contains('settings-open'),
    })),
    { collapsed: true, gear: false, open: false },
  );
  assert.deepEqual(await h.pending(), { frames: 1, intervals: 0 });
  await h.frameAfter(16);
  assert.equal(await h.offset(), 0, 'the running loop restarts its timing');
  await h.frameAfter(16);
  assert.equal(await h.offset(), 2);
  await settle(h, 1);
  assert.deepEqual(await pins(h), [{ label: 'main', value: true }]);

  await h.page.click('#startFloatingBtn');
  assert.equal(await h.status(), LEFT);
  assert.deepEqual(await face(h.page), FACE_OFF);
  assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
  assert.equal((await h.playButton()).playing, false);
  assert.equal(await h.offset(), 2, 'the offset stays where playback left it');
  await settle(h, 2);
  assert.deepEqual(await pins(h), [
    { label: 'main', value: true },
    { label: 'main', value: false },
  ]);
});

test('Windows: any stop clears the floating flag without a message and keeps the window pinned', async (t) => {
  const h = await openFloating(t);
  await h.page.click('#startFloatingBtn');
  await h.page.clock.runFor(3000);
  assert.equal(await h.status(), '');
  await h.page.click('#playPauseBtn');
  assert.deepEqual(await face(h.page), FACE_OFF);
  assert.equal(await h.status(), '');
  await settle(h, 1);
  assert.deepEqual(await pins(h), [{ label: 'main', value: true }]);
  // Entering again starts anew from offset 0 and pins again.
  await h.page.click('#startFloatingBtn');
  assert.deepEqual(await face(h.page), FACE_ON);
  await settle(h, 2);
  assert.deepEqual(await pins(h), [
    { label: 'main', value: true },
    { label: 'main', value: true },
  ]);
});

test('Windows: a drag while floating pauses and keeps floating mode; a tap resumes', async (t) => {
  const h = await openFloating(t);
  await h.page.click('#startFloatingBtn');
  await h.frameAfter(16);
  await h.pointer('pointerdown', { y: 200 });
  await h.pointer('pointermove', { y: 180 });
  await h.pointer('pointerup', { y: 180 });
  assert.equal(await h.offset(), 30);
  assert.equal((await h.playButton()).playing, false);
  assert.equal(await h.isEditing(), false);
  assert.deepEqual(await face(h.page), FACE_ON);
  await h.pointer('pointerdown', { y: 200 });
  await h.pointer('pointerup', { y: 200 });
  assert.equal((await h.playButton()).playing, true);
  assert.deepEqual(await face(h.page), FACE_ON);
});

test('Windows: a refused pin shows its hint and floating mode stays; a refused release shows nothing', async (t) => {
  const h = await openFloating(t, {
    answers: { [PIN]: { error: 'Command plugin:window|set_always_on_top not allowed by ACL' } },
  });
  await h.page.click('#startFloatingBtn');
  await h.page.waitForFunction((text) => document.getElementById('status').textContent === text, PIN_FAILED);
  assert.deepEqual(await face(h.page), FACE_ON);
  assert.equal((await h.playButton()).playing, true);
  await h.page.click('#startFloatingBtn');
  await settle(h, 2);
  assert.equal(await h.status(), LEFT);
});

test('Windows: entering during a countdown keeps floating mode when the countdown ends', async (t) => {
  const h = await openFloating(t);
  await h.page.click('#resetBtn');
  await h.page.clock.runFor(1000);
  await h.page.click('#startFloatingBtn');
  assert.deepEqual(await h.overlay(), { text: '2', hidden: false });
  await h.page.clock.runFor(2000);
  assert.deepEqual(await h.overlay(), { text: '1', hidden: true });
  assert.equal((await h.playButton()).playing, true);
  assert.deepEqual(await face(h.page), FACE_ON);
  assert.deepEqual(await h.pending(), { frames: 1, intervals: 0 });
});

test('blank text shows 请先输入文本 and changes nothing, on either platform', async (t) => {
  for (const windows of [true, false]) {
    await t.test(windows ? 'Windows' : 'elsewhere', async (t) => {
      const h = await openPrompter(t, { windows, storage: record([' \n\u00a0\n ']) });
      await h.page.click('#startFloatingBtn');
      assert.equal(await h.status(), '请先输入文本');
      assert.deepEqual(await face(h.page), FACE_OFF);
      assert.equal((await h.playButton()).playing, false);
      await h.page.evaluate(() => new Promise((resolve) => queueMicrotask(resolve)));
      assert.deepEqual(await h.calls(), []);
    });
  }
});

test('elsewhere: the bridge payload carries five fields joined by U+001F', async (t) => {
  for (const { name, text, settings, payload } of [
    {
      name: 'text a, U+001F, b with the defaults',
      text: 'a\u001fb',
      settings: {},
      payload: 'a b\u001f48\u001f#ffffff\u001f30\u001f70',
    },
    {
      name: 'the text as committed, untrimmed, and stored nulls',
      text: '  第一行\n第二行',
      settings: { fontSize: null, fontColor: null, scrollSpeed: 12.5 },
      payload: '  第一行\n第二行\u001fnull\u001f\u001f12.5\u001f70',
    },
  ]) {
    await t.test(name, async (t) => {
      const h = await openPrompter(t, {
        storage: record([text], { settings }),
        answers: { [BRIDGE]: { value: true } },
      });
      await h.page.click('#startFloatingBtn');
      await h.page.waitForFunction((m) => document.getElementById('status').textContent === m, REQUESTED);
      assert.deepEqual(await h.calls(), [{ cmd: BRIDGE, args: { action: 'start', payload } }]);
      assert.deepEqual(await face(h.page), FACE_OFF);
      assert.equal((await h.playButton()).playing, false);
      assert.equal(await h.isEditing(), true);
    });
  }
});

test('elsewhere: only a true answer shows the request message; false or a rejection shows 启动失败', async (t) => {
  for (const { answer, message } of [
    { answer: { value: true }, message: REQUESTED },
    // False: the bridge file was not written, so the overlay was never asked.
    { answer: { value: false }, message: NOT_WRITTEN },
    // An answer that is no boolean at all proves no write either.
    { answer: { value: null }, message: NOT_WRITTEN },
    { answer: { error: 'Command floating_bridge not found' }, message: '启动失败: Command floating_bridge not found' },
    {
      answer: { error: 'invalid args `payload` for command `floating_bridge`: missing' },
      message: '启动失败: invalid args `payload` for command `floating_bridge`: missing',
    },
  ]) {
    await t.test(JSON.stringify(answer), async (t) => {
      const h = await openPrompter(t, { storage: record([LINES]), answers: { [BRIDGE]: answer } });
      await h.page.click('#startFloatingBtn');
      await h.page.waitForFunction(() => document.getElementById('status').textContent !== '');
      assert.equal(await h.status(), message);
    });
  }
});
