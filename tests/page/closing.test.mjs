// What the page does for the shell: at the close it takes the edit in and hands over its newest
// record; while the shell says the disk cannot keep saves, the refusal stays in view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPrompter, record } from './prompting.mjs';

const REFUSED = '无法保存更改：本地存储已满或不可用，退出后本次修改将丢失';

const TWO = [
  { title: '预设 1', text: '旧的开场' },
  { title: '结束语', text: '谢谢大家' },
];

function lines(page) {
  return page.evaluate(() => {
    const warning = document.getElementById('saveWarning');
    return {
      status: document.getElementById('status').textContent,
      warning: warning.textContent,
      warningShown: getComputedStyle(warning).display !== 'none',
    };
  });
}

test('the close takes the edit in and hands over the newest record', async (t) => {
  await t.test('nothing saved this run: nothing to hand over, nothing written', async (t) => {
    const h = await openPrompter(t, { storage: 'not json' });
    assert.equal(await h.shellEvent('closing'), null);
    assert.equal(await h.stored(), 'not json');
  });

  await t.test('typing since the last commit is committed and titled, and its record handed over', async (t) => {
    const h = await openPrompter(t, { storage: record(TWO) });
    await h.type('新的开场\n第二行');
    const handed = await h.shellEvent('closing');
    assert.equal(handed, await h.stored());
    const saved = JSON.parse(handed);
    assert.deepEqual(saved.prompts[0], { id: 'p0', title: '新的开场', text: '新的开场\n第二行' });
    assert.equal(saved.prompts[1].text, '谢谢大家');
  });

  await t.test('while playing nothing is committed; the last save is handed over', async (t) => {
    const h = await openPrompter(t, { storage: record(TWO) });
    await h.page.click('#loopToggle');
    const afterToggle = await h.stored();
    await h.page.click('#playPauseBtn');
    assert.equal(await h.isEditing(), false);
    assert.equal(await h.shellEvent('closing'), afterToggle);
  });

  // The storage refuses at its limit; the shell keeps what it refused, so the newest record goes.
  const REFUSALS = [
    {
      name: 'a save the storage refused is handed over, with the typing that did not fit',
      fullAfter: true,
      text: '存不下的字',
      status: REFUSED,
    },
    {
      name: 'a refused save followed by one the storage took: the later one is handed over',
      fullAfter: false,
      text: '后来存下的字',
      status: '',
    },
  ];
  for (const { name, fullAfter, text, status } of REFUSALS) {
    await t.test(name, async (t) => {
      const h = await openPrompter(t, { storage: record(TWO) });
      await h.page.click('#mirrorToggle');
      const taken = await h.stored();
      await h.setStorageFull(true);
      await h.type('存不下的字');
      await h.page.click('#playPauseBtn');
      await h.page.click('#playPauseBtn');
      assert.equal(await h.stored(), taken);
      await h.setStorageFull(fullAfter);
      await h.type(text);
      const handed = JSON.parse(await h.shellEvent('closing'));
      assert.equal(handed.prompts[0].text, text);
      assert.equal(handed.settings.mirrorMode, true);
      assert.equal(handed.prompts[1].text, '谢谢大家');
      assert.equal(JSON.parse(await h.stored()).prompts[0].text, fullAfter ? '旧的开场' : text);
      assert.equal((await lines(h.page)).status, status);
    });
  }
});

test('while saves cannot be kept the refusal stays in view, and goes when they can', async (t) => {
  for (const collapsed of [false, true]) {
    await t.test(collapsed ? 'panel collapsed' : 'panel open', async (t) => {
      const h = await openPrompter(t, { storage: record(TWO) });
      if (collapsed) await h.page.click('#settingsToggle');
      assert.equal(await h.shellEvent('saves', 0), true);
      const shown = { status: REFUSED, warning: REFUSED, warningShown: collapsed };
      assert.deepEqual(await lines(h.page), shown);
      // Long past a message's three seconds, and through a save the storage takes (a commit by play).
      await h.page.clock.runFor(10000);
      await h.type('改过的开场');
      await h.page.click('#playPauseBtn');
      await h.page.click('#playPauseBtn');
      assert.equal((await h.saved()).prompts[0].text, '改过的开场');
      assert.deepEqual(await lines(h.page), shown);

      // An action's message follows it, and the line comes back to it afterwards.
      await h.page.click('#nextBtn');
      assert.equal((await lines(h.page)).status, `${REFUSED} · 已切换: 结束语`);
      await h.page.clock.runFor(3000);
      assert.deepEqual(await lines(h.page), shown);

      await h.shellEvent('saves', 1);
      assert.deepEqual(await lines(h.page), { status: '', warning: '', warningShown: false });
      await h.page.click('#prevBtn');
      assert.equal((await lines(h.page)).status, '已切换: 改过的开场');
    });
  }
});

test('a message on the line when the shell speaks keeps its time', async (t) => {
  const h = await openPrompter(t, { storage: record(TWO) });
  await h.page.click('#addPromptBtn');
  await h.page.clock.runFor(1000);
  await h.shellEvent('saves', 0);
  assert.equal((await lines(h.page)).status, '已新建预设 (共 3)');
  await h.page.clock.runFor(2000);
  assert.equal((await lines(h.page)).status, REFUSED);

  await h.page.click('#addPromptBtn');
  await h.shellEvent('saves', 1);
  assert.equal((await lines(h.page)).status, `${REFUSED} · 已新建预设 (共 4)`);
  await h.page.clock.runFor(3000);
  assert.deepEqual(await lines(h.page), { status: '', warning: '', warningShown: false });
});
