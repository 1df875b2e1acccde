import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import { readFileSync } from 'node:fs';

const here = fileURLToPath(new URL('.', import.meta.url));
// The build writes where the application configuration says the page lives.
const config = JSON.parse(readFileSync(new URL('../config/app.json', import.meta.url), 'utf8'));
const outDir = fileURLToPath(new URL(config.build.frontendDist, new URL('../config/', import.meta.url)));

export default defineConfig({
  root: here,
  base: '/',
  // The page's version texts take the version from the configuration, its one source.
  define: { __QM_APP_VERSION__: JSON.stringify(config.version) },
  build: {
    outDir,
    emptyOutDir: true,
    // The page is served from memory by our own shell: no preload polyfill, no inlined assets.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    minify: true,
    target: 'es2022',
  },
});
