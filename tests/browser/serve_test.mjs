// End-to-end test of `scenario_tool serve`: the server's refusals and its
// survival of bad clients, then the page in headless Chromium following saves
// of the descriptions without a reload.
//
//   node serve_test.mjs PATH/TO/scenario_tool [--screenshot FILE.png]
//
// Exits 77 (skipped) when Chromium or puppeteer-core is missing.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';

import { SKIP, interrupt, launch, loadPuppeteer, saveByRename, sleep, startServer } from './harness.mjs';

const tool = process.argv[2];
const shotAt = process.argv.indexOf('--screenshot');
const screenshot = shotAt > 0 ? path.resolve(process.argv[shotAt + 1]) : null;

if (!tool) {
  console.error('uso: node serve_test.mjs PATH/TO/scenario_tool [--screenshot FILE.png]');
  process.exit(2);
}
const puppeteer = await loadPuppeteer();
if (!puppeteer) process.exit(SKIP);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sb-serve-'));

// The shipped descriptions, renamed: small and known.
execFileSync(tool, ['descriptions', '--out', work]);
const route = path.join(work, 'linea.txt');
const service = path.join(work, 'servizio.txt');
for (const f of fs.readdirSync(work)) {
  if (f.endsWith('_linea.txt')) fs.renameSync(path.join(work, f), route);
  else if (f.endsWith('-.txt')) fs.renameSync(path.join(work, f), service);
}

const serverArgs = ['--route', route, '--service', service, '--name', 'prova', '--train', '1',
                    '--out', path.join(work, 'binari')];

function request(port, pathName, { host, method = 'GET' } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: pathName, method,
      headers: { Host: host ?? `127.0.0.1:${port}` } }, (res) => {
      let body = '';
      res.on('data', (c) => { body += c; });
      res.on('end', () => resolve({ status: res.statusCode, body, headers: res.headers }));
    });
    req.on('error', reject);
    req.end();
  });
}

// Opens the event stream, waits for its first event, then drops the connection.
function openAndDropStream(port) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: '/eventi' }, (res) => {
      if (res.statusCode !== 200) { res.resume(); reject(new Error('stream: ' + res.statusCode)); return; }
      res.once('data', () => { req.destroy(); resolve(); });
    });
    req.on('error', (e) => { if (e.code !== 'ECONNRESET') reject(e); });
  });
}

function rawSocket(port, bytes) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1', () => { if (bytes) s.write(bytes); resolve(s); });
    s.on('error', () => {});
  });
}

async function serverTests(port) {
  const evil = await request(port, '/', { host: 'evil.example' });
  assert.equal(evil.status, 403, 'Host: evil.example must be refused');
  const evilPort = await request(port, '/stato', { host: `evil.example:${port}` });
  assert.equal(evilPort.status, 403);
  assert.equal((await request(port, '/', { host: `localhost:${port}` })).status, 200);
  for (const p of ['/niente', '/../../etc/passwd', '/disegno.svg/..', '/linea.txt']) {
    assert.equal((await request(port, p)).status, 404, `${p} must not be served`);
  }
  assert.equal((await request(port, '/stato', { method: 'POST' })).status, 405);

  // Garbage, a request that never ends, and a connection that says nothing:
  // none of them stops the others from being served.
  const garbage = await rawSocket(port, Buffer.from([0x00, 0xff, 0x13, 0x37, 0x0d, 0x0a, 0x0d, 0x0a]));
  const hanging = await rawSocket(port, `GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Lento: `);
  const silent = await rawSocket(port, null);
  const state = await request(port, '/stato');
  assert.equal(state.status, 200);
  assert.equal(JSON.parse(state.body).errors, 0);

  // Twice as many streams dropped mid-way as the server keeps at once (8):
  // each slot must come back once the server finds its client gone.
  for (let round = 0; round < 2; round++) {
    for (let i = 0; i < 8; i++) await openAndDropStream(port);
    await sleep(2500);
  }
  await openAndDropStream(port);
  assert.equal((await request(port, '/stato')).status, 200);
  for (const s of [garbage, hanging, silent]) s.destroy();
}

