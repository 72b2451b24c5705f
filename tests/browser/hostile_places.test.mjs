// The browser reader (make web) against hostile places and files, in
// Debian's Chromium driven by Playwright: a server of the page's own
// origin (with a redirect to a second origin, files that stall or trickle)
// and that second origin on another port, both started and stopped here;
// archives nested deep, lists past their limits, and the page opened from
// the file system with a hostile folder beside it.
//
// Environment (set by the CTest test):
//   FOLIO_EXPORT            the folio-export executable
//   FOLIO_WEB_SITE          the built site (build-web/site)
//   FOLIO_WEB_MODULES       the page's node_modules (frontend/web/node_modules)
//   FOLIO_MAGAZINE          the sample magazine directory
//   FOLIO_CHROMIUM          the browser, /usr/bin/chromium
//   FOLIO_WORK              a scratch directory
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

import { dropFile } from './drop.mjs';
import { startServer } from './server.mjs';
import { chromium, required } from './env.mjs';

const exporter = required('FOLIO_EXPORT');
const site = required('FOLIO_WEB_SITE');
const magazine = required('FOLIO_MAGAZINE');
const browserPath = required('FOLIO_CHROMIUM');
const work = path.join(required('FOLIO_WORK'), 'hostile-places');
const fflate = createRequire(path.join(required('FOLIO_WEB_MODULES'), 'x.js'))('fflate');

if (!fs.existsSync(path.join(site, 'index.html')))
  throw new Error(`${site}/index.html is missing: build the browser reader first (make web)`);

// The sample magazine's published folder (its files and manifest).
const published = path.join(site, 'magazine');
const manifestText = fs.readFileSync(path.join(published, 'folio.json'), 'utf8');
const smallest = JSON.parse(manifestText).files.reduce((a, b) => (b.size < a.size ? b : a));

let home, other, browser, context;
const held = [];  // responses the server never ends, closed when it stops

// What the page's own server does besides serving files:
//   /redir/F        a redirect to the other origin's magazine
//   /moved/F        a redirect to this origin's magazine
//   /redir-file/F   the manifest here, each file a redirect to the other origin
//   /silent/F       never answered
//   /stall/F        the manifest; menu.tga's first bytes, then nothing more
//   /trickle/F      the manifest; the smallest file a byte at a time, slowly
function answer(request, response, pathname) {
  const [, place, name] = pathname.match(/^\/([a-z-]+)\/(.*)$/) ?? [];
  const toOther = () => response.writeHead(302, { location: `${other.origin}/magazine/${name}` }).end();
  const serveManifest = () => response.writeHead(200, { 'content-type': 'application/json' }).end(manifestText);
  switch (place) {
    case 'redir': toOther(); return true;
    case 'moved': response.writeHead(302, { location: `/magazine/${name}` }).end(); return true;
    case 'redir-file':
      if (name === 'folio.json') serveManifest(); else toOther();
      return true;
    case 'silent': held.push(response); return true;
    case 'stall':
    case 'trickle': {
      if (name === 'folio.json') { serveManifest(); return true; }
      const file = path.join(published, name);
      const bytes = fs.readFileSync(file);
      if (place === 'stall' && name === 'menu.tga') {
        response.writeHead(200, { 'content-type': 'application/octet-stream' });
        response.write(bytes.subarray(0, 1000));
        held.push(response);
        return true;
      }
      if (place === 'trickle' && name === smallest.name) {
        response.writeHead(200, { 'content-type': 'application/octet-stream' });
        let at = 0;
        const timer = setInterval(() => {
          if (response.destroyed || at >= bytes.length) { clearInterval(timer); response.end(); return; }
          response.write(bytes.subarray(at, ++at));
        }, 100);
        response.on('close', () => clearInterval(timer));
        return true;
      }
      response.writeHead(200, { 'content-type': 'application/octet-stream' }).end(bytes);
      return true;
    }
    default: return false;
  }
}

before(async () => {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  home = await startServer({ '/': site, '/scratch/': work }, { answer });
  other = await startServer({ '/': site });
  browser = await chromium.launch({ executablePath: browserPath, headless: true });
  context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
});

after(async () => {
  await browser?.close();
  for (const response of held) response.destroy();
  await home?.stop();
  await other?.stop();
});

