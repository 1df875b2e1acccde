// The file-system service's page binding. The service answers with the file's bytes as Base64;
// they are decoded here as UTF-8 (a BOM is dropped), and bytes that are not UTF-8 text are refused
// rather than turned into replacement characters.
import { invoke } from '../channel.js';

// What a file that is not UTF-8 text gives: bytes that are not valid UTF-8, or text holding
// U+0000, which no text file does (UTF-16 puts a zero byte beside every ASCII character).
export class NotUtf8TextError extends Error {
  constructor(path) {
    super(`not UTF-8 text: ${path}`);
    this.name = 'NotUtf8TextError';
  }
}

function bytesFromBase64(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function readTextFile(path) {
  const base64 = await invoke('plugin:fs|read_text_file', { path });
  if (typeof base64 !== 'string') throw new TypeError('file contents did not arrive as text');
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytesFromBase64(base64));
  } catch {
    throw new NotUtf8TextError(path);
  }
  if (text.includes('\u0000')) throw new NotUtf8TextError(path);
  return text;
}
