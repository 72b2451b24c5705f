// The browser reader's start, in Debian's Chromium (headless), over a
// server on 127.0.0.1 that this script starts and stops: the time from
// navigation to the reader's first picture (the logo's first step of its
// fade-in on the canvas), set beside a plain page that fetches a PNG of the
// same picture and draws it into a canvas of the same size, loads of the
// two taking turns in the same run, each in a fresh browser context (a
// cold cache); and the bytes each fetched before its picture, as a server
// that compresses sends them (gzip at level 9).
// Measurements only: nothing fails on a missed target.
//
//   node bench/web_start_bench.mjs SITE_DIR [JSON_OUT]
// BENCH_START_LOADS (default 9) loads of each page.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [site, jsonOut] = process.argv.slice(2);
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error('usage: node bench/web_start_bench.mjs SITE_DIR [JSON_OUT] (SITE_DIR as make web builds it)');
  process.exit(2);
}
const { chromium } = await import(path.join(root, 'tests/browser/node_modules/playwright-core/index.mjs'));
const { startServer } = await import(path.join(root, 'tests/browser/server.mjs'));

const LOADS = Math.max(1, Number(process.env.BENCH_START_LOADS ?? 9));
const TIMEOUT_MS = 60000;

// The plain page: no inline script, as the reader's page has none.
const plain = fs.mkdtempSync(path.join(os.tmpdir(), 'folio-start-bench.'));
fs.writeFileSync(path.join(plain, 'index.html'), `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Plain</title></head>
<body><canvas id="screen" width="640" height="480"></canvas><script src="plain.js"></script></body></html>
`);
fs.writeFileSync(path.join(plain, 'plain.js'), `'use strict';
window.plainFrameMs = null;
fetch('picture.png').then((r) => r.blob()).then((b) => createImageBitmap(b)).then((bitmap) => {
  document.getElementById('screen').getContext('2d').drawImage(bitmap, 0, 0);
  window.plainFrameMs = performance.now();
});
`);

// Takes the canvas as a PNG at the reader's first picture: the canvas
// drawn while the page's status first has the picture's time.
function captureFirstPicture() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    if (!window.firstPicturePng && window.folio?.logoFrameMs != null)
      window.firstPicturePng = this.canvas.toDataURL('image/png');
  };
}

const server = await startServer({ '/': site, '/plain/': plain });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });

// One load in a fresh context: the time of its picture (ms from navigation)
// and what it fetched before it, each file's body compressed.
async function load(url, pictureMs, init) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const responses = [];
  page.on('response', (response) => responses.push(response));
  try {
    await page.goto(url);
    await page.waitForFunction(pictureMs, null, { timeout: TIMEOUT_MS, polling: 10 });
    const { ms, origin } = await page.evaluate(`({ ms: (${pictureMs})(), origin: performance.timeOrigin })`);
    const at = origin + ms;
    const files = [];
    for (const response of responses) {
      const request = response.request();
      const timing = request.timing();
      // Fetched before the picture: asked before it (the page asks for what
      // it needs later only after the picture).
      if (timing.startTime > at) continue;
      let body;
      try {
        body = await response.body();
      } catch {
        continue;  // a response with no body (a redirect)
      }
      if (body.length === 0) continue;  // a HEAD request's
      files.push({ url: new URL(request.url()).pathname, raw: body.length,
                   gzip: zlib.gzipSync(body, { level: 9 }).length });
    }
    const extra = init ? await page.evaluate(() => window.firstPicturePng ?? null) : null;
    return { ms, files, extra };
  } finally {
    await context.close();
  }
}

const readerMs = () => window.folio?.logoFrameMs ?? null;
const plainMs = () => window.plainFrameMs;
const reader = [], plainLoads = [];
try {
  // The picture, from a first load that is not counted.
  const first = await load(`${server.origin}/index.html`, readerMs, captureFirstPicture);
  if (!first.extra) throw new Error('the reader\'s first picture was not captured');
  fs.writeFileSync(path.join(plain, 'picture.png'), Buffer.from(first.extra.split(',')[1], 'base64'));
  for (let i = 0; i < LOADS; ++i) {
    reader.push(await load(`${server.origin}/index.html`, readerMs));
    plainLoads.push(await load(`${server.origin}/plain/index.html`, plainMs));
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(plain, { recursive: true, force: true });
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const summary = (loads) => {
  const ms = loads.map((l) => l.ms);
  const sum = (key) => loads[0].files.reduce((n, f) => n + f[key], 0);
  return { median: median(ms), min: Math.min(...ms), max: Math.max(...ms), gzip: sum('gzip'), raw: sum('raw'),
           requests: loads[0].files.length, files: loads[0].files };
};
const r = summary(reader), p = summary(plainLoads);
const ratio = r.median / p.median;
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const ms = (s) => `${s.median.toFixed(0)} ms (${s.min.toFixed(0)} to ${s.max.toFixed(0)})`;
const rows = [
  ['Browser reader\'s first picture, cold cache', ms(r), 'plain page, PNG of it', ms(p), ratio.toFixed(2), '<= 3',
   ratio <= 3 ? 'yes' : 'no'],
  ['  fetched before it, gzip', kb(r.gzip), 'the plain page', kb(p.gzip), (r.gzip / p.gzip).toFixed(1),
   '<= 150 KB', r.gzip <= 150 * 1024 ? 'yes' : 'no'],
  [`  uncompressed, in ${r.requests} requests`, kb(r.raw), '', kb(p.raw), '', '', ''],
];
const header = ['Browser start (Chromium, headless)', 'Value, median (range)', 'Beside', 'Value', 'Ratio', 'Target',
                'Met'];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((row) => row[i].length)));
const line = (row) => row.map((c, i) => c.padEnd(widths[i])).join('  ').trimEnd();
console.log(`\nBrowser start on ${os.cpus()[0]?.model ?? 'unknown CPU'} (load average ` +
            `${os.loadavg()[0].toFixed(1)}): ${LOADS} loads of each page, taking turns, each in a fresh context.`);
console.log(line(header));
console.log('-'.repeat(line(header).length));
for (const row of rows) console.log(line(row));
console.log('  the reader\'s files before its picture (gzip): ' +
            r.files.map((f) => `${f.url} ${kb(f.gzip)}`).join(', '));
if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify({ reader, plain: plainLoads, ratio }, null, 1));
