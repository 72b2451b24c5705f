// A collection that folio-export writes of 60 magazines, each made with
// folio-make from the sample's source with a word of its own in article 176
// (one of them accented), and an empty folder: the library, its search in
// Debian's Chromium served from 127.0.0.1, and what a second run rewrites.
//
// Environment (set by the CTest test):
//   FOLIO_EXPORT           the folio-export executable
//   FOLIO_MAKE             the folio-make executable
//   FOLIO_MAGAZINE_SOURCE  the sample's source folder (tools/magazine/source)
//   FOLIO_WEB_SITE         the browser reader make web builds (used when built)
//   FOLIO_CHROMIUM         the browser, /usr/bin/chromium
//   FOLIO_WORK             a directory for the magazines and the site
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { chromium, required } from './env.mjs';
import { startServer } from './server.mjs';

const exporter = required('FOLIO_EXPORT');
const maker = required('FOLIO_MAKE');
const sources = required('FOLIO_MAGAZINE_SOURCE');
const webSite = process.env.FOLIO_WEB_SITE ?? '';
const browserPath = required('FOLIO_CHROMIUM');
const work = path.join(required('FOLIO_WORK'), 'collection');

const kMagazines = 60;
const site = path.join(work, 'site');
const withReader = webSite !== '' && fs.existsSync(path.join(webSite, 'index.html'));
const readerArgs = withReader ? ['--reader', webSite] : ['--no-reader'];

// Words that are no prefix of each other, and that the index's English
// stemming leaves whole: "zorbix" and two different consonants.
const kConsonants = 'bcdfghkmnprtvwxz';
const word = (i) => `zorbix${kConsonants[Math.floor(i / 15)]}${kConsonants[(Math.floor(i / 15) + 1 + (i % 15)) % 16]}`;
const accented = 7;  // its word is written with accents and searched without
const written = (i) => (i === accented ? 'žluťoučkýkůň' : word(i));
const searched = (i) => (i === accented ? 'zlutouckykun' : word(i));
const issue = (i) => `issue-${i + 1}`;

function run(program, args) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('close', (status) => resolve({ status, stderr }));
  });
}

// Builds issue i from a copy of the source with its word in article 176:
// the editorial and article 176 alone (--partial leaves the others out),
// so that 60 of them are quick to make and to export.
async function makeIssue(i, extra = '') {
  const source = path.join(work, 'src', issue(i));
  fs.rmSync(source, { recursive: true, force: true });
  fs.cpSync(sources, source, { recursive: true });
  const texts = path.join(source, 'texts');
  for (const name of fs.readdirSync(texts)) if (name !== 'uvodnik.txt' && name !== '176.txt') fs.rmSync(path.join(texts, name));
  fs.appendFileSync(path.join(texts, '176.txt'), ` The word of this issue: ${written(i)}.${extra}\n`);
  const magazine = path.join(work, issue(i));
  fs.rmSync(magazine, { recursive: true, force: true });
  const made = await run(maker, ['--partial', source, magazine]);
  assert.equal(made.status, 0, `folio-make ${issue(i)}: ${made.stderr}`);
}

const magazines = () => [...Array(kMagazines).keys()].map((i) => path.join(work, issue(i)));
const exportAll = () => spawnSync(exporter, ['--collection', site, '--title', 'The shelf', ...readerArgs,
                                             ...magazines(), path.join(work, 'empty')], { encoding: 'utf8' });

// Every file of the site with its modification time.
function times(folder) {
  const out = new Map();
  for (const entry of fs.readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    out.set(path.relative(folder, file), fs.statSync(file, { bigint: true }).mtimeNs);
  }
  return out;
}

let server;
let browser;
let first;