async function browserTests(port) {
  const chromium = await launch(puppeteer);
  try {
    const browser = chromium.browser;
    const page = await browser.newPage();
    const refused = [];
    page.on('response', (r) => { if (r.status() >= 400) refused.push(r.status() + ' ' + r.url()); });
    await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'load' });
    await page.waitForFunction(() => document.querySelector('#disegno svg #profilo') &&
      /0 errori/.test(document.querySelector('#stato').textContent), { timeout: 10000 });
    assert.match(await page.$eval('#disegno', (d) => d.innerHTML), /GROTTE/);
    assert.deepEqual(refused, [], 'the page asks for nothing the server lacks (the icon is inline)');
    // A mark that a reload would wipe out.
    await page.evaluate(() => { window.nonRicaricata = true; });

    // Zoom in with the wheel over the profile: the range narrows.
    const box = await page.$eval('#disegno svg', (s) => { const b = s.getBoundingClientRect(); return { x: b.x, y: b.y, w: b.width }; });
    await page.mouse.move(box.x + box.w / 2, box.y + 900);
    for (let i = 0; i < 3; i++) {
      await page.mouse.wheel({ deltaY: -100 });
      await sleep(80);
    }
    await page.waitForFunction(() => Number(document.querySelector('#disegno svg').dataset.asseA) < 40000);
    await sleep(300);
    const zoomed = await page.$eval('#disegno svg', (s) => [s.dataset.asseDa, s.dataset.asseA]);

    // A station renamed in the service description: the new drawing shows it.
    let saved = Date.now();
    saveByRename(service, (t) => t.replace(/0, GROTTE\s*\r?\n/, '0, GROTTE NUOVA\r\n'));
    await page.waitForFunction(() => /GROTTE NUOVA/.test(document.querySelector('#disegno').innerHTML), { timeout: 5000 });
    const drawingMs = Date.now() - saved;

    // A curve without its class: the diagnostic with file, line, source line and caret.
    saved = Date.now();
    saveByRename(route, (t) => t.replace('curvas4,  700,  500', 'curvas,  700,  500'));
    await page.waitForFunction(() => /1 errore/.test(document.querySelector('#stato').textContent), { timeout: 5000 });
    const diagnosticMs = Date.now() - saved;
    const item = await page.$eval('#elenco li', (li) => li.textContent);
    assert.match(item, /^errore 103\S*linea\.txt:12:1: curva non costruibile/, 'severity and code once, in the badge');
    const listTop = await page.$eval('#diagnostica', (d) => d.getBoundingClientRect().top);
    assert.ok(listTop < await page.evaluate(() => window.innerHeight), 'the list is in view beside the drawing');
    assert.match(item, /curvas,  700,  500\n\^/);
    const errorLook = await page.$eval('#elenco li', (li) => getComputedStyle(li).borderLeftColor);
    assert.equal(await page.$eval('#avviso-errori', (b) => getComputedStyle(b).display), 'block');
    assert.deepEqual(await page.$eval('#disegno svg', (s) => [s.dataset.asseDa, s.dataset.asseA]), zoomed,
      'the zoom survives a recompile');
    assert.equal(await page.evaluate(() => window.nonRicaricata), true, 'the page must not reload');

    // Fixed again: the list empties.
    saveByRename(route, (t) => t.replace('curvas,  700,  500', 'curvas4,  700,  500'));
    await page.waitForFunction(() => /0 errori/.test(document.querySelector('#stato').textContent), { timeout: 5000 });
    assert.match(await page.$eval('#elenco', (e) => e.textContent), /Nessun errore/);

    // A clock out of the day: a warning, told and styled as one, no error banner.
    saveByRename(service, (t) => t.replace('orologio,    11', 'orologio,    25'));
    await page.waitForFunction(() => /0 errori, 1 avviso/.test(document.querySelector('#stato').textContent),
      { timeout: 5000 });
    const warning = await page.$eval('#elenco li', (li) => ({ text: li.textContent, look: li.className,
      colour: getComputedStyle(li).borderLeftColor, badge: li.querySelector('.gravita').textContent }));
    assert.match(warning.text, /^avviso 206\S*servizio\.txt:\d+:14: orario fuori dal giorno: 25/);
    assert.match(warning.text, /orologio,    25 .*\n {13}\^~/);
    assert.match(warning.look, /\bavviso\b/);
    assert.equal(warning.badge, 'avviso 206');
    assert.notEqual(warning.colour, errorLook, 'a warning does not look like an error');
    assert.equal(await page.$eval('#avviso-errori', (b) => getComputedStyle(b).display), 'none');
    saveByRename(service, (t) => t.replace('orologio,    25', 'orologio,    11'));
    await page.waitForFunction(() => /0 errori, 0 avvisi/.test(document.querySelector('#stato').textContent),
      { timeout: 5000 });

    // A diagnostic with a route position: a click shows the drawing around it, marked.
    saveByRename(service, (t) => t.replace('segnale,   40250', 'segnale,   37900'));
    await page.waitForFunction(() => document.querySelector('#elenco li.posizione'), { timeout: 5000 });
    assert.match(await page.$eval('#elenco li', (li) => li.textContent), /^errore 16\S*servizio\.txt:69:12: /);
    await page.click('#elenco li.posizione');
    await page.waitForFunction(() => {
      const svg = document.querySelector('#disegno svg');
      return svg.querySelector('#evidenziato') && Number(svg.dataset.asseDa) <= 37900 && Number(svg.dataset.asseA) >= 37900;
    }, { timeout: 5000 });
    assert.ok(await page.$('#disegno svg .evidenzia-punto'), 'the plan marks the position too');
    saveByRename(service, (t) => t.replace('segnale,   37900,   2, 2, 3', 'segnale,   40250,   2, 2, 3'));
    await page.waitForFunction(() => /0 errori/.test(document.querySelector('#stato').textContent), { timeout: 5000 });

    // Dragging pans without changing the width of the range.
    const before = await page.$eval('#disegno svg', (s) => [Number(s.dataset.asseDa), Number(s.dataset.asseA)]);
    await page.mouse.move(box.x + 900, box.y + 900);
    await page.mouse.down();
    await page.mouse.move(box.x + 600, box.y + 900, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction((da) => Number(document.querySelector('#disegno svg').dataset.asseDa) > da,
      { timeout: 5000 }, before[0]);
    await sleep(300);
    const after = await page.$eval('#disegno svg', (s) => [Number(s.dataset.asseDa), Number(s.dataset.asseA)]);
    assert.ok(Math.abs((after[1] - after[0]) - (before[1] - before[0])) < 1, 'a pan keeps the range width');

    // The chainage toggle relabels the axis with the line's own kilometres.
    await page.click('#progressiva');
    await page.waitForFunction(() => /km 1\d\d\+\d00/.test(document.querySelector('#disegno svg #profilo').textContent),
      { timeout: 5000 });

    console.log(`disegno aggiornato ${drawingMs} ms dopo il salvataggio; diagnostica ${diagnosticMs} ms`);
    assert.ok(drawingMs < 1500 && diagnosticMs < 1500, 'the page follows a save quickly');

    if (screenshot) {
      // The whole route from the top, with an error and a warning in the list, as an author sees it.
      saveByRename(service, (t) => t.replace('segnale,   40250', 'segnale,   37900')
        .replace('60,  11,33, 0, RACALMUTO', '60,  11,73, 0, RACALMUTO'));
      await page.click('#progressiva');
      await page.click('#tutta');
      await page.waitForFunction(() => /1 errore, 1 avviso/.test(document.querySelector('#stato').textContent));
      await page.waitForFunction(() => document.querySelector('#disegno svg').dataset.asseDa === '0' &&
        /km 0/.test(document.querySelector('#disegno svg #profilo').textContent));
      await page.evaluate(() => window.scrollTo(0, 0));
      await sleep(300);
      await page.screenshot({ path: screenshot, fullPage: true });
      console.log('schermata: ' + screenshot);
    }
  } finally {
    await chromium.close();
  }
}

const server = await startServer(tool, serverArgs);
let failed = false;
try {
  await serverTests(server.port);
  console.log('server: Host estraneo rifiutato, percorsi ignoti 404, client interrotti o lenti sopportati');
  await browserTests(server.port);
  console.log('pagina: disegno e diagnostica aggiornati senza ricaricare, ingrandimento mantenuto');
  assert.ok(fs.existsSync(path.join(work, 'binari')), '--out receives the binary files');
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  // Ctrl-C ends it cleanly and soon.
  const end = await interrupt(server.child);
  if (!end || end.code !== 0) {
    failed = true;
    console.error('serve non è terminato pulito con Ctrl-C:', end);
  }
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