// A page of `pages` (a browser context) at `url`; it records its long
// tasks (the times it did not answer) and the policy's violations.
async function open(url, pages = context) {
  const page = await pages.newPage();
  await page.addInitScript(() => {
    window.longestTaskMs = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTaskMs = Math.max(window.longestTaskMs, entry.duration);
    }).observe({ type: 'longtask', buffered: true });
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
                              (event) => window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  await page.goto(url);
  return page;
}

const reader = (query) => open(`${home.origin}/index.html?delay-scale=0${query}`);

async function state(page) {
  return page.evaluate(() => ({ ...window.folio }));
}

async function settled(page, what, timeout = 20000) {
  await page.waitForFunction(() => window.folio.state !== 'loading', null, { timeout })
    .catch(async () => assert.fail(`${what}: the page is still ${JSON.stringify(await state(page))}`));
  return state(page);
}

// The sample magazine's files in a zip under `prefix`, with `extra` entries.
function magazineZip(prefix, extra = {}) {
  const files = {};
  for (const file of fs.readdirSync(magazine))
    if (file !== 'aa.aa') files[prefix + file] = fs.readFileSync(path.join(magazine, file));
  return fflate.zipSync({ ...files, ...extra });
}

test('an archive nested deep is checked before it is written: refused past the limits, the page answering', async () => {
  const deep = (folders) => `${'a/'.repeat(folders)}x.txt`;
  // Four folders of 200 letters, then a file name to make up the bytes.
  const long = (bytes) => `${`${'b'.repeat(200)}/`.repeat(4)}${'x'.repeat(bytes - 806)}`;
  // The magazine's own folder is the entry's first folder.
  const cases = [
    ['2000 folders deep', deep(1999), /2000 folders deep, more than the 16/],
    ['5000 folders deep', deep(4999), /5000 folders deep, more than the 16/],
    ['17 folders deep', deep(16), /17 folders deep, more than the 16/],
    ['16 folders deep', deep(15), null],
    ['a path of 1025 bytes', long(1025), /path of 1025 bytes, more than the 1024/],
    ['a path of 1024 bytes', long(1024), null],
  ];
  for (const [what, name, refused] of cases) {
    const page = await reader('');
    await page.waitForFunction(() => window.folio.logoFrameMs !== null, null, { timeout: 20000 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
      window.longestTaskMs = 0;  // from here on: the module's start is no part of it
      resolve();
    })));
    await dropFile(page, 'deep.zip', magazineZip('M/', { [`M/${name}`]: Buffer.from('x') }));
    // Running it or refusing it within 15 s, with no task of a second.
    const ran = () => (window.folio.runs === 2 && window.folio.state === 'running') ||
                      /^The archive/.test(window.folio.message);
    await page.waitForFunction(ran, null, { timeout: 15000 })
      .catch(async () => assert.fail(`${what}: 15 s on, the page is ${JSON.stringify(await state(page))}`));
    const s = await state(page);
    if (refused) {
      assert.match(s.message, refused, what);
      assert.match(s.message, /^The archive deep\.zip holds /, what);
      assert.equal(s.runs, 1, `${what}: the reader was started again`);
    } else {
      assert.equal(s.runs, 2, what);
      assert.doesNotMatch(s.message, /^The archive/, what);
    }
    assert.equal(s.state, 'running', what);
    const longest = await page.evaluate(() => window.longestTaskMs);
    assert.ok(longest < 1000, `${what}: the page did not answer for ${longest} ms`);
    await page.close();
  }
});

test('a folder nested past the limit is refused as an archive is', async () => {
  const dir = path.join(work, 'deep-folder');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.cpSync(magazine, dir, { recursive: true });
  const deepest = path.join(dir, ...Array(16).fill('a'));
  fs.mkdirSync(deepest, { recursive: true });
  fs.writeFileSync(path.join(deepest, 'x.txt'), 'x');
  const page = await reader('&magazine=nowhere/');
  await settled(page, 'deep folder');
  await page.setInputFiles('#folder', dir);
  await page.waitForFunction(() => /folders deep/.test(window.folio.message), null, { timeout: 20000 })
    .catch(async () => assert.fail(`the page says ${JSON.stringify((await state(page)).message)}`));
  assert.match((await state(page)).message, /"deep-folder" holds a file 17 folders deep, more than the 16/);
  await page.close();
});