before(async () => {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(path.join(work, 'empty'), { recursive: true });
  const pending = [...Array(kMagazines).keys()];
  await Promise.all([...Array(8)].map(async () => {
    while (pending.length) await makeIssue(pending.shift());
  }));
  first = exportAll();
  server = await startServer({ '/': site });
  browser = await chromium.launch({ executablePath: browserPath, headless: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('every magazine is written, and the empty folder is named with exit code 1', () => {
  assert.equal(first.status, 1, first.stderr);
  assert.match(first.stderr, /folio-export: [^\n]*empty: "[^"]*empty" holds no magazine/);
  assert.match(first.stderr, new RegExp(`${kMagazines} of ${kMagazines + 1} magazines .*\\(${kMagazines} written, 0 unchanged\\); 1 failed: [^\\n]*empty\\.`));
  const library = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  for (let i = 0; i < kMagazines; ++i) {
    assert.ok(library.includes(`<a href="${issue(i)}/index.html">`), `the library links ${issue(i)}`);
    assert.ok(fs.existsSync(path.join(site, issue(i), 'clanek-176.html')), issue(i));
  }
  // Natural order: issue 2 before issue 10.
  assert.ok(library.indexOf('"issue-2/index.html"') < library.indexOf('"issue-10/index.html"'));
  assert.match(library, /<h1>The shelf<\/h1>/);
  // The browser reader is there once, for every magazine.
  if (withReader) {
    assert.ok(fs.existsSync(path.join(site, 'reader', 'index.html')));
    assert.ok(!fs.existsSync(path.join(site, issue(0), 'reader')));
    assert.match(fs.readFileSync(path.join(site, issue(0), 'index.html'), 'utf8'),
                 /href="\.\.\/reader\/index\.html\?magazine=\.\.\/issue-1\/magazine\/"/);
  }
});

test('each word found through the library\'s search box leads to its own magazine\'s article 176', async () => {
  const context = await browser.newContext();
  const stray = [];
  await context.route('**/*', (route) => {
    if (route.request().url().startsWith(server.origin)) return route.continue();
    stray.push(route.request().url());
    return route.abort();
  });
  const page = await context.newPage();
  await page.goto(`${server.origin}/index.html`);
  const box = page.locator('form.search input');
  for (let i = 0; i < kMagazines; ++i) {
    await box.fill(searched(i));
    await page.waitForFunction((w) => document.querySelector('ol.results').dataset.words === w, searched(i),
                               { timeout: 30000 });
    const links = await page.$$eval('ol.results li > a:first-child', (as) => as.map((a) => a.href));
    assert.deepEqual(links, [`${server.origin}/${issue(i)}/clanek-176.html`], `the search for ${searched(i)}`);
    if (withReader) {
      const readers = await page.$$eval('ol.results li a.reader', (as) => as.map((a) => a.href));
      assert.deepEqual(readers, [`${server.origin}/reader/index.html?magazine=../${issue(i)}/magazine/#article=176&row=0`],
                       `the reader's link for ${searched(i)}`);
    }
  }
  // A result opens its article, which has the box too.
  await page.click('ol.results li > a:first-child');
  await page.waitForURL(`${server.origin}/${issue(kMagazines - 1)}/clanek-176.html`);
  // Its box searches the whole collection too.
  await page.locator('form.search input').fill(searched(0));
  await page.waitForFunction((w) => document.querySelector('ol.results').dataset.words === w, searched(0),
                             { timeout: 30000 });
  assert.deepEqual(await page.$$eval('ol.results li > a:first-child', (as) => as.map((a) => a.href)),
                   [`${server.origin}/${issue(0)}/clanek-176.html`]);
  assert.match(await page.getAttribute('html', 'lang'), /^(en|cs|sk)$/);
  assert.deepEqual(stray, [], 'nothing is fetched from another origin');
  await context.close();
});

test('a second run rewrites nothing; a changed magazine rewrites only its own folder', async () => {
  const before = times(site);
  const again = exportAll();
  assert.equal(again.status, 1, again.stderr);
  assert.match(again.stderr, new RegExp(`\\(0 written, ${kMagazines} unchanged\\)`));
  assert.deepEqual(times(site), before, 'no file is written again');

  await makeIssue(4, ' A line added.');
  const changed = exportAll();
  assert.match(changed.stderr, new RegExp(`\\(1 written, ${kMagazines - 1} unchanged\\)`));
  const after = times(site);
  const page = path.join(issue(4), 'clanek-176.html'), other = path.join(issue(5), 'clanek-176.html');
  assert.notEqual(after.get(page), before.get(page));
  assert.match(fs.readFileSync(path.join(site, page), 'utf8'), /A line added\./);
  assert.equal(after.get(other), before.get(other));
  for (const [file, time] of after) {
    if (file.startsWith(`${issue(4)}/`) || file.startsWith('pagefind/') || file.startsWith('.')) continue;
    if (file === 'index.html') continue;
    assert.equal(time, before.get(file), `${file} is not written again`);
  }
});
