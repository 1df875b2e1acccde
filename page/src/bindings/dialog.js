// The dialog service's page binding: a native file-open dialog.
import { invoke } from '../channel.js';

export function open(options) {
  return invoke('plugin:dialog|open', { options });
}
