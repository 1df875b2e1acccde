// Floating mode: on Windows the window is pinned on top while the text scrolls from its start;
// elsewhere the button asks the companion overlay, through the bridge command, to show the text.
import { state, currentPreset } from './state.js';
import { byId, showStatus } from './dom.js';
import { isWindows } from './platform.js';
import { invoke } from './channel.js';
import { commitEdit } from './edit.js';
import { collapseSettings } from './appearance.js';
import { playback, play, stop, applyOffset } from './engine.js';
import { reasonText } from './importer.js';

// The floating flag is page state only: every start begins not floating.
export const floating = { on: false };

const FACES = {
  on: {
    text: '退出悬浮',
    background: 'rgba(251, 191, 36, 0.28)',
    borderColor: 'rgba(251, 191, 36, 0.8)',
    color: '#ffd66b',
    title: '退出悬浮（停止滚动并进入编辑状态）',
  },
  off: {
    text: '悬浮',
    background: 'rgba(74, 158, 255, 0.4)',
    borderColor: 'rgba(74, 158, 255, 0.7)',
    color: 'white',
    title: '悬浮模式（置顶、收起设置，并直接开始滚动）',
  },
};

const FIELD_SEPARATOR = '\u001f';
const BRIDGE_NOT_WRITTEN = '启动失败: 无法写入悬浮窗请求文件';

export function renderFloatingButton() {
  const face = floating.on ? FACES.on : FACES.off;
  const button = byId('startFloatingBtn');
  button.textContent = face.text;
  button.style.background = face.background;
  button.style.borderColor = face.borderColor;
  button.style.color = face.color;
  button.style.fontWeight = 'bold';
  button.title = face.title;
}

export async function setPinned(on) {
  try {
    const { getCurrentWindow } = await import('./bindings/window.js');
    await getCurrentWindow().setAlwaysOnTop(on);
  } catch {
    if (on) showStatus('提示：窗口置顶未生效（悬浮其余功能正常）');
  }
}

// Five fields joined by the unit separator; the text's own separators become spaces so that the
// overlay always splits the payload into exactly five fields.
function bridgePayload() {
  const { fontSize, fontColor, scrollSpeed, bgTransparency } = state.settings;
  return [
    currentPreset().text.replaceAll(FIELD_SEPARATOR, ' '),
    String(fontSize),
    fontColor ?? '',
    String(scrollSpeed),
    String(bgTransparency),
  ].join(FIELD_SEPARATOR);
}

function leaveFloating() {
  floating.on = false;
  stop();
  renderFloatingButton();
  showStatus('已退出悬浮，进入编辑状态');
  setPinned(false);
}

function enterFloating() {
  collapseSettings();
  floating.on = true;
  playback.offset = 0;
  applyOffset();
  play();
  renderFloatingButton();
  showStatus('✓ 悬浮模式：设置已收起，正在滚动（拖动可快滚）');
  setPinned(true);
}

export async function toggleFloating() {
  commitEdit();
  if (currentPreset().text.trim() === '') {
    showStatus('请先输入文本');
    return;
  }
  if (isWindows) {
    if (floating.on) leaveFloating();
    else enterFloating();
    return;
  }
  let written;
  try {
    written = await invoke('floating_bridge', { action: 'start', payload: bridgePayload() });
  } catch (reason) {
    showStatus(`启动失败: ${reasonText(reason)}`);
    return;
  }
  // The command answers true only once the bridge file is written; anything else means the
  // overlay was never asked, and saying it was would send the user looking in the wrong place.
  if (written === true) showStatus('✓ 已请求启动悬浮窗（若无权限会跳转设置，开启后再次点击）');
  else showStatus(BRIDGE_NOT_WRITTEN);
}
