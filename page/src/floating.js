// Floating mode: on Windows the window is pinned on top while the text scrolls from its start;
// elsewhere the button asks the companion overlay, through the bridge command, to show the text.
import { state, currentPreset, playback, floating } from './state.js';
import { showStatus, reasonText } from './dom.js';
import { isWindows } from './platform.js';
import { invoke } from './channel.js';
import { renderFloatingButton } from './render.js';
import { commitEdit } from './edit.js';
import { play, stop, applyOffset } from './engine.js';
import { collapseSettings } from './appearance.js';

const FIELD_SEPARATOR = '\u001f';
const BRIDGE_NOT_WRITTEN = '启动失败: 无法写入悬浮窗请求文件';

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
