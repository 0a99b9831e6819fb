// What the browser test and the latency measurement share: the descriptions
// in a private folder, a serve process, saves by rename, and Chromium.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const SKIP = 77;
export const CHROMIUM = process.env.SB_CHROMIUM || '/usr/bin/chromium';
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// puppeteer-core, or null when this machine cannot run the browser.
export async function loadPuppeteer() {
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`salto: manca ${CHROMIUM}`);
    return null;
  }
  try {
    return (await import('puppeteer-core')).default;
  } catch {
    console.log('salto: manca puppeteer-core (npm ci in tests/browser)');
    return null;
  }
}

// Saves the way many editors do: a new file renamed over the old one.
export function saveByRename(file, edit) {
  const bytes = fs.readFileSync(file, 'latin1');
  const changed = edit(bytes);
  if (changed === bytes) throw new Error('the edit changed nothing in ' + file);
  const temp = file + '.salvataggio';
  fs.writeFileSync(temp, changed, 'latin1');
  fs.renameSync(temp, file);
}

// `scenario_tool serve` on a free port; resolves once it prints its address.
export function startServer(tool, args) {
  const child = spawn(tool, ['serve', ...args, '--port', '0', '--no-open'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('serve non si è avviato: ' + seen)), 30000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = seen.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) {
        clearTimeout(timer);
        resolve({ child, port: Number(m[1]) });
      }
    });
    child.on('exit', (code) => reject(new Error(`serve è uscito con ${code}: ${seen}`)));
  });
}

// Ctrl-C; resolves with how it ended, or null when it did not end within `ms`.
export async function interrupt(child, ms = 8000) {
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
  child.kill('SIGINT');
  const end = await Promise.race([exited, sleep(ms).then(() => null)]);
  if (!end) child.kill('SIGKILL');
  return end;
}

// Headless Chromium with a fresh profile, never anything downloaded.
export async function launch(puppeteer) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sb-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`],
    defaultViewport: { width: 1440, height: 1100 },
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
