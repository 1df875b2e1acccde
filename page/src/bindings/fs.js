// The file-system service's page binding. The service answers with the file's bytes as Base64;
// they are decoded as UTF-8 here, where invalid sequences become U+FFFD and a BOM is dropped.
import { invoke } from '../channel.js';

function bytesFromBase64(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function readTextFile(path) {
  const base64 = await invoke('plugin:fs|read_text_file', { path });
  if (typeof base64 !== 'string') throw new TypeError('file contents did not arrive as text');
  return new TextDecoder('utf-8').decode(bytesFromBase64(base64));
}
