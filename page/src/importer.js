// Text-file import: the native open dialog picks a plain-text or Markdown file, whose text
// replaces a preset's text and title.
import { state, titleFromText, saveState } from './state.js';
import { showStatus, reasonText } from './dom.js';
import { renderAll } from './render.js';
import { commitEdit } from './edit.js';
import { resetScroll } from './engine.js';

const MAX_IMPORT_BYTES = 1024 * 1024;
const PRESET_GONE = '导入已取消：该预设已被删除';
const NOT_UTF8_TEXT = '无法导入：文件不是 UTF-8 编码的文本';

const DIALOG_OPTIONS = {
  multiple: false,
  filters: [{ name: '文本文件', extensions: ['txt', 'md'] }],
};

function fileName(path) {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

function tooLargeMessage(bytes) {
  return `文件过大（${(bytes / 1024 / 1024).toFixed(1)} MB），请使用 ≤1MB 的文件`;
}

export async function importIntoPreset(i) {
  try {
    commitEdit();
    // The preset is held by identity, not by position: the list may change while the bindings
    // load or the file is read, and the text must land in the preset whose button was pressed.
    const target = state.prompts[i];
    if (target === undefined) return;
    const [{ open }, { readTextFile, NotUtf8TextError }] = await Promise.all([
      import('./bindings/dialog.js'),
      import('./bindings/fs.js'),
    ]);
    if (!state.prompts.includes(target)) {
      showStatus(PRESET_GONE);
      return;
    }
    const path = await open(DIALOG_OPTIONS);
    if (typeof path !== 'string' || path === '') return;
    let text;
    try {
      text = await readTextFile(path);
    } catch (reason) {
      // Any other encoding would be a guess, and a wrong guess replaces the script with garbage:
      // such a file changes nothing.
      if (reason instanceof NotUtf8TextError) {
        showStatus(NOT_UTF8_TEXT);
        return;
      }
      throw reason;
    }
    const bytes = new TextEncoder().encode(text).length;
    if (bytes > MAX_IMPORT_BYTES) {
      showStatus(tooLargeMessage(bytes));
      return;
    }
    const position = state.prompts.indexOf(target);
    if (position < 0) {
      showStatus(PRESET_GONE);
      return;
    }
    target.text = text;
    target.title = titleFromText(text);
    state.currentIndex = position;
    resetScroll();
    saveState(state);
    renderAll();
    showStatus(`已导入 ${fileName(path)} → "${target.title}"`);
  } catch (reason) {
    showStatus(`读取失败: ${reasonText(reason)}`);
  }
}
