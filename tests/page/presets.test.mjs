// The preset list and the operations behind its buttons and the previous and next buttons.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record, LINES } from './prompting.mjs';

const THREE = [
  { title: 'A', text: `A 稿\n${LINES}` },
  { title: 'B', text: `B 稿\n${LINES}` },
  { title: 'C', text: `C 稿\n${LINES}` },
];

test('the list shows one row per preset with its four buttons', async (t) => {
  const h = await openPrompter(t, {
    storage: record(
      [
        { title: '', text: 'x' },
        { title: '第二', text: 'y' },
      ],
      { currentIndex: 1 },
    ),
  });
  const rows = await h.page.evaluate(() =>
    [...document.querySelectorAll('#promptsList > div')].map((row) => ({
      className: row.className,
      buttons: [...row.children].map((b) => [b.tagName, b.className, b.textContent, b.title, b.disabled]),
    })),
  );
  const buttons = (label) => [
    ['BUTTON', 'prompt-title', label, '点击切换到此预设', false],
    ['BUTTON', 'prompt-rename', '✎', '重命名', false],
    ['BUTTON', 'prompt-import', '📂', '导入文件到此预设', false],
    ['BUTTON', 'prompt-delete', '×', '删除', false],
  ];
  assert.deepEqual(rows, [
    { className: 'prompt-row', buttons: buttons('1. 未命名') },
    { className: 'prompt-row active', buttons: buttons('2. 第二') },
  ]);
});

test('with one preset the delete button is disabled and a delete is refused', async (t) => {
  const h = await openPrompter(t, { storage: record([{ title: 'A', text: LINES }]) });
  assert.equal(await h.page.isDisabled('.prompt-delete'), true);
  await h.page.click('#playPauseBtn');
  const before = await h.stored();
  await h.page.evaluate(() => {
    document.querySelector('.prompt-delete').disabled = false;
  });
  await h.clickRow(0, 'delete');
  assert.equal(await h.status(), '至少保留一个预设');
  assert.equal(await h.stored(), before);
  assert.equal((await h.rows()).length, 1);
  assert.equal((await h.playButton()).playing, true, 'playback goes on');
});

test('switching while playing stops, shows the new preset from the top and keeps the typed text', async (t) => {
  const h = await openPrompter(t, { storage: record(THREE) });
  await h.type('A 改过');
  await h.page.click('#playPauseBtn');
  await h.frameAfter(16);
  await h.frameAfter(500);
  await h.clickRow(2, 'title');
  assert.equal(await h.status(), '已切换: C');
  assert.equal(await h.transform(), 'translateY(0px)');
  assert.deepEqual(await h.editing(), { body: true, editable: 'true' });
  assert.equal((await h.playButton()).playing, false);
  assert.equal(await h.contentText(), `C 稿\n${LINES}`);
  const saved = await h.saved();
  assert.equal(saved.currentIndex, 2);
  assert.equal(saved.prompts[0].text, 'A 改过');
  assert.deepEqual(
    (await h.rows()).map((r) => r.active),
    [false, false, true],
  );
});

test('clicking the current preset does nothing, and a switch to an empty title names nothing', async (t) => {
  const h = await openPrompter(t, { storage: record([...THREE.slice(0, 2), { title: '', text: 'z' }]) });
  await h.page.click('#playPauseBtn');
  await h.clickRow(0, 'title');
  assert.equal(await h.status(), '');
  assert.equal((await h.playButton()).playing, true);
  await h.clickRow(2, 'title');
  assert.equal(await h.status(), '已切换: ');
});

test('a switch during a countdown cancels it at once', async (t) => {
  const h = await openPrompter(t, { storage: record(THREE) });
  await h.page.click('#resetBtn');
  await h.page.clock.runFor(1200);
  await h.clickRow(1, 'title');
  assert.deepEqual(await h.overlay(), { text: '2', hidden: true });
  assert.deepEqual(await h.pending(), { frames: 0, intervals: 0 });
  await h.page.clock.runFor(3000);
  assert.equal((await h.playButton()).playing, false);
});

test('deleting with three presets keeps the right one current', async (t) => {
  for (const { current, remove, index, active } of [
    { current: 1, remove: 1, index: 1, active: 'C' },
    { current: 2, remove: 2, index: 1, active: 'B' },
    { current: 1, remove: 0, index: 0, active: 'B' },
    { current: 0, remove: 2, index: 0, active: 'A' },
  ]) {
    await t.test(`current ${current}, delete ${remove}`, async (t) => {
      const h = await openPrompter(t, { storage: record(THREE, { currentIndex: current }) });
      await h.page.click('#playPauseBtn');
      await h.clickRow(remove, 'delete');
      assert.equal(await h.status(), '已删除 (剩 2)');
      const saved = await h.saved();
      assert.equal(saved.currentIndex, index);
      assert.equal(saved.prompts[index].title, active);
      const rows = await h.rows();
      const left = THREE.map((p) => p.title).filter((_, i) => i !== remove);
      assert.deepEqual(
        rows.map((r) => r.label),
        left.map((title, i) => `${i + 1}. ${title}`),
      );
      assert.equal(
        rows.findIndex((r) => r.active),
        index,
      );
      assert.equal(await h.contentText(), `${active} 稿\n${LINES}`);
      assert.equal((await h.playButton()).playing, false);
      assert.equal(await h.transform(), 'translateY(0px)');
    });
  }
});