test('a redirect to another origin fetches nothing there; one within the site is followed', async () => {
  const cases = [
    ['redir/', /folio\.json, cannot be loaded from this site .*another site/],
    ['redir-file/', /file c_kur\.tga cannot be loaded from this site .*another site/],
    ['moved/', null],
  ];
  for (const [base, refused] of cases) {
    const before = other.requests.length;
    const page = await reader(`&magazine=${base}`);
    const s = await settled(page, base);
    if (refused) {
      assert.equal(s.state, 'error', base);
      assert.match(s.message, refused, base);
    } else {
      assert.deepEqual([s.state, s.runs], ['running', 1], `${base}: ${s.message}`);
    }
    assert.deepEqual(other.requests.slice(before), [], `${base}: the other origin was asked`);
    await page.close();
  }
});

test('a file that never comes ends the load with a sentence naming it', async () => {
  // Without load-timeout: a magazine that never answers is in error within 40 s.
  const silent = await reader('&magazine=silent/');
  const s = await settled(silent, 'silent', 40000);
  assert.equal(s.state, 'error');
  assert.match(s.message, /magazine at silent\/ stopped loading: nothing came for 30 s of folio\.json\./);
  await silent.close();
  // The trickle's pause limit stays far above its 100 ms between bytes, so
  // that a busy machine's late timer is never taken for a pause.
  // The reader starts before these files come, and their stall ends it.
  const cases = [
    ['stall/', 0.5, /stopped loading: nothing came for 0\.5 s of menu\.tga\./, 1],
    ['trickle/', 2, new RegExp(`its file ${smallest.name.replace('.', '\\.')} did not come whole within 3 s`), 1],
  ];
  for (const [base, limit, refused, runs] of cases) {
    const page = await reader(`&load-timeout=${limit}&magazine=${base}`);
    if (base === 'trickle/') {
      // While the file trickles in, the bar shows how much of the whole has come.
      const shown = await page.waitForFunction(() => {
        const bar = document.getElementById('progress');
        return !document.getElementById('arrival').hidden && bar.value > 0 && bar.value < bar.max &&
          [bar.value, bar.max, document.getElementById('progress-bytes').textContent];
      }, null, { timeout: 20000 }).then((handle) => handle.jsonValue());
      assert.equal(shown[1], JSON.parse(manifestText).files.reduce((sum, f) => sum + f.size, 0), 'the whole');
      assert.match(shown[2], /^[\d,]+ of [\d,]+ KB$/);
    }
    await page.waitForFunction(() => window.folio.state === 'error', null, { timeout: 20000 })
      .catch(async () => assert.fail(`${base}: the page is ${JSON.stringify(await state(page))}`));
    const r = await state(page);
    assert.match(r.message, refused, base);
    assert.equal(r.runs, runs, `${base}: the reader's runs`);
    assert.ok(await page.locator('#arrival').isHidden(), `${base}: the progress outlives the load`);
    await page.close();
    // What the server held back for that page ends with it, so that the
    // browser's few connections to the server stay free for the next.
    for (const response of held.splice(0)) response.destroy();
  }
});

test('opened from the file system, the page takes only a folder below it', async () => {
  // A copy of the site with a folder beside it whose script must never run.
  const root = path.join(work, 'file-site');
  fs.rmSync(root, { recursive: true, force: true });
  fs.cpSync(site, path.join(root, 'site'), { recursive: true });
  fs.mkdirSync(path.join(root, 'evil'));
  fs.writeFileSync(path.join(root, 'evil', 'folio-files.js'), 'window.evilRan = true;\n');
  fs.cpSync(path.join(root, 'evil'), path.join(root, 'site', 'inside'), { recursive: true });
  const fileContext = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page0 = `file://${path.join(root, 'site')}/index.html`;
  const cases = [
    ['../evil/', /must be a folder below this page/],
    ['%2e%2e/evil/', /must be a folder below this page/],
    ['magazine/../../evil/', /must be a folder below this page/],
    [`file://${root}/evil/`, /must be a folder below this page/],
    ['file://localhost/evil/', /must be a folder below this page/],
    ['//evil/', /must be a folder below this page/],
    [`${root}/evil/`, /must be a folder below this page/],
    ['\\..\\evil\\', /must be a folder below this page/],
    ['https://example.com/evil/', /must be a folder below this page/],
    // A folder below the page is taken: its script runs (it calls nothing back).
    ['inside/', /folio-files\.js at inside\/ did not load within 0\.5 s/],
  ];
  for (const [base, refused] of cases) {
    const page = await open(`${page0}?delay-scale=0&load-timeout=0.5&magazine=${encodeURIComponent(base)}`,
                            fileContext);
    const s = await settled(page, base);
    assert.equal(s.state, 'error', base);
    assert.match(s.message, refused, base);
    assert.equal(await page.evaluate(() => window.evilRan === true), base === 'inside/', `${base}: the script ran`);
    await page.close();
  }
  // The magazine beside the page still opens.
  const page = await open(`${page0}?delay-scale=0`, fileContext);
  assert.deepEqual((await settled(page, 'beside')).state, 'running');
  await fileContext.close();
});

