// The browser reader's figures, in Debian's Chromium (headless), over a
// server on 127.0.0.1 that this script starts and stops:
//   - the module's unpaced frame, pointer moving over the text panel every
//     frame, on the benchmark magazine, set beside the native frame of the
//     same `make bench` run, without the browser's turns and the drawing
//     into the canvas, which are measured apart;
//   - the same frame with the page's text layer on against it off
//     (text-layer=0): the page does not change, so the layer does not;
//   - the page's weight: page, script, module and library, gzip-compressed;
//   - the time from opening the page to the logo's first frame;
//   - the browser's CPU, as a share of one core, with the page idle on the
//     reading screen at 70 frames a second.
// Measurements only: nothing fails on a missed target.
//
//   node bench/web_bench.mjs SITE_DIR BENCHMARK_JSON [MAGAZINE_DIR [FIGURES_FILE]]
// MAGAZINE_DIR is the benchmark magazine with its manifest, as
// `folio-export --manifest-only` writes it; without it the unpaced frames
// run on the site's own magazine. FIGURES_FILE, when given, gets the
// module's frame as key=value lines (module_frame_us, module_frame_slowest_us)
// for the main table of scripts/bench.sh.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [site, benchmarkJson, benchMagazine, figuresFile] = process.argv.slice(2);
if (!site || !benchmarkJson) {
  console.error('usage: node bench/web_bench.mjs SITE_DIR BENCHMARK_JSON [MAGAZINE_DIR [FIGURES_FILE]]');
  process.exit(2);
}
const { chromium } = await import(path.join(root, 'tests/browser/node_modules/playwright-core/index.mjs'));
const { startServer } = await import(path.join(root, 'tests/browser/server.mjs'));

const UNPACED_SECONDS = Number(process.env.BENCH_WEB_SECONDS ?? 5);
const UNPACED_RUNS = Math.max(1, Number(process.env.BENCH_WEB_RUNS ?? 3));
const IDLE_SECONDS = Number(process.env.BENCH_IDLE_SECONDS ?? 10);
const LOADS = 5;

function nativeFrameUs() {
  if (!fs.existsSync(benchmarkJson)) return null;
  const json = JSON.parse(fs.readFileSync(benchmarkJson, 'utf8'));
  const entry = json.benchmarks.find((b) => b.name === 'Frame/TextPanel_min' || b.run_name === 'Frame/TextPanel' &&
                                       b.aggregate_name === 'min');
  if (!entry) return null;
  const scale = { ns: 1e-3, us: 1, ms: 1e3 }[entry.time_unit] ?? 1;
  return entry.real_time * scale;
}

function pageWeight() {
  let raw = 0, compressed = 0;
  // What the page fetches from a server: the page, its style sheet, its
  // scripts and the module (not the unzip library, loaded for an archive
  // only, nor the module's bytes as a script, for the file system only, nor
  // the service worker, registered after the first picture).
  const names = fs.readdirSync(site).filter((name) => /\.(html|css|js|wasm)$/.test(name) &&
                                            !['fflate.js', 'folio-wasm.js', 'service-worker.js'].includes(name));
  for (const name of names) {
    const bytes = fs.readFileSync(path.join(site, name));
    raw += bytes.length;
    compressed += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, compressed };
}

// utime + stime, in clock ticks, of every process below this one (the browser's).
function childTicks() {
  const parents = new Map(), ticks = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(pid), Number(fields[1]));
      ticks.set(Number(pid), Number(fields[11]) + Number(fields[12]));
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = parents.get(pid); p; p = parents.get(p)) {
      if (p === process.pid) { total += t; break; }
    }
  }
  return total;
}

async function toReadingScreen(page) {
  const box = await page.locator('canvas').boundingBox();
  await page.waitForFunction(() => window.folio.logoFrameMs !== null);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForFunction(() => window.folio.frames > 10, null, { timeout: 60000 });
}

// The benchmark magazine, published beside the page.
const roots = { '/': site };
if (benchMagazine) roots['/bench-magazine/'] = benchMagazine;
const magazineQuery = benchMagazine ? '&magazine=bench-magazine/' : '';
const server = await startServer(roots);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
const results = {};
try {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });

  // Time to the logo's first frame, delays as they are: the best of a few loads.
  let best = Infinity;
  for (let i = 0; i < LOADS; ++i) {
    const page = await context.newPage();
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => window.folio.logoFrameMs !== null, null, { timeout: 60000 });
    best = Math.min(best, await page.evaluate(() => window.folio.logoFrameMs));
    await page.close();
  }
  results.firstFrameMs = best;

  // Unpaced frames, the pointer alternating between two places every frame,
  // in a few runs of UNPACED_SECONDS one after the other; with the text
  // layer, and without it.
  for (const [name, layer] of [['unpaced', ''], ['unpacedNoLayer', '&text-layer=0']]) {
    const page = await context.newPage();
    await page.goto(`${server.origin}/index.html?delay-scale=0&fps=0${magazineQuery}${layer}`);
    await toReadingScreen(page);
    results[name] = [];
    for (let run = 0; run < UNPACED_RUNS; ++run) results[name].push(await page.evaluate((seconds) => new Promise((resolve) => {
      const f = window.folio;
      let other = false;
      f.onFrame = () => { f.point(other ? 420 : 300, other ? 330 : 200); other = !other; };
      const now = () => ({ t: performance.now(), frames: f.frames, slept: f.sleptMs, present: f.presentMs });
      const start = now();
      setTimeout(() => {
        const end = now();
        f.onFrame = null;
        resolve({ frames: end.frames - start.frames, wallMs: end.t - start.t, sleptMs: end.slept - start.slept,
                  presentMs: end.present - start.present });
      }, seconds * 1000);
    }), UNPACED_SECONDS));
    await page.close();
  }

  // Idle on the reading screen, paced.
  {
    const page = await context.newPage();
    await page.goto(`${server.origin}/index.html?delay-scale=0`);
    await toReadingScreen(page);
    const box = await page.locator('canvas').boundingBox();
    await page.mouse.move(box.x + box.width * 300 / 640, box.y + box.height * 200 / 480);
    await page.waitForTimeout(2000);  // let it settle
    const hz = 100;  // USER_HZ on Linux
    const t0 = process.hrtime.bigint(), c0 = childTicks(), f0 = await page.evaluate(() => window.folio.frames);
    await page.waitForTimeout(IDLE_SECONDS * 1000);
    const t1 = process.hrtime.bigint(), c1 = childTicks(), f1 = await page.evaluate(() => window.folio.frames);
    const seconds = Number(t1 - t0) / 1e9;
    results.idle = { cpuPercent: 100 * ((c1 - c0) / hz) / seconds, fps: (f1 - f0) / seconds, seconds };
    await page.close();
  }
} finally {
  await browser.close();
  await server.stop();
}

