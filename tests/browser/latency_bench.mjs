// Save → updated page, measured in headless Chromium: for the shipped route
// and a generated 1000 km one, the time from the rename of a changed
// description until the page shows the new drawing.
//
//   node latency_bench.mjs PATH/TO/scenario_tool PATH/TO/large_scenario_writer [SAVES]

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { SKIP, interrupt, launch, loadPuppeteer, saveByRename, sleep, startServer } from './harness.mjs';

const [tool, writer] = process.argv.slice(2, 4);
const saves = Number(process.argv[4] || 10);
if (!tool || !writer) {
  console.error('uso: node latency_bench.mjs PATH/TO/scenario_tool PATH/TO/large_scenario_writer [SALVATAGGI]');
  process.exit(2);
}
const puppeteer = await loadPuppeteer();
if (!puppeteer) process.exit(SKIP);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sb-latenza-'));

function shipped() {
  const dir = path.join(work, 'spedito');
  execFileSync(tool, ['descriptions', '--out', dir]);
  const files = fs.readdirSync(dir);
  return {
    name: 'linea spedita (43 km)',
    route: path.join(dir, files.find((f) => f.endsWith('_linea.txt'))),
    service: path.join(dir, files.find((f) => f.endsWith('-.txt'))),
    station: 'GROTTE',
  };
}

function generated() {
  const dir = path.join(work, '1000km');
  execFileSync(writer, ['1000000', dir]);
  return { name: 'linea generata di 1000 km', route: path.join(dir, 'linea.txt'),
    service: path.join(dir, 'servizio.txt'), station: 'LOCALITA 01' };
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

async function measure(c, page) {
  const server = await startServer(tool, ['--route', c.route, '--service', c.service]);
  try {
    await page.goto(`http://127.0.0.1:${server.port}/`, { waitUntil: 'load' });
    await page.waitForFunction((s) => document.querySelector('#disegno').innerHTML.includes(s),
      { timeout: 30000 }, c.station);
    const times = [];
    let name = c.station;
    for (let i = 1; i <= saves; i++) {
      const next = `${c.station} V${i}`;
      const started = performance.now();
      const from = name;
      saveByRename(c.service, (t) => t.replace(new RegExp(`\\b${from}(\\s*\\r?\\n)`), `${next}$1`));
      await page.waitForFunction((s) => document.querySelector('#disegno').innerHTML.includes(s + '<'),
        { timeout: 30000, polling: 'mutation' }, next);
      times.push(performance.now() - started);
      name = next;
      await sleep(150);
    }
    const wheel = [];
    const box = await page.$eval('#disegno svg', (s) => { const b = s.getBoundingClientRect(); return { x: b.x, y: b.y }; });
    await page.mouse.move(box.x + 700, box.y + 900);
    for (let i = 0; i < 5; i++) {
      const before = await page.$eval('#disegno svg', (s) => s.dataset.asseA);
      const started = performance.now();
      await page.mouse.wheel({ deltaY: -100 });
      await page.waitForFunction((a) => document.querySelector('#disegno svg').dataset.asseA !== a,
        { timeout: 30000, polling: 'mutation' }, before);
      wheel.push(performance.now() - started);
    }
    console.log(`${c.name}: salvataggio → pagina aggiornata, mediana ${median(times).toFixed(0)} ms, ` +
      `massimo ${Math.max(...times).toFixed(0)} ms su ${saves}; ` +
      `una tacca di rotella → disegno nuovo, mediana ${median(wheel).toFixed(0)} ms`);
  } finally {
    await interrupt(server.child);
  }
}

const chromium = await launch(puppeteer);
try {
  const page = await chromium.browser.newPage();
  for (const c of [shipped(), generated()]) await measure(c, page);
} finally {
  await chromium.close();
  fs.rmSync(work, { recursive: true, force: true });
}