// The directives of a page's policy, by name.
async function policyOf(page) {
  const text = await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content);
  assert.ok(text, `${page.url()} carries no Content-Security-Policy`);
  return Object.fromEntries(text.split(';').map((d) => d.trim().split(/\s+/)).filter((d) => d[0])
    .map(([name, ...values]) => [name, values]));
}

function assertStrict(policy, where) {
  assert.deepEqual(policy['default-src'], ["'self'"], where);
  assert.deepEqual(policy['object-src'], ["'none'"], where);
  assert.deepEqual(policy['base-uri'], ["'none'"], where);
  for (const directive of ['script-src', 'default-src']) {
    for (const unsafe of ["'unsafe-inline'", "'unsafe-eval'", '*', 'data:', 'blob:'])
      assert.ok(!(policy[directive] ?? []).includes(unsafe), `${where}: ${directive} allows ${unsafe}`);
  }
}

// An inline script and an inline handler, put into the page: the policy
// stops both, and says so.
async function assertInlineRefused(page, where) {
  await page.evaluate(() => {
    const script = document.createElement('script');
    script.textContent = 'window.injected = "script";';
    document.body.append(script);
    document.body.insertAdjacentHTML('beforeend', '<img src="data:," onerror="window.injected = \'handler\'">');
  });
  await page.waitForFunction(() => window.violations.filter((v) => v.startsWith('script-src')).length >= 2, null,
                             { timeout: 10000 })
    .catch(async () => assert.fail(`${where}: violations ${
      JSON.stringify(await page.evaluate(() => window.violations))}`));
  assert.equal(await page.evaluate(() => window.injected), undefined, where);
}