test('adding a preset during a countdown: the new preset is current and the countdown ends in the play message', async (t) => {
  const h = await openPrompter(t, { storage: record(THREE.slice(0, 1)) });
  await h.page.click('#resetBtn');
  await h.page.clock.runFor(1000);
  await h.page.click('#addPromptBtn');
  assert.equal(await h.status(), '已新建预设 (共 2)');
  const saved = await h.saved();
  assert.equal(saved.currentIndex, 1);
  assert.equal(saved.prompts[1].title, '新预设');
  assert.equal(saved.prompts[1].text, '');
  assert.equal(typeof saved.prompts[1].id, 'string');
  assert.equal(await h.contentText(), '');
  assert.deepEqual(await h.overlay(), { text: '2', hidden: false });
  await h.page.clock.runFor(2000);
  assert.equal(await h.status(), '请输入或修改提示词文本');
  assert.equal((await h.playButton()).playing, false);
  assert.equal(await h.page.isDisabled('.prompt-row:nth-child(1) .prompt-delete'), false);
});

test('the rows of a list rendered after start-up act on their own presets', async (t) => {
  const h = await openPrompter(t, { storage: record(THREE.slice(0, 1)) });
  await h.page.click('#addPromptBtn');
  await h.page.click('#addPromptBtn');
  await h.clickRow(0, 'title');
  assert.equal(await h.status(), '已切换: A');
  await h.clickRow(1, 'delete');
  assert.equal(await h.status(), '已删除 (剩 2)');
  assert.deepEqual(await h.rows(), [
    { label: '1. A', active: true },
    { label: '2. 新预设', active: false },
  ]);
  assert.equal(await h.contentText(), `A 稿\n${LINES}`);
});

// The seed is stored with indentation: any save rewrites it compactly, so a save shows even
// when nothing in the record changed.
test('renaming', async (t) => {
  for (const { name, answer, title, saves } of [
    { name: 'an answer with spaces around it is trimmed', answer: '  新名字  ', title: '新名字', saves: true },
    { name: 'a white-space answer keeps the title but saves', answer: ' \t ', title: 'B', saves: true },
    {
      name: 'a long title stays whole',
      answer: '一二三四五六七八九十一二三四五六七八九十一二',
      title: '一二三四五六七八九十一二三四五六七八九十一二',
      saves: true,
    },
    { name: 'cancelling saves nothing', answer: null, title: 'B', saves: false },
  ]) {
    await t.test(name, async (t) => {
      const seed = JSON.stringify(record(THREE), null, 2);
      const h = await openPrompter(t, { storage: seed });
      await h.page.click('#resetBtn');
      const asked = new Promise((resolve) => {
        h.page.once('dialog', async (dialog) => {
          resolve({ type: dialog.type(), message: dialog.message(), value: dialog.defaultValue() });
          if (answer === null) await dialog.dismiss();
          else await dialog.accept(answer);
        });
      });
      await h.clickRow(1, 'rename');
      assert.deepEqual(await asked, { type: 'prompt', message: '重命名预设', value: 'B' });
      if (saves) assert.equal((await h.saved()).prompts[1].title, title);
      else assert.equal(await h.stored(), seed);
      assert.equal((await h.rows())[1].label, `2. ${title}`);
      assert.equal(await h.status(), '');
      assert.deepEqual(await h.overlay(), { text: '3', hidden: false }, 'the countdown goes on');
    });
  }
});

test('previous on the first and next on the last do nothing', async (t) => {
  for (const { button, currentIndex } of [
    { button: '#prevBtn', currentIndex: 0 },
    { button: '#nextBtn', currentIndex: 2 },
  ]) {
    await t.test(button, async (t) => {
      const h = await openPrompter(t, { storage: record(THREE, { currentIndex }) });
      const before = await h.stored();
      await h.page.click(button);
      assert.equal(await h.status(), '');
      assert.deepEqual(await h.overlay(), { text: '', hidden: true });
      assert.equal(await h.stored(), before);
    });
  }
});

test('previous and next switch and count down into playback of the neighbour', async (t) => {
  const h = await openPrompter(t, { storage: record(THREE, { currentIndex: 1 }) });
  await h.page.click('#nextBtn');
  assert.equal(await h.status(), '已切换: C');
  assert.deepEqual(await h.overlay(), { text: '3', hidden: false });
  await h.page.click('#prevBtn');
  assert.equal(await h.status(), '已切换: B');
  assert.deepEqual(await h.pending(), { frames: 0, intervals: 1 });
  await h.page.clock.runFor(3000);
  assert.equal((await h.playButton()).playing, true);
  assert.equal(await h.contentText(), `B 稿\n${LINES}`);
});

test('next to a blank preset switches and shows the countdown message', async (t) => {
  const h = await openPrompter(t, { storage: record([THREE[0], { title: '空', text: ' \n ' }]) });
  await h.page.click('#nextBtn');
  assert.equal(await h.status(), '请输入或导入提示词文本');
  assert.equal((await h.saved()).currentIndex, 1);
  assert.deepEqual(await h.overlay(), { text: '', hidden: true });
  assert.equal(await h.isEditing(), true);
});
