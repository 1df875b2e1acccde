// How the page tests and the page benchmark start Chromium: the system's own (never a download),
// headless, without a GPU and without anything that reaches the network on its own.
import { chromium } from 'playwright-core';

const LAUNCH_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// launch() gives every run a fresh temporary profile.
export function launchChromium() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_ARGS });
}