test('the reader\'s page and every exported page carry a strict policy that stops inline scripts, and run under it', async () => {
  const exported = path.join(work, 'exported');
  fs.rmSync(exported, { recursive: true, force: true });
  const run = spawnSync(exporter, [magazine, exported], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const fileContext = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const pages = fs.readdirSync(exported).filter((f) => f.endsWith('.html'));
  assert.ok(pages.length > 2, 'the exporter wrote its pages');
  for (const [how, pagesContext, origin] of [['server', context, `${home.origin}/scratch/exported`],
                                             ['file', fileContext, `file://${exported}`]]) {
    const readerPage = await open(`${origin}/reader/index.html?delay-scale=0`, pagesContext);
    const s = await settled(readerPage, `${how}: the reader`);
    assert.deepEqual([s.state, s.message], ['running', ''], `${how}: the reader under its policy`);
    await readerPage.waitForFunction(() => window.folio.logoFrameMs !== null, null, { timeout: 20000 });
    const policy = await policyOf(readerPage);
    assertStrict(policy, `${how}: the reader`);
    assert.ok(policy['script-src'].includes("'wasm-unsafe-eval'"), `${how}: the module may not compile`);
    assert.deepEqual(await readerPage.evaluate(() => window.violations), [], `${how}: the reader`);
    await assertInlineRefused(readerPage, `${how}: the reader`);
    await readerPage.close();
    for (const name of pages) {
      const page = await open(`${origin}/${name}`, pagesContext);
      await page.waitForLoadState('load');
      assertStrict(await policyOf(page), `${how}: ${name}`);
      // Every picture drawn, every rule of the style sheet applied.
      assert.equal(await page.evaluate(() => [...document.images].every((i) => i.complete && i.naturalWidth > 0)),
                   true, `${how}: ${name}: a picture did not load`);
      assert.deepEqual(await page.evaluate(() => window.violations), [], `${how}: ${name}`);
      if (name === 'index.html') await assertInlineRefused(page, `${how}: ${name}`);
      await page.close();
    }
  }
  await fileContext.close();
});

// What the page's JavaScript holds, with its buffers (not the module's
// memory), after a collection.
async function heapBytes(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const usage = await cdp.send('Runtime.getHeapUsage');
  return usage.usedSize + usage.backingStorageSize;
}

const MB = 1 << 20;

test('a magazine\'s files are freed when another opens', async () => {
  const dir = path.join(work, 'twenty-megabytes');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.cpSync(magazine, dir, { recursive: true });
  const filler = Buffer.alloc(20 * MB - fs.readdirSync(dir).reduce((n, f) => n + fs.statSync(path.join(dir, f)).size, 0));
  for (let i = 0; i < filler.length; i += 4096) filler[i] = i & 0xFF;
  fs.writeFileSync(path.join(dir, 'filler.bin'), filler);
  const page = await reader('&magazine=nowhere/');
  await settled(page, 'twenty megabytes');
  const cdp = await page.context().newCDPSession(page);
  let first = 0;
  for (let open = 1; open <= 5; ++open) {
    await page.setInputFiles('#folder', dir);
    await page.waitForFunction((n) => window.folio.runs === n && window.folio.state === 'running', open,
                               { timeout: 30000 });
    if (open === 1) first = await heapBytes(cdp);
  }
  const growth = (await heapBytes(cdp)) - first;
  assert.ok(growth <= 24 * MB, `four more opens grew the heap by ${(growth / MB).toFixed(1)} MB`);
  await page.close();
});

test('a refused archive names the limit it hit, and a bomb stays within the stated memory', async () => {
  const page = await reader('');
  await page.waitForFunction(() => window.folio.state === 'running', null, { timeout: 20000 });
  const cdp = await page.context().newCDPSession(page);
  const one = {};
  for (let i = 0; i < 5000; ++i) one[`M/f${i}`] = Buffer.from('x');
  const cases = [
    ['5000 one-byte files', fflate.zipSync(one), /holds more than 4096 files/],
    ['a bomb', fflate.zipSync({ 'uvodnik.txt': new Uint8Array(200 * MB) }, { level: 9 }),
     /unpacks to more than 32 MB/],
  ];
  for (const [what, zip, refused] of cases) {
    const base = await heapBytes(cdp);
    await page.evaluate(() => { window.folio.message = ''; });
    await dropFile(page, 'hostile.zip', zip);
    // At least one sample, however soon the refusal comes.
    let peak = base;
    const deadline = Date.now() + 30000;
    do peak = Math.max(peak, await heapBytes(cdp));
    while (!(await page.evaluate(() => window.folio.message)) && Date.now() < deadline);
    assert.match((await state(page)).message, refused, what);
    // The 32 MB the files may unpack to, and the unpacker's slices that the
    // browser has yet to free (more of them on a busy machine).
    assert.ok(peak - base <= 48 * MB, `${what}: the heap grew by ${((peak - base) / MB).toFixed(1)} MB`);
  }
  await page.close();
});

test('lists past their limits and hostile names are refused in short, plain sentences', async () => {
  const write = (name, text) => {
    fs.mkdirSync(path.join(work, name), { recursive: true });
    fs.writeFileSync(path.join(work, name, 'folio.json'), text);
  };
  write('huge-list', `{"files": []${' '.repeat(2 * MB)}}`);
  const names = ['<b>bold</b>', 'line\nbreak', 'evil\u202Etxt.exe'];
  for (const [i, name] of names.entries()) write(`name-${i}`, JSON.stringify({ files: [{ name, size: 1 }] }));
  const cases = [
    ['huge-list', /folio\.json is more than 2 MB/],
    ...names.map((name, i) => [`name-${i}`, /is not a plain file name/]),
  ];
  for (const [name, refused] of cases) {
    const page = await reader(`&magazine=/scratch/${name}/`);
    const s = await settled(page, name);
    assert.match(s.message, refused, name);
    assert.doesNotMatch(s.message, /[<>\n\u202E]/, `${name}: the message carries the name's characters`);
    await page.close();
  }
  // A long address is quoted short; an archive's name as plainly.
  const page = await reader(`&magazine=${'x'.repeat(8192)}/`);
  const s = await settled(page, 'a long address');
  assert.equal(s.state, 'error');
  assert.ok(s.message.length < 400, `the message is ${s.message.length} characters long`);
  assert.equal(await page.locator('#notice-text').innerText(), s.message);
  await dropFile(page, 'notes\u202Epiz.zip', fflate.zipSync({ 'readme.txt': Buffer.from('no magazine') }));
  await page.waitForFunction(() => /holds no magazine/.test(window.folio.message), null, { timeout: 20000 });
  assert.doesNotMatch((await state(page)).message, /\u202E/, 'the archive\'s name');
  await page.close();
});