const native = nativeFrameUs();
const weight = pageWeight();
// Each run's frame; the figure is the fastest run's, as figure 1 is the
// fastest of its repetitions, and the slowest run's is shown beside it.
const perFrameUs = (u, ms) => (u.frames > 0 ? 1000 * ms / u.frames : null);
const frameOf = (u) => perFrameUs(u, u.wallMs - u.sleptMs - u.presentMs) ?? Infinity;
const runs = [...results.unpaced].sort((a, b) => frameOf(a) - frameOf(b));
const u = runs[0];
const webFrameUs = perFrameUs(u, u.wallMs - u.sleptMs - u.presentMs);
const slowestUs = frameOf(runs[runs.length - 1]);
const webPresentUs = perFrameUs(u, u.presentMs);
const webFrameWallUs = perFrameUs(u, u.wallMs);
const noLayer = [...results.unpacedNoLayer].sort((a, b) => frameOf(a) - frameOf(b))[0];
const noLayerUs = perFrameUs(noLayer, noLayer.wallMs - noLayer.sleptMs - noLayer.presentMs);
const layerRatio = webFrameUs && noLayerUs ? webFrameUs / noLayerUs : null;
const ratio = webFrameUs && native ? webFrameUs / native : null;
const f = (x, d = 1) => (x === null || x === undefined || !Number.isFinite(x) ? 'missing' : x.toFixed(d));
const rows = [
  ['Module frame, unpaced, pointer moving', `${f(webFrameUs)} us`, 'native frame (figure 1)', `${f(native)} us`,
   ratio === null ? '-' : f(ratio, 2), '<= 1.5', ratio === null ? '-' : ratio <= 1.5 ? 'yes' : 'no'],
  [`  the slowest of ${runs.length} runs`, `${f(slowestUs)} us`, '', '', native ? f(slowestUs / native, 2) : '-', '', ''],
  ['  with the text layer, the page unchanged', `${f(webFrameUs)} us`, 'text-layer=0', `${f(noLayerUs)} us`,
   layerRatio === null ? '-' : f(layerRatio, 2), '<= 1.10', layerRatio === null ? '-' : layerRatio <= 1.1 ? 'yes' : 'no'],
  ['  apart: drawing the screen into the canvas', `${f(webPresentUs)} us`, '', '', '', '', ''],
  ['  apart: the whole frame, with the browser\'s turns', `${f(webFrameWallUs)} us`, '', '', '', '', ''],
  ['Page weight, gzip', `${f(weight.compressed / 1024)} KB`, 'uncompressed', `${f(weight.raw / 1024)} KB`, '', '', ''],
  ['Opening the page to the logo\'s first frame', `${f(results.firstFrameMs, 0)} ms`, '', '', '', '', ''],
  [`Browser idle on the reading screen, ${IDLE_SECONDS} s`, `${f(results.idle.cpuPercent, 2)} % of a core`,
   'frames a second', f(results.idle.fps, 1), '', '< 5 %', results.idle.cpuPercent < 5 ? 'yes' : 'no'],
];
if (figuresFile && webFrameUs && Number.isFinite(slowestUs)) {
  fs.appendFileSync(figuresFile, `module_frame_us=${webFrameUs}\nmodule_frame_slowest_us=${slowestUs}\n`);
}
const header = ['Browser reader (Chromium, headless)', 'Value', 'Beside', 'Value', 'Ratio', 'Target', 'Met'];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (r) => r.map((c, i) => c.padEnd(widths[i])).join('  ').trimEnd();
console.log(`\nBrowser reader on ${os.cpus()[0]?.model ?? 'unknown CPU'}: the fastest of ${runs.length} runs of ` +
            `unpaced frames (${u.frames} in ${f(u.wallMs / 1000, 1)} s) on ` +
            `${benchMagazine ? 'the benchmark magazine' : 'the site\'s magazine'}; the fastest of ${LOADS} loads.`);
console.log(line(header));
console.log('-'.repeat(line(header).length));
for (const r of rows) console.log(line(r));
