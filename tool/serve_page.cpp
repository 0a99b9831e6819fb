/*
 * Serves the preview as two fixed texts compiled into the program, a page and the script it loads
 * from /pagina.js. Both functions return views into raw string literals, which have static
 * storage, so callers may keep the views for the program's whole run. The script asks for /stato
 * as JSON, for /disegno.svg with the view in the query string, and listens on /eventi for
 * server-sent events named versione. The page is a shell: the script fills the drawing, the status
 * line and the diagnostics list. The layout changes at 1300 pixels of window width.
 */
#include "tool/serve_page.hpp"

namespace sb::tool {

// The markup's element ids (stato, avviso-errori, disegno, titolo-diagnostica, elenco, tutta, piu,
// meno, progressiva, collegamento) are looked up by the script through its $ helper. Renaming one
// here without changing the script breaks that lookup, and the handler that uses it fails. The CSS
// classes errori, avvisi, ok, solo-avvisi, avviso, nota, posizione, trascina and nessuno have no
// element in the markup. They exist only for the script to set. Removing the style rule for one of
// them does not stop the page from working; only its colour or cursor is lost.
std::string_view preview_page_html() {
    // Below 1300 pixels, #corpo is a column and #diagnostica has order -1, so the list sits above
    // the drawing and is capped at 38vh. From 1300 pixels up, the list becomes a sticky 440-pixel
    // column to the right of the drawing, with top 52px to stay under the sticky header. The
    // drawing's SVG is forced to width 100% and auto height, so it always fills the container.
    // This is why the script rescales pointer positions by the ratio of the SVG's on-screen width
    // to its viewBox width. The banner is hidden by default; only the script shows it, when the
    // status carries a summary.
    return R"HTML(<!DOCTYPE html>
<html lang="it">
<head>
<meta charset="utf-8">
<title>Anteprima dello scenario</title>
<link rel="icon" href="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'%3E%3Crect width='16' height='16' rx='3' fill='%231a5276'/%3E%3Cpath d='M2 12L6 7L9 9L14 3' stroke='%23fff' stroke-width='2' fill='none'/%3E%3C/svg%3E">
<style>
body{margin:0;font-family:'DejaVu Sans',Verdana,Arial,sans-serif;background:#f7f7f5;color:#222}
header{position:sticky;top:0;z-index:2;background:#fff;border-bottom:1px solid #ccc;padding:8px 16px;display:flex;gap:16px;align-items:center;flex-wrap:wrap}
#stato{font-weight:bold}#stato.errori{color:#b03a2e}#stato.avvisi{color:#9a7d0a}#stato.ok{color:#1e7b34}
#collegamento{font-size:12px;color:#666}
button{font:inherit;font-size:13px;padding:2px 10px}
label{font-size:13px}
#avviso-errori{display:none;margin:8px 16px 0;padding:8px 12px;background:#fdecea;border:1px solid #c0392b;color:#922b21;font-weight:bold}
#avviso-errori.solo-avvisi{background:#fef9e7;border-color:#b7950b;color:#7d6608}
#corpo{display:flex;flex-direction:column}
#disegno{overflow:auto;cursor:grab;user-select:none;margin:0;min-width:0}
#disegno.trascina{cursor:grabbing}
#disegno svg{display:block;width:100%;height:auto}
#diagnostica{margin:8px 16px;max-height:38vh;overflow:auto;order:-1}
#diagnostica h2{font-size:16px;margin:4px 0}
@media (min-width:1300px){
#corpo{flex-direction:row;align-items:flex-start}
#disegno{flex:1 1 auto}
#diagnostica{order:1;flex:0 0 440px;position:sticky;top:52px;max-height:calc(100vh - 64px);margin:8px 12px}
}
#elenco{list-style:none;padding:0;margin:0}
#elenco li{background:#fff;border:1px solid #ddd;border-left:5px solid #c0392b;margin:6px 0;padding:6px 10px;font-size:14px}
#elenco li.avviso{border-left-color:#d4a017}
#elenco li.nota{border-left-color:#2e86c1}
#elenco li.posizione{cursor:pointer}
#elenco li.posizione:hover{background:#fff6f0}
.gravita{display:inline-block;min-width:52px;text-align:center;font-size:12px;font-weight:bold;border-radius:3px;padding:0 6px;margin-right:6px;color:#fff;background:#c0392b}
li.avviso .gravita{background:#b7950b}
li.nota .gravita{background:#2e86c1}
.dove{font-family:monospace;color:#444}
.metri{margin-left:8px;font-size:12px;color:#1a5276;white-space:nowrap}
pre{margin:4px 0 0;font-size:13px;background:#f4f4f4;padding:4px 6px;overflow:auto}
.nessuno{color:#1e7b34}
.suggerimento{font-size:12px;color:#666}
</style>
</head>
<body>
<header>
<span id="stato">compilazione in corso…</span>
<button id="tutta" type="button" title="mostra tutta la linea">Tutta la linea</button>
<button id="piu" type="button" title="ingrandisci">+</button>
<button id="meno" type="button" title="riduci">−</button>
<label><input id="progressiva" type="checkbox"> progressiva della linea</label>
<span class="suggerimento">rotella: ingrandisce lungo la linea · trascinare: scorre</span>
<span id="collegamento"></span>
</header>
<div id="avviso-errori" role="status"></div>
<div id="corpo">
<div id="disegno" role="img" aria-label="disegno dello scenario"></div>
<section id="diagnostica">
<h2 id="titolo-diagnostica">Diagnostica</h2>
<ul id="elenco"></ul>
</section>
</div>
<script src="/pagina.js"></script>
</body>
</html>
)HTML";
}

// The script keeps the view in vista across recompiles. da and a are metres of route, with null
// meaning the whole line up to fine (profile_end from the last status). segno marks the clicked
// position. Each change goes into the /disegno.svg query. aggiorna starts the status fetch and a
// drawing fetch together, then records the status version. Each versione event calls aggiorna only
// when its number differs from that version. In mostraStato, the banner is red when there are
// errors or no drawing, otherwise yellow. The heading count adds diagnostics_left_out to those
// listed. An unknown severity is shown as errore.
std::string_view preview_page_script() {
    // disegna runs one fetch at a time; a call made meanwhile sets ancora, so exactly one more
    // fetch follows. The SVG swap keeps both scroll positions. zoom clamps the width between 200 m
    // and fine, and keeps the centre metre at the same fraction of the view. For example, 0 to
    // 1000 with factor 0.5 around 500 gives width 500 and da 500 − 500·0.5 = 250, so 250 to 750.
    // vaiA centres a width of at most 4000 m on the position, clamping only da at 0. A drag fixes
    // its metres-per-pixel at mousedown and ignores moves under 2 pixels; dragging right lowers
    // da.
    return R"JS('use strict';
// The view survives every recompile: only the drawing and the list are replaced.
const vista = {da: null, a: null, fine: 0, progressiva: false, segno: null};
let versione = -1, richiesta = 0, inCorso = false, ancora = false;
const $ = (id) => document.getElementById(id);

function testo(t) { return document.createTextNode(t); }

function mostraStato(s) {
  const stato = $('stato');
  stato.textContent = s.status_line || 'nessuna compilazione';
  stato.className = s.errors > 0 ? 'errori' : s.warnings > 0 ? 'avvisi' : 'ok';
  // One sentence from the server says how the build ended and what the drawing shows.
  const banner = $('avviso-errori');
  banner.style.display = s.summary ? 'block' : 'none';
  banner.textContent = s.summary || '';
  banner.className = s.errors > 0 || !s.drawing ? '' : 'solo-avvisi';
  const quante = (s.diagnostics || []).length + (s.diagnostics_left_out || 0);
  $('titolo-diagnostica').textContent = quante > 0 ? 'Diagnostica (' + quante + ')' : 'Diagnostica';
  vista.fine = s.profile_end || 0;
  const elenco = $('elenco');
  elenco.replaceChildren();
  if (!s.diagnostics || s.diagnostics.length === 0) {
    const li = document.createElement('li');
    li.className = 'nessuno';
    li.style.borderLeftColor = '#1e7b34';
    li.appendChild(testo('Nessun errore né avviso.'));
    elenco.appendChild(li);
    return;
  }
  for (const d of s.diagnostics) elenco.appendChild(voce(d));
  if (s.diagnostics_left_out > 0) {
    const li = document.createElement('li');
    li.className = 'nessuno';
    li.appendChild(testo('… e altri ' + s.diagnostics_left_out + ' non mostrati qui: scenario_tool compile li elenca tutti.'));
    elenco.appendChild(li);
  }
}

// One diagnostic as `compile` prints it: severity and code (once, in the badge),
// place, message, then the source line with the caret the server lined up under the field.
function voce(d) {
  const li = document.createElement('li');
  const gravita = ['errore', 'avviso', 'nota'].includes(d.severity) ? d.severity : 'errore';
  li.className = gravita;
  const riga = document.createElement('div');
  const badge = document.createElement('span');
  badge.className = 'gravita';
  badge.textContent = gravita + (d.code ? ' ' + d.code : '');
  const span = document.createElement('span');
  span.className = 'dove';
  let dove = d.file || '';
  if (d.line > 0) dove += ':' + d.line + ':' + d.column;
  span.textContent = dove ? dove + ': ' : '';
  riga.append(badge, span, testo(d.message));
  const posizione = d.position !== null && d.position !== undefined;
  if (posizione) {
    const metri = document.createElement('span');
    metri.className = 'metri';
    metri.textContent = '→ ' + d.position + ' m';
    riga.append(metri);
  }
  li.appendChild(riga);
  if (d.source_line !== undefined) {
    const pre = document.createElement('pre');
    pre.textContent = d.source_line + '\n' + d.marks;
    li.appendChild(pre);
  }
  if (posizione) {
    li.classList.add('posizione');
    li.title = 'mostra la posizione ' + d.position + ' m nel disegno';
    li.addEventListener('click', () => vaiA(d.position));
  }
  return li;
}

function vaiA(m) {
  const ampiezza = Math.min(ampiezzaAttuale(), 4000);
  vista.da = Math.max(0, m - ampiezza / 2);
  vista.a = vista.da + ampiezza;
  vista.segno = m;
  disegna();
  $('disegno').scrollIntoView({behavior: 'smooth', block: 'start'});
}

function ampiezzaAttuale() {
  const da = vista.da ?? 0, a = vista.a ?? vista.fine;
  return Math.max(a - da, 50);
}

function indirizzo() {
  const p = new URLSearchParams();
  if (vista.da !== null) p.set('da', vista.da.toFixed(1));
  if (vista.a !== null) p.set('a', vista.a.toFixed(1));
  if (vista.progressiva) p.set('progressiva', '1');
  if (vista.segno !== null) p.set('segno', String(vista.segno));
  return '/disegno.svg?' + p.toString();
}

// One drawing request at a time; a change meanwhile asks for one more afterwards.
async function disegna() {
  if (inCorso) { ancora = true; return; }
  inCorso = true;
  try {
    const numero = ++richiesta;
    const r = await fetch(indirizzo(), {cache: 'no-store'});
    const svg = await r.text();
    if (numero === richiesta) {
      const contenitore = $('disegno');
      const sx = contenitore.scrollLeft, sy = window.scrollY;
      contenitore.innerHTML = svg;
      contenitore.scrollLeft = sx;
      window.scrollTo(window.scrollX, sy);
      contenitore.dataset.versione = String(versione);
    }
  } catch (e) {
    $('collegamento').textContent = 'disegno non ricevuto: ' + e.message;
  } finally {
    inCorso = false;
    if (ancora) { ancora = false; disegna(); }
  }
}

// The status and the drawing are asked for together: one round trip, not two.
async function aggiorna() {
  const stato = fetch('/stato', {cache: 'no-store'}).then((r) => r.json());
  const disegno = disegna();
  const s = await stato;
  versione = s.version;
  mostraStato(s);
  await disegno;
  document.body.dataset.versione = String(versione);
}

// Metres of route position under a point of the drawing, from the axis the SVG declares.
function metriA(clientX) {
  const svg = $('disegno').querySelector('svg');
  if (!svg || !svg.dataset.asseDa) return null;
  const box = svg.getBoundingClientRect();
  const scala = box.width / svg.viewBox.baseVal.width;
  const x0 = Number(svg.dataset.asseX0), x1 = Number(svg.dataset.asseX1);
  const da = Number(svg.dataset.asseDa), a = Number(svg.dataset.asseA);
  const x = (clientX - box.left) / scala;
  return da + Math.min(Math.max((x - x0) / (x1 - x0), 0), 1) * (a - da);
}

function zoom(fattore, centro) {
  const da = vista.da ?? 0, a = vista.a ?? vista.fine;
  if (!(a > da)) return;
  const c = centro ?? (da + a) / 2;
  let ampiezza = Math.min(Math.max((a - da) * fattore, 200), vista.fine);
  let nuovoDa = c - (c - da) * (ampiezza / (a - da));
  nuovoDa = Math.min(Math.max(0, nuovoDa), vista.fine - ampiezza);
  vista.da = nuovoDa;
  vista.a = nuovoDa + ampiezza;
  disegna();
}

function scorri(metri) {
  const da = vista.da ?? 0, a = vista.a ?? vista.fine;
  const ampiezza = a - da;
  vista.da = Math.min(Math.max(0, da + metri), vista.fine - ampiezza);
  vista.a = vista.da + ampiezza;
  disegna();
}

function avvia() {
  const disegno = $('disegno');
  disegno.addEventListener('wheel', (e) => {
    e.preventDefault();
    zoom(e.deltaY > 0 ? 1.25 : 0.8, metriA(e.clientX));
  }, {passive: false});
  let presa = null;
  disegno.addEventListener('mousedown', (e) => {
    const da = vista.da ?? 0, a = vista.a ?? vista.fine;
    const svg = disegno.querySelector('svg');
    if (!svg || !svg.dataset.asseDa) return;
    const box = svg.getBoundingClientRect();
    const scala = box.width / svg.viewBox.baseVal.width;
    const metriPerPixel = (a - da) / ((Number(svg.dataset.asseX1) - Number(svg.dataset.asseX0)) * scala);
    presa = {x: e.clientX, metriPerPixel};
    disegno.classList.add('trascina');
    e.preventDefault();
  });
  window.addEventListener('mousemove', (e) => {
    if (!presa) return;
    const dx = e.clientX - presa.x;
    if (Math.abs(dx) < 2) return;
    presa.x = e.clientX;
    scorri(-dx * presa.metriPerPixel);
  });
  window.addEventListener('mouseup', () => { presa = null; disegno.classList.remove('trascina'); });
  $('tutta').addEventListener('click', () => { vista.da = vista.a = vista.segno = null; disegna(); });
  $('piu').addEventListener('click', () => zoom(0.5, null));
  $('meno').addEventListener('click', () => zoom(2, null));
  $('progressiva').addEventListener('change', (e) => { vista.progressiva = e.target.checked; disegna(); });

  const eventi = new EventSource('/eventi');
  eventi.addEventListener('versione', (e) => {
    $('collegamento').textContent = 'collegato: si aggiorna a ogni salvataggio';
    if (Number(e.data) !== versione) aggiorna();
  });
  eventi.onerror = () => { $('collegamento').textContent = 'collegamento interrotto: nuovo tentativo…'; };
  aggiorna();
}

avvia();
)JS";
}

}  // namespace sb::tool
