// The browser reader (make web) in Debian's Chromium, driven by Playwright,
// served from 127.0.0.1 by a server this test starts and stops. At each
// step the canvas must show, byte for byte, what `folio --headless` shows
// for the same steps.
//
// Environment (set by the CTest test):
//   FOLIO                   the folio executable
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

import { decodePng } from './png.mjs';
import { dropFile } from './drop.mjs';
import { startServer } from './server.mjs';
import { chromium, devices, required } from './env.mjs';

const folio = required('FOLIO');
const exporter = required('FOLIO_EXPORT');
const site = required('FOLIO_WEB_SITE');
const magazine = required('FOLIO_MAGAZINE');
const browserPath = required('FOLIO_CHROMIUM');
const work = path.join(required('FOLIO_WORK'), 'web-reader');
const fflate = createRequire(path.join(required('FOLIO_WEB_MODULES'), 'x.js'))('fflate');

if (!fs.existsSync(path.join(site, 'index.html')))
  throw new Error(`${site}/index.html is missing: build the browser reader first (make web)`);

let server;
let browser;
let context;
const strayRequests = [];
const pageErrors = [];

before(async () => {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  server = await startServer({ '/': site, '/scratch/': work });
  browser = await chromium.launch({ executablePath: browserPath, headless: true });
  // The tests that route the page's loads keep its service worker out, so
  // that the routes see them; those of reading offline have profiles of their own.
  context = await newProfile({ serviceWorkers: 'block' });
});

// A fresh browser profile whose requests stay on the test's server.
async function newProfile(options = {}) {
  const profile = await browser.newContext({ viewport: { width: 1400, height: 1000 }, ...options });
  await profile.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${server.origin}/`) || url.startsWith('data:') || url.startsWith('blob:'))
      return route.continue();
    strayRequests.push(url);
    return route.abort();
  });
  return profile;
}

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Runs folio --headless on a magazine with a script; returns the shots by name.
function headlessShots(dir, scriptText, name) {
  const out = path.join(work, `shots-${name}`);
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out);
  const script = path.join(out, 'steps.script');
  fs.writeFileSync(script, scriptText);
  const run = spawnSync(folio, ['--headless', '--dir', dir, '--script', script, '--capture-dir', out],
                        { encoding: 'utf8' });
  assert.equal(run.status, 0, `folio --headless failed: ${run.stderr}`);
  const shots = {};
  for (const file of fs.readdirSync(out).filter((f) => f.endsWith('.png')))
    shots[file.slice(0, -4)] = decodePng(fs.readFileSync(path.join(out, file))).rgb;
  return shots;
}

// A page of the shared profile, which keeps no place between tests: each
// opens the magazine from its logo.
async function openPage(query = '?delay-scale=0', profile = context) {
  const page = await profile.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  if (profile === context) {
    await page.addInitScript(() => {
      for (const key of Object.keys(localStorage)) if (key.startsWith('folio-place:')) localStorage.removeItem(key);
    });
  }
  await page.goto(`${server.origin}/index.html${query}`);
  return page;
}

// Waits until the screen's picture (the page's 640 x 480 picture, which the
// canvas shows scaled) is exactly the expected RGB one; fails with the
// number of pixels that differ when it never is.
async function expectScreen(page, rgb, step) {
  // The count is put into the page as a function of its own: the page's
  // policy lets no text be evaluated as a script there.
  await page.evaluate((b64) => {
    const bytes = atob(b64);
    const expected = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) expected[i] = bytes.charCodeAt(i);
    window.differingPixels = () => {
      const data = window.folio.picture();
      let count = 0;
      for (let p = 0, q = 0; p < 640 * 480; ++p, q += 3) {
        const i = p * 4;
        if (data[i] !== expected[q] || data[i + 1] !== expected[q + 1] || data[i + 2] !== expected[q + 2] ||
            data[i + 3] !== 255)
          ++count;
      }
      return count;
    };
  }, rgb.toString('base64'));
  try {
    await page.waitForFunction(() => window.differingPixels() === 0, null, { timeout: 20000, polling: 50 });
  } catch {
    const count = await page.evaluate(() => window.differingPixels());
    assert.fail(`${step}: the canvas never showed the headless picture (${count} pixels differ)`);
  }
}

// The page position of a screen pixel's centre.
async function at(page, x, y) {
  const r = await page.locator('canvas').boundingBox();
  return [r.x + (x + 0.5) * r.width / 640, r.y + (y + 0.5) * r.height / 480];
}

// A click whose press and release reach the page in one task, as a quick
// click does: the reader then sees the button down for exactly one frame.
async function click(page, x, y, button = 0) {
  const [cx, cy] = await at(page, x, y);
  await page.evaluate(({ cx, cy, button }) => {
    const canvas = document.querySelector('canvas');
    for (const type of ['pointerdown', 'pointerup'])
      canvas.dispatchEvent(new PointerEvent(type, { clientX: cx, clientY: cy, button, pointerId: 1,
                                                    pointerType: 'mouse', bubbles: true }));
  }, { cx, cy, button });
}

async function move(page, x, y) {
  const [cx, cy] = await at(page, x, y);
  await page.mouse.move(cx, cy);
}

async function clickLogo(page, x, y) {
  const [cx, cy] = await at(page, x, y);
  await page.mouse.click(cx, cy);
}

// The steps: what the script tells folio --headless, what the test does
// in the page, and the picture both must show after it.
const STEPS = [
  { name: 'logo', script: 'wait 13000' },
  { name: 'editorial', script: 'move 400 300\ndown left\nwait 20\nup left\nwait 26000\nframes 3',
    act: (page) => clickLogo(page, 400, 300) },
  { name: 'link', script: 'move 137 192\nframes 3', act: (page) => move(page, 137, 192) },
  { name: 'article', script: 'down left\nframes 1\nup left\nframes 3', act: (page) => click(page, 137, 192) },
  { name: 'arrow', script: 'move 108 50\nframes 3', act: (page) => move(page, 108, 50) },
  { name: 'icon', script: 'down left\nframes 1\nup left\nframes 3', act: (page) => click(page, 108, 50) },
  { name: 'scroll-button', script: 'move 60 455\nframes 3', act: (page) => move(page, 60, 455) },
  { name: 'scrolled', script: 'down left\nframes 1\nup left\nframes 3', act: (page) => click(page, 60, 455) },
];

function scriptOf(steps) {
  // The closing click lets a run that stops at the logo end.
  return `${steps.map((s) => `${s.script}\nshot ${s.name}.png\n`).join('')}down left\nwait 20\nup left\n`;
}

async function state(page) {
  return page.evaluate(() => ({ ...window.folio }));
}

test('the sample magazine through the page: logo, reading screen, a link, the icons, a scroll', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS), 'tour');
  const page = await openPage();
  for (const step of STEPS) {
    if (step.act) await step.act(page);
    await expectScreen(page, shots[step.name], step.name);
  }
  // Esc ends the reader; the page says so and starts it again.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.folio.state === 'ended', null, { timeout: 20000 });
  assert.equal((await state(page)).exitCode, 0);
  assert.match(await page.locator('#notice').innerText(), /The reader has ended/);
  await page.locator('#restart').click();
  await page.waitForFunction(() => window.folio.runs === 2 && window.folio.state === 'running');
  await expectScreen(page, shots.logo, 'logo after starting again');
  await page.close();
});

// Waits for the download that `act` starts and returns its bytes.
async function download(page, act) {
  const [started] = await Promise.all([page.waitForEvent('download'), act()]);
  return fs.readFileSync(await started.path());
}

test('a screenshot, from the button and from F12, is a PNG of the screen', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 1)), 'screenshot');
  const page = await openPage();
  await expectScreen(page, shots.logo, 'screenshot: logo');
  for (const [how, act] of [['button', () => page.locator('#screenshot').click()],
                            ['F12', () => page.keyboard.press('F12')]]) {
    const saved = await download(page, act);
    const picture = decodePng(saved);
    assert.deepEqual([picture.width, picture.height], [640, 480], how);
    assert.ok(picture.rgb.equals(shots.logo), `${how}: the saved PNG differs from the screen`);
  }
  // F12 is the page's own key: the reader is still at its logo, running.
  assert.equal((await state(page)).state, 'running');
  await page.close();
});

test('fullscreen: the button and Alt+Enter enter it, Alt+Enter leaves it', async () => {
  const page = await openPage();
  await page.waitForFunction(() => window.folio.state === 'running');
  const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
  const altEnter = () => page.keyboard.press('Alt+Enter');
  for (const [how, act] of [['button', () => page.locator('#fullscreen').click()], ['Alt+Enter', altEnter]]) {
    await act();
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 10000 })
      .catch(() => assert.fail(`${how} did not enter fullscreen`));
    assert.equal(await fullscreen(), 'stage', how);
    // The canvas is scaled to the new size of its stage, by whole pixels.
    const box = await page.locator('canvas').boundingBox();
    const stage = await page.locator('#stage').boundingBox();
    const scale = Math.floor(Math.min(stage.width / 640, stage.height / 480));
    assert.deepEqual([box.width, box.height], [640 * scale, 480 * scale], `${how}: the canvas in fullscreen`);
    // In fullscreen the stage alone shows: the bar and its button are hidden.
    await altEnter();
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 10000 })
      .catch(() => assert.fail(`${how} did not leave fullscreen`));
  }
  assert.equal((await state(page)).state, 'running', 'Alt+Enter reached the reader');
  await page.close();
});

test('the reader\'s console text shows on the page, and its keys reach it', async () => {
  // With a three-button mouse the reader asks, on its console, for the
  // mouse's two-button mode and waits for Esc; the keys typed meanwhile are
  // thrown away. With the word granularity it asks for a shift, which the
  // page's console never types. folio --headless prints the same text and
  // draws the same logo after the same keys.
  const cases = [
    { name: 'mouse-buttons', query: 'mouse-buttons=3', options: ['--mouse-buttons', '3'], words: [],
      text: /two-button-mode/, keys: ['KeyA', 'Escape'], script: 'key a\nkey esc\n' },
    { name: 'words', query: 'words=granularity', options: [], words: ['--', 'granularity'],
      text: /^Enter SHIFTLEFT: $/, keys: [], script: '' },
  ];
  for (const c of cases) {
    const out = path.join(work, `console-${c.name}`);
    fs.rmSync(out, { recursive: true, force: true });
    fs.mkdirSync(out);
    const script = path.join(out, 'steps.script');
    fs.writeFileSync(script, `${c.script}wait 13000\nshot logo.png\ndown left\nwait 20\nup left\n`);
    const run = spawnSync(folio, ['--headless', '--dir', magazine, ...c.options, '--script', script,
                                  '--capture-dir', out, '--time-limit', '60', ...c.words], { encoding: 'utf8' });
    assert.match(run.stdout, c.text, `${c.name}: folio --headless printed: ${run.stdout}${run.stderr}`);
    const logo = decodePng(fs.readFileSync(path.join(out, 'logo.png'))).rgb;

    const page = await openPage(`?delay-scale=0&${c.query}`);
    await page.waitForFunction((text) => document.getElementById('console').textContent === text, run.stdout,
                               { timeout: 20000 })
      .catch(async () => assert.fail(`${c.name}: the page's console shows ${JSON.stringify(
        await page.locator('#console').textContent())}, not ${JSON.stringify(run.stdout)}`));
    if (c.keys.length > 0)
      assert.equal(await page.evaluate(() => window.folio.logoFrameMs), null, `${c.name}: the logo came before Esc`);
    for (const key of c.keys) await page.keyboard.press(key);
    await expectScreen(page, logo, `${c.name}: the logo`);
    await page.close();
  }
});

test('a change of the delay scale applies to the delays that follow, in the same run', async () => {
  // At 5 the logo's fade takes over a minute; set to 0 it ends at once.
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 1)), 'delay-scale');
  const page = await openPage('?delay-scale=5');
  await page.waitForFunction(() => window.folio.logoFrameMs !== null, null, { timeout: 20000 });
  await page.locator('#delay-scale').fill('0');
  await page.locator('#delay-scale').dispatchEvent('change');
  await expectScreen(page, shots.logo, 'the logo, faded in');
  assert.equal((await state(page)).runs, 1);
  await page.close();
});

test('the paging keys and the wheel scroll as the scroll controls do, and not with strict=1', async () => {
  // A step down is as a click on the down control, a step up as one on the
  // up control: folio --headless clicks them, the page gets keys and turns.
  const steps = [
    ...STEPS.slice(0, 6),
    { name: 'at-down', script: 'move 60 455\nframes 3' },
    { name: 'down', script: 'down left\nframes 1\nup left\nframes 3' },
    { name: 'down-again', script: 'down left\nframes 1\nup left\nframes 3' },
    { name: 'at-up', script: 'move 60 122\nframes 3' },
    { name: 'up', script: 'down left\nframes 1\nup left\nframes 3' },
  ];
  const shots = headlessShots(magazine, scriptOf(steps), 'comfort');
  assert.ok(!shots['down-again'].equals(shots.down), 'a click on the down control scrolls the article');
  assert.ok(!shots.up.equals(shots['at-up']), 'a click on the up control scrolls it back');

  // Through the tour's first steps to an article, the pointer on its down control.
  const toTheDownControl = async (query, label) => {
    const p = await openPage(query);
    for (const step of steps.slice(0, 6)) {
      if (step.act) await step.act(p);
      await expectScreen(p, shots[step.name], `${label}: ${step.name}`);
    }
    await move(p, 60, 455);
    await expectScreen(p, shots['at-down'], `${label}: at the down control`);
    return p;
  };
  const page = await toTheDownControl('?delay-scale=0', 'comfort');
  await page.keyboard.press('ArrowDown');
  await expectScreen(page, shots.down, 'comfort: ArrowDown');
  await page.mouse.wheel(0, 120);
  await expectScreen(page, shots['down-again'], 'comfort: the wheel turned down');
  await move(page, 60, 122);
  await expectScreen(page, shots['at-up'], 'comfort: at the up control');
  await page.mouse.wheel(0, -120);
  await expectScreen(page, shots.up, 'comfort: the wheel turned up');
  await page.close();

  // Strict: the keys and the wheel leave the text where it is.
  const strict = await toTheDownControl('?delay-scale=0&strict=1', 'strict');
  await strict.keyboard.press('ArrowDown');
  await strict.keyboard.press('PageDown');
  await strict.mouse.wheel(0, 120);
  const frames = (await state(strict)).frames;
  await strict.waitForFunction((f) => window.folio.frames >= f + 20, frames, { timeout: 20000 });
  await expectScreen(strict, shots['at-down'], 'strict: the text has not moved');
  await strict.close();
});

test('a click during a fade finishes it, as in the window', async () => {
  // At 5 the logo's fade-in takes over a minute; the click ends it. (That
  // the click is spent on the fade, not seen by the reader, the host's own
  // tests show.)
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 1)), 'skip-fade');
  const page = await openPage('?delay-scale=5');
  await page.waitForFunction(() => window.folio.logoFrameMs !== null, null, { timeout: 20000 });
  await click(page, 400, 300);
  await expectScreen(page, shots.logo, 'the logo, its fade finished by a click');
  await page.close();
});

function execExport(args) {
  const run = spawnSync(exporter, args, { encoding: 'utf8' });
  assert.equal(run.status, 0, `folio-export ${args.join(' ')}: ${run.stderr}`);
}

function copyMagazine(name, without = []) {
  const dir = path.join(work, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  for (const file of fs.readdirSync(magazine)) {
    if (!without.includes(file) && file !== 'aa.aa') fs.copyFileSync(path.join(magazine, file), path.join(dir, file));
  }
  return dir;
}

test('a magazine opened from a folder, one without its menu picture showing what the desktop shows', async () => {
  const dir = copyMagazine('no-menu', ['menu.tga']);
  const steps = STEPS.slice(0, 2);
  const shots = headlessShots(dir, scriptOf(steps), 'no-menu');
  const page = await openPage('?delay-scale=0&magazine=nowhere/');
  await page.waitForFunction(() => window.folio.state === 'error');
  await page.setInputFiles('#folder', dir);
  for (const step of steps) {
    if (step.act) await step.act(page);
    await expectScreen(page, shots[step.name], `folder: ${step.name}`);
  }
  await page.close();
});

function zipOf(dir, prefix = '') {
  const files = {};
  for (const file of fs.readdirSync(dir)) files[prefix + file] = fs.readFileSync(path.join(dir, file));
  return fflate.zipSync(files);
}

test('a dropped .zip opens its magazine, in place of the one running', async () => {
  const dir = copyMagazine('zipped', ['menu.tga']);
  const steps = STEPS.slice(0, 2);
  const shots = headlessShots(dir, scriptOf(steps), 'zip');
  const page = await openPage();
  await page.waitForFunction(() => window.folio.state === 'running');
  await dropFile(page, 'Folio Issue 1.zip', zipOf(dir, 'FOLIO1/'));
  await page.waitForFunction(() => window.folio.runs === 2);
  for (const step of steps) {
    if (step.act) await step.act(page);
    await expectScreen(page, shots[step.name], `zip: ${step.name}`);
  }
  await page.close();
});

test('touch: a tap is a left click, a long press holds the right button', async () => {
  const steps = [
    STEPS[0],
    { name: 'tapped', script: 'move 400 300\ndown left\nwait 20\nup left\nwait 26000\nframes 3' },
    { name: 'held', script: 'move 360 470\nframes 3\ndown right\nframes 5' },
    { name: 'lifted', script: 'up right\nframes 3' },
  ];
  const shots = headlessShots(magazine, scriptOf(steps), 'touch');
  const touchContext = await browser.newContext({ viewport: { width: 1400, height: 1000 }, hasTouch: true });
  const page = await touchContext.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(`${server.origin}/index.html?delay-scale=0`);
  await expectScreen(page, shots.logo, 'touch: logo');
  await page.touchscreen.tap(...await at(page, 400, 300));
  await expectScreen(page, shots.tapped, 'touch: tap');
  // The finger stays down: after a moment the right button is held.
  const finger = async (type, x, y) => {
    const [cx, cy] = await at(page, x, y);
    await page.evaluate(({ type, cx, cy }) => {
      document.querySelector('canvas').dispatchEvent(new PointerEvent(type, {
        clientX: cx, clientY: cy, pointerId: 7, pointerType: 'touch', isPrimary: true, bubbles: true }));
    }, { type, cx, cy });
  };
  await finger('pointerdown', 360, 470);
  await expectScreen(page, shots.held, 'touch: long press');
  await finger('pointerup', 360, 470);
  await expectScreen(page, shots.lifted, 'touch: lifted');
  await touchContext.close();
});

test('bad archives and manifests get their messages and no run', async () => {
  const bomb = fflate.zipSync({ 'uvodnik.txt': new Uint8Array(40 * 1024 * 1024) });
  const noMagazine = fflate.zipSync({ 'readme.txt': Buffer.from('not a magazine'), 'pics/a.png': new Uint8Array(10) });
  const damaged = Buffer.from(zipOf(copyMagazine('damaged')));
  damaged.fill(0x55, 2000, 6000);
  const cases = [
    ['bomb.zip', bomb, /unpacks to more than 32 MB/],
    ['notes.zip', noMagazine, /"notes.zip" holds no magazine: none of the reader's files/],
    ['broken.zip', damaged, /damaged/],
    ['empty.zip', new Uint8Array(0), /empty, or it is not a zip archive/],
  ];
  for (const [name, bytes, message] of cases) {
    const page = await openPage('?delay-scale=0&magazine=nowhere/');
    await page.waitForFunction(() => window.folio.state === 'error');
    await page.evaluate(() => { window.folio.state = 'waiting'; });
    await dropFile(page, name, bytes);
    await page.waitForFunction(() => window.folio.state !== 'waiting', null, { timeout: 20000 });
    const s = await state(page);
    assert.equal(s.state, 'error', `${name}: ${JSON.stringify(s)}`);
    assert.match(s.message, message, name);
    assert.equal(s.runs, 0, `${name} started the reader`);
    await page.close();
  }

  // Manifests beside the page that do not match their files.
  const published = (name, manifest, files) => {
    const dir = path.join(work, name);
    fs.mkdirSync(dir, { recursive: true });
    for (const [file, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), bytes);
    fs.writeFileSync(path.join(dir, 'folio.json'), typeof manifest === 'string' ? manifest : JSON.stringify(manifest));
  };
  const text = fs.readFileSync(path.join(magazine, 'uvodnik.txt'));
  const menu = fs.readFileSync(path.join(magazine, 'menu.tga'));
  const withMenu = (files) => ({ files: [...files, { name: 'menu.tga', size: menu.length }] });
  published('missing', { files: [{ name: 'uvodnik.txt', size: text.length }, { name: 'menu.tga', size: 100 }] },
            { 'uvodnik.txt': text });
  published('larger', withMenu([{ name: 'uvodnik.txt', size: 10 }]), { 'uvodnik.txt': text, 'menu.tga': menu });
  published('shorter', withMenu([{ name: 'uvodnik.txt', size: text.length + 1 }]),
            { 'uvodnik.txt': text, 'menu.tga': menu });
  // A file the reader opens first is loaded before it starts.
  published('first-missing', withMenu([{ name: 'c_kur.tga', size: 100 }]), { 'menu.tga': menu });
  published('first-larger', withMenu([{ name: 'vornlogo.sec', size: 10 }]),
            { 'menu.tga': menu, 'vornlogo.sec': fs.readFileSync(path.join(magazine, 'vornlogo.sec')) });
  published('outside', { files: [{ name: '../index.html', size: 10 }] }, {});
  published('garbled', '{"files": [', {});
  published('same-name', { files: [{ name: 'uvodnik.txt', size: text.length }, { name: 'UVODNIK.TXT', size: 1 }] },
            { 'uvodnik.txt': text, 'UVODNIK.TXT': 'x' });
  published('too-many', { files: Array.from({ length: 4097 }, (_, i) => ({ name: `f${i}`, size: 0 })) }, {});
  published('too-big', { files: [{ name: 'a', size: 20 << 20 }, { name: 'b', size: 12 << 20 }, { name: 'c', size: 1 }] },
            {});
  // A list that breaks a rule, or a file the reader opens first that is
  // not as listed, is refused before the reader starts; the other files
  // come while it runs, and one that is not as listed ends it.
  const manifestCases = [
    ['missing', /file menu\.tga is missing/, 1],
    ['larger', /file uvodnik\.txt is larger than its list of files says/, 1],
    ['shorter', /file uvodnik\.txt is shorter than its list of files says/, 1],
    ['first-missing', /file c_kur\.tga is missing/, 0],
    ['first-larger', /file vornlogo\.sec is larger than its list of files says/, 0],
    ['outside', /names "\.\.\/index\.html", which is not a plain file name/, 0],
    ['same-name', /names both "uvodnik\.txt" and "UVODNIK\.TXT", which differ only in letter case/, 0],
    ['too-many', /names 4097 files, more than the 4096 the reader takes/, 0],
    ['too-big', /come to more than 32 MB, more than the reader takes/, 0],
    ['garbled', /folio\.json, cannot be read/, 0],
    ['nothing-here', /folio\.json, cannot be read/, 0],
  ];
  for (const [name, message, runs] of manifestCases) {
    const page = await openPage(`?delay-scale=0&magazine=/scratch/${name}/`);
    await page.waitForFunction(() => window.folio.state === 'error', null, { timeout: 20000 });
    const s = await state(page);
    assert.match(s.message, message, name);
    assert.equal(s.runs, runs, `${name}: the reader's runs`);
    await page.close();
  }
});

// What the page does with an open that fails while a reader runs: the
// reader runs on under the message (its keys still reach it, and its end is
// the page's), and the message names the limit that was hit.
test('an open that fails leaves the running reader running, with a message naming what failed', async () => {
  const damaged = Buffer.from(zipOf(copyMagazine('damaged-again')));
  damaged.fill(0x55, 2000, 6000);
  const manyFiles = {};
  for (let i = 0; i <= 4096; ++i) manyFiles[`FOLIO/f${i}`] = new Uint8Array(0);
  const many = copyMagazine('many-files');
  for (let i = 0; i < 4097; ++i) fs.writeFileSync(path.join(many, `f${i}`), '');
  const big = copyMagazine('big-files');
  fs.writeFileSync(path.join(big, 'big.bin'), Buffer.alloc(32 << 20));
  const cases = [
    ['a damaged .zip', (page) => dropFile(page, 'broken.zip', damaged), /broken\.zip is damaged/],
    ['a .zip of too many files', (page) => dropFile(page, 'many.zip', fflate.zipSync(manyFiles)),
     /many\.zip holds more than 4096 files/],
    ['a folder of too many files', (page) => page.setInputFiles('#folder', many),
     /"many-files" holds more than 4096 files/],
    ['a folder of too many bytes', (page) => page.setInputFiles('#folder', big),
     /"big-files" is more than 32 MB of files/],
  ];
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 2)), 'failed-open');
  for (const [what, act, message] of cases) {
    const page = await openPage();
    await expectScreen(page, shots.logo, `${what}: the logo`);
    await act(page);
    await page.waitForFunction((m) => new RegExp(m).test(window.folio.message), message.source, { timeout: 20000 })
      .catch(async () => assert.fail(`${what}: the page says ${JSON.stringify((await state(page)).message)}`));
    assert.equal((await state(page)).state, 'running', what);
    assert.match(await page.locator('#notice').innerText(), message, what);
    await page.locator('#dismiss').click();
    assert.equal(await page.locator('#notice').isHidden(), true, `${what}: OK closes the message`);
    // The reader still takes the mouse and its keys: on to the reading
    // screen, where Esc ends it, and the page says so.
    await STEPS[1].act(page);
    await expectScreen(page, shots.editorial, `${what}: the reading screen`);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.folio.state === 'ended', null, { timeout: 20000 })
      .catch(() => assert.fail(`${what}: Esc did not end the reader`));
    const s = await state(page);
    assert.deepEqual([s.exitCode, s.runs], [0, 1], what);
    await page.close();
  }
});

test('the open asked last wins: a folder picked while the published magazine loads stays', async () => {
  fs.rmSync(path.join(work, 'slow'), { recursive: true, force: true });
  execExport(['--manifest-only', magazine, path.join(work, 'slow')]);
  const folder = copyMagazine('picked', ['menu.tga']);
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  // The published magazine's menu picture comes only when released.
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  await page.route('**/scratch/slow/menu.tga', async (route) => {
    await released;
    await route.continue().catch(() => { /* the page gave the request up */ });
  });
  const held = page.waitForRequest((request) => request.url().endsWith('/scratch/slow/menu.tga'));
  const aborted = page.waitForEvent('requestfailed', { predicate: (r) => r.url().endsWith('/scratch/slow/menu.tga'),
                                                       timeout: 20000 });
  // The published magazine's reader runs while its files come; the folder
  // replaces it, and the files still to come stop coming.
  await page.goto(`${server.origin}/index.html?delay-scale=0&magazine=/scratch/slow/`);
  await held;
  assert.equal((await state(page)).runs, 1, 'the published magazine\'s reader runs as its files come');
  await page.setInputFiles('#folder', folder);
  await page.waitForFunction(() => window.folio.opened === 'picked' && window.folio.state === 'running', null,
                             { timeout: 20000 });
  release();
  await aborted;
  const s = await state(page);
  assert.deepEqual([s.runs, s.opened, s.arriving], [2, 'picked', 0]);
  await page.close();
});

test('a stop is never dropped, however much input waits', async () => {
  const page = await openPage();
  await page.waitForFunction(() => window.folio.logoFrameMs !== null, null, { timeout: 20000 });
  await clickLogo(page, 400, 300);
  await page.waitForFunction(() => window.folio.frames > 10, null, { timeout: 20000 });
  // At every frame's end the input queue is filled past its limit again,
  // so that the stop of the next open finds it full.
  await page.evaluate(() => new Promise((resolve) => {
    window.folio.onFrame = () => {
      for (let i = 0; i < 5000; ++i) window.folio.point(1, 1);
      resolve();
    };
  }));
  await dropFile(page, 'again.zip', zipOf(copyMagazine('again')));
  await page.waitForFunction(() => window.folio.runs === 2, null, { timeout: 20000 })
    .catch(() => assert.fail('the reader never stopped for the new magazine'));
  await page.close();
});

// Loads from the file system: the same checks as a manifest's, a time
// limit, and files whose bytes are not what the list says.
test('the bundled magazine of a page opened from the file system is checked as a manifest is, in time', async () => {
  const fileContext = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const bundle = (files) => `folioMagazineFiles(${JSON.stringify({ files })});\n`;
  const cases = [
    ['never-calls', '// a script that never calls back\n', /folio-files\.js at .* did not load within 0\.2 s/],
    ['bad-base64', bundle([{ name: 'uvodnik.txt', size: 3, data: '@@@@' }]), /uvodnik\.txt in .* is damaged/],
    ['no-data', bundle([{ name: 'uvodnik.txt', size: 3 }]), /uvodnik\.txt in .* is damaged/],
    ['shorter', bundle([{ name: 'uvodnik.txt', size: 2, data: 'Zg==' }]), /uvodnik\.txt is shorter than/],
    ['larger', bundle([{ name: 'uvodnik.txt', size: 1, data: 'Zm8=' }]), /uvodnik\.txt is larger than/],
    ['same-name', bundle([{ name: 'menu.tga', size: 0, data: '' }, { name: 'MENU.TGA', size: 0, data: '' }]),
     /names both "menu\.tga" and "MENU\.TGA"/],
    ['too-many', bundle(Array.from({ length: 4097 }, (_, i) => ({ name: `f${i}`, size: 0, data: '' }))),
     /names 4097 files, more than the 4096/],
    ['too-big', bundle([{ name: 'a', size: (32 << 20) + 1, data: '' }]), /come to more than 32 MB/],
    ['a-path', bundle([{ name: '../x', size: 0, data: '' }]), /"\.\.\/x", which is not a plain file name/],
  ];
  // From the file system the page takes only folders below it: a copy of
  // the site holds the bundles.
  const bundledSite = path.join(work, 'bundled-site');
  fs.rmSync(bundledSite, { recursive: true, force: true });
  fs.cpSync(site, bundledSite, { recursive: true });
  for (const [name, script, message] of cases) {
    const dir = path.join(bundledSite, 'bundled', name);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'folio-files.js'), script);
    const page = await fileContext.newPage();
    page.on('pageerror', (error) => pageErrors.push(error.message));
    // Only the script that never calls back waits out the short limit; the
    // others must not race it on a busy machine.
    const limit = name === 'never-calls' ? 0.2 : 30;
    await page.goto(`file://${bundledSite}/index.html?delay-scale=0&load-timeout=${limit}&magazine=${
      encodeURIComponent(`bundled/${name}/`)}`);
    await page.waitForFunction(() => window.folio.state === 'error', null, { timeout: 20000 })
      .catch(async () => assert.fail(`${name}: the page is ${JSON.stringify(await state(page))}`));
    const s = await state(page);
    assert.match(s.message, message, name);
    assert.equal(s.runs, 0, name);
    await page.close();
  }
  await fileContext.close();
});

test('a published magazine whose server stops answering is given up with a message', async () => {
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.route('**/scratch/stalled/folio.json', () => { /* never answered */ });
  await page.goto(`${server.origin}/index.html?delay-scale=0&load-timeout=0.2&magazine=/scratch/stalled/`);
  await page.waitForFunction(() => window.folio.state === 'error', null, { timeout: 20000 });
  assert.match((await state(page)).message, /magazine at \/scratch\/stalled\/ stopped loading: nothing came for 0\.2 s/);
  await page.close();
});

// folio-export's manifests are ones the page takes: its own check (the
// module the page loads) passes each it writes, and the page opens them.
test('the manifests folio-export writes load in the page, names that differ in case and files to the limit', async () => {
  const folioManifest = createRequire(import.meta.url)('../../frontend/web/manifest.js');
  const cased = copyMagazine('cased');
  fs.writeFileSync(path.join(cased, 'MENU.TGA'), 'not the picture the reader opens');
  const many = copyMagazine('at-the-limit');
  for (let i = fs.readdirSync(many).length; i < 4096; ++i) fs.writeFileSync(path.join(many, `f${i}`), '');
  const past = copyMagazine('past-the-limit');
  for (let i = fs.readdirSync(past).length; i <= 4096; ++i) fs.writeFileSync(path.join(past, `f${i}`), '');
  for (const [name, dir, written] of [['cased', cased, true], ['at-the-limit', many, true],
                                      ['past-the-limit', past, false]]) {
    const out = path.join(work, 'exported-manifests', name);
    fs.rmSync(out, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(out), { recursive: true });
    const run = spawnSync(exporter, ['--manifest-only', dir, out], { encoding: 'utf8' });
    if (!written) {
      assert.notEqual(run.status, 0, `${name}: ${run.stderr}`);
      assert.equal(fs.existsSync(out), false, `${name}: something was written`);
      continue;
    }
    assert.equal(run.status, 0, `${name}: ${run.stderr}`);
    const manifest = JSON.parse(fs.readFileSync(path.join(out, 'folio.json'), 'utf8'));
    let bundled;
    new Function('folioMagazineFiles', fs.readFileSync(path.join(out, 'folio-files.js'), 'utf8'))((b) => { bundled = b; });
    for (const [what, list] of [['folio.json', manifest], ['folio-files.js', bundled]])
      assert.equal(folioManifest.checkManifest(list).ok, true, `${name}: the page's check refuses its ${what}`);
    if (name !== 'cased') continue;  // (4096 files take the page a while to fetch)
    const page = await openPage(`?delay-scale=0&magazine=/scratch/exported-manifests/${name}/`);
    await page.waitForFunction(() => window.folio.state !== 'loading', null, { timeout: 20000 });
    const s = await state(page);
    assert.deepEqual([s.state, s.runs], ['running', 1], `${name}: ${s.message}`);
    await page.close();
  }
});

test('the page opened from the file system runs the magazine beside it', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 1)), 'file');
  const fileContext = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = await fileContext.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(`file://${path.resolve(site)}/index.html?delay-scale=0`);
  await expectScreen(page, shots.logo, 'file: logo');
  assert.deepEqual(requests.filter((url) => !url.startsWith('file://') && !url.startsWith('data:')), []);
  await fileContext.close();
});

// The files of a published magazine folder, with their sizes, but its
// manifest and script; and what its manifest lists.
function publishedFiles(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir))
    if (name !== 'folio.json' && name !== 'folio-files.js') files[name] = fs.statSync(path.join(dir, name)).size;
  const listed = {};
  for (const { name, size } of JSON.parse(fs.readFileSync(path.join(dir, 'folio.json'), 'utf8')).files)
    listed[name] = size;
  return { files, listed };
}

test('the manifests of the built site and of an exported site list exactly their files and sizes', () => {
  const source = {};
  for (const name of fs.readdirSync(magazine)) if (name !== 'aa.aa') source[name] = fs.statSync(path.join(magazine, name)).size;
  const exported = path.join(work, 'manifest-site');
  fs.rmSync(exported, { recursive: true, force: true });
  const run = spawnSync(exporter, [magazine, exported], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  for (const [what, dir] of [['the built site', path.join(site, 'magazine')],
                             ['the exported site', path.join(exported, 'reader', 'magazine')]]) {
    const { files, listed } = publishedFiles(dir);
    assert.deepEqual(listed, files, `${what}: the manifest and the folder differ`);
    assert.deepEqual(files, source, `${what}: the folder and the magazine differ`);
  }
});

test('an exported site reads it as it ran, from the web server and from the file system', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 1)), 'exported');
  const exported = path.join(work, 'exported');
  fs.rmSync(exported, { recursive: true, force: true });
  // No --reader: folio-export carries the one the build made.
  const run = spawnSync(exporter, [magazine, exported], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.doesNotMatch(run.stderr, /no browser reader/);
  const fileContext = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  for (const [how, pages, url] of [['server', context, `${server.origin}/scratch/exported/index.html`],
                                   ['file', fileContext, `file://${exported}/index.html`]]) {
    const page = await pages.newPage();
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto(url);
    await page.getByRole('link', { name: 'Read it as it ran' }).click();
    await page.waitForFunction(() => window.folio?.state === 'running', null, { timeout: 20000 });
    // The link opens the reader at its own speed: no waiting for the fade.
    await page.locator('#delay-scale').fill('0');
    await page.locator('#delay-scale').dispatchEvent('change');
    await expectScreen(page, shots.logo, `${how}: the exported reader's logo`);
    await page.close();
  }
  await fileContext.close();
});

// A page in a context of its own (a device's profile), its errors kept.
async function openIn(options, query = '?delay-scale=0') {
  const own = await browser.newContext(options);
  const page = await own.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(`${server.origin}/index.html${query}`);
  return { own, page };
}

// The canvas's pixel at the centre of each of a few screen pixels, against
// the picture's: the canvas shows the picture, each pixel a whole block.
async function canvasShowsPicture(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const k = canvas.width / 640;
    const view = canvas.getContext('2d');
    const picture = window.folio.picture();
    for (const [x, y] of [[5, 5], [320, 240], [400, 300], [639, 479], [137, 192]]) {
      const shown = view.getImageData(Math.floor((x + 0.5) * k), Math.floor((y + 0.5) * k), 1, 1).data;
      const i = (y * 640 + x) * 4;
      if (shown[0] !== picture[i] || shown[1] !== picture[i + 1] || shown[2] !== picture[i + 2]) return false;
    }
    return true;
  });
}

test('the picture fills the screen of phones, tablets and laptops, and whole pixels keep a whole scale', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 1)), 'sizes');
  // share: the least part of the viewport's width or height the picture takes.
  const cases = [
    { name: 'Pixel 5', options: devices['Pixel 5'], share: { width: 0.95 }, phone: true },
    { name: 'Pixel 5 on its side', options: devices['Pixel 5 landscape'], share: { height: 0.8 }, phone: true },
    { name: 'iPhone 13', options: { ...devices['iPhone 13'], defaultBrowserType: undefined }, share: { width: 0.95 },
      phone: true },
    { name: 'iPad Mini', options: { ...devices['iPad Mini'], defaultBrowserType: undefined }, share: { width: 0.95 } },
    { name: '1280 x 720', options: { viewport: { width: 1280, height: 720 } }, share: { height: 0.75 } },
    { name: '1366 x 768', options: { viewport: { width: 1366, height: 768 } }, share: { height: 0.75 } },
    { name: '500 x 400', options: { viewport: { width: 500, height: 400 } }, share: { width: 0.95 } },
  ];
  for (const c of cases) {
    for (const whole of [false, true]) {
      const label = `${c.name}${whole ? ', whole pixels' : ''}`;
      const { own, page } = await openIn(c.options, `?delay-scale=0${whole ? '&whole-pixels=1' : ''}`);
      await expectScreen(page, shots.logo, `${label}: the logo`);
      const viewport = page.viewportSize();
      const box = await page.locator('canvas').boundingBox();
      const ratio = await page.evaluate(() => window.devicePixelRatio);
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `${label}: ${box.width} x ${box.height}`);
      const scale = box.width * ratio / 640;
      if (whole && scale >= 1) {
        assert.ok(Math.abs(scale - Math.round(scale)) < 0.01, `${label}: a scale of ${scale}`);
      } else if (!whole) {
        for (const [side, least] of Object.entries(c.share))
          assert.ok(box[side] >= least * viewport[side], `${label}: ${box[side]} of ${viewport[side]} CSS pixels ${side}`);
      }
      if (c.phone) {
        const bar = await page.locator('#bar').boundingBox();
        assert.ok(bar.height <= 0.1 * viewport.height, `${label}: the bar is ${bar.height} of ${viewport.height}`);
      }
      assert.ok(await canvasShowsPicture(page), `${label}: the canvas does not show the picture`);
      await own.close();
    }
  }
  // The setting is remembered, and the checkbox turns it off again.
  const page = await openPage('?delay-scale=0&whole-pixels=1');
  await page.waitForFunction(() => window.folio.state === 'running');
  await page.setViewportSize({ width: 1280, height: 720 });
  const wholeHeight = async () => (await page.locator('canvas').boundingBox()).height;
  await page.waitForFunction(() => document.querySelector('canvas').getBoundingClientRect().height === 480);
  await page.locator('#whole-pixels').uncheck();
  await page.waitForFunction(() => document.querySelector('canvas').getBoundingClientRect().height > 0.75 * 720)
    .catch(async () => assert.fail(`unchecked, the canvas is ${await wholeHeight()} high`));
  await page.close();
});

test('a quick click or tap right after the pointer jumps acts where it lands, as a slow one does', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 4)), 'quick');
  // A mouse click whose press comes with the jump, in one task.
  const page = await openPage();
  for (const step of STEPS.slice(0, 2)) {
    if (step.act) await step.act(page);
    await expectScreen(page, shots[step.name], `quick click: ${step.name}`);
  }
  await click(page, 137, 192);
  await expectScreen(page, shots.article, 'quick click: the article');
  // The tab's title names the article by its heading: the first row of its
  // text, as folio --headless writes it, that holds a letter or a digit.
  const textDir = path.join(work, 'shots-quick');
  fs.writeFileSync(path.join(textDir, 'text.script'), `${scriptOf(STEPS.slice(0, 4)).replace(/down left\nwait 20\nup left\n$/, '')}text article.txt\n`);
  const textRun = spawnSync(folio, ['--headless', '--dir', magazine, '--script', path.join(textDir, 'text.script'),
                                    '--capture-dir', textDir], { encoding: 'utf8' });
  assert.equal(textRun.status, 0, textRun.stderr);
  const heading = fs.readFileSync(path.join(textDir, 'article.txt'), 'utf8').split('\n')
    .find((line) => /[\p{L}\p{N}]/u.test(line)).replace(/\s+/g, ' ').trim();
  await page.waitForFunction((title) => document.title === title, `Folio \u2014 ${heading}`, { timeout: 20000 })
    .catch(async () => assert.fail(`the title is ${JSON.stringify(await page.title())}, not of "${heading}"`));
  await page.close();
  // A quick tap, with no move before it.
  const { own, page: touchPage } = await openIn({ viewport: { width: 1400, height: 1000 }, hasTouch: true });
  await expectScreen(touchPage, shots.logo, 'quick tap: logo');
  await touchPage.touchscreen.tap(...await at(touchPage, 400, 300));
  await expectScreen(touchPage, shots.editorial, 'quick tap: the reading screen');
  await touchPage.touchscreen.tap(...await at(touchPage, 137, 192));
  await expectScreen(touchPage, shots.article, 'quick tap: the article');
  await own.close();
});

test('a swipe up over the text scrolls it, a swipe down brings it back, and neither presses', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 4)), 'swipe');
  const { own, page } = await openIn({ viewport: { width: 1400, height: 1000 }, hasTouch: true });
  for (const step of STEPS.slice(0, 4)) {
    if (step.act) await step.act(page);
    await expectScreen(page, shots[step.name], `swipe: ${step.name}`);
  }
  // A finger from (x, y0) to (x, y1) over the text, in small moves.
  const swipe = async (x, y0, y1) => {
    const points = [];
    for (let i = 0; i <= 20; ++i) points.push(await at(page, x, y0 + (y1 - y0) * i / 20));
    await page.evaluate((points) => {
      const canvas = document.querySelector('canvas');
      const finger = (type, [clientX, clientY]) => canvas.dispatchEvent(new PointerEvent(type, {
        clientX, clientY, pointerId: 9, pointerType: 'touch', isPrimary: true, bubbles: true }));
      finger('pointerdown', points[0]);
      for (const point of points.slice(1)) finger('pointermove', point);
      finger('pointerup', points[points.length - 1]);
    }, points);
  };
  const differing = (b64) => page.evaluate((b64) => {
    const expected = atob(b64);
    const data = window.folio.picture();
    let count = 0;
    for (let p = 0; p < 640 * 480; ++p) if (data[p * 4] !== expected.charCodeAt(p * 3)) ++count;
    return count;
  }, b64);
  const article = shots.article.toString('base64');
  await swipe(300, 400, 150);
  await move(page, 137, 192);
  const deadline = Date.now() + 20000;
  while (await differing(article) === 0) {
    assert.ok(Date.now() < deadline, 'a swipe up left the text where it was');
    await page.waitForFunction((f) => window.folio.frames > f + 5, (await state(page)).frames);
  }
  // Down by more than the way up: the text is back at its start.
  await swipe(300, 130, 470);
  await swipe(300, 130, 470);
  await move(page, 137, 192);
  await expectScreen(page, shots.article, 'swipe: the text back at its start');
  assert.equal((await state(page)).runs, 1);
  await own.close();
});

test('the keyboard reaches every control of the bar in order, and the reader only from its screen', async () => {
  const page = await openPage();
  await page.waitForFunction(() => window.folio.state === 'running');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'a run gives the screen the focus');
  // Tab leaves the screen; from the page's start it goes through the bar.
  await page.keyboard.press('Tab');
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'screen', 'Tab stays on the screen');
  await page.evaluate(() => document.activeElement.blur());
  const order = [];
  for (let i = 0; i < 7; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => {
      const e = document.activeElement;
      const style = getComputedStyle(e);
      return `${e.id}${style.outlineStyle !== 'none' || style.boxShadow !== 'none' ? '' : ' (no ring)'}`;
    }));
  }
  assert.deepEqual(order, ['open-folder', 'open-zip', 'delay-scale', 'whole-pixels', 'fullscreen', 'screenshot',
                           'screen']);
  // Enter on each control does what a click does; the reader never gets it.
  // (A picker's button clicks its file input, which opens the file dialog.)
  for (const [picker, input] of [['open-folder', 'folder'], ['open-zip', 'zip']]) {
    await page.locator(`#${picker}`).focus();
    await page.evaluate((input) => {
      window.pickerOpened = false;
      document.getElementById(input).addEventListener('click', (event) => {
        window.pickerOpened = true;
        event.preventDefault();
      }, { once: true });
    }, input);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.pickerOpened, null, { timeout: 10000 })
      .catch(() => assert.fail(`Enter on ${picker} did not open its file dialog`));
  }
  await page.locator('#screenshot').focus();
  const saved = decodePng(await download(page, () => page.keyboard.press('Enter')));
  assert.deepEqual([saved.width, saved.height], [640, 480]);
  await page.locator('#whole-pixels').focus();
  await page.keyboard.press('Space');
  assert.equal(await page.locator('#whole-pixels').isChecked(), true);
  await page.locator('#fullscreen').focus();
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 10000 })
    .catch(() => assert.fail('Enter on Fullscreen did not enter it'));
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 10000 });
  // Escape away from the screen is not the reader's: it runs on, on to
  // the reading screen and its frames.
  await page.locator('#screenshot').focus();
  await page.keyboard.press('Escape');
  await clickLogo(page, 400, 300);
  await page.waitForFunction(() => window.folio.frames > 20, null, { timeout: 20000 });
  assert.equal((await state(page)).state, 'running', 'Escape on the bar reached the reader');
  // On the screen it ends the reader; the focus goes on to Start again.
  await page.locator('canvas').focus();
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.folio.state === 'ended', null, { timeout: 20000 });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'restart');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.folio.runs === 2 && window.folio.state === 'running');
  await page.close();

  // On a phone the bar is one menu, which opens and closes from the keyboard.
  const { own, page: phone } = await openIn(devices['Pixel 5']);
  await phone.waitForFunction(() => window.folio.state === 'running');
  assert.equal(await phone.locator('#screenshot').isVisible(), false, 'the menu is open at the start');
  await phone.locator('#menu').focus();
  await phone.keyboard.press('Enter');
  assert.equal(await phone.locator('#screenshot').isVisible(), true, 'Enter on the menu did not open it');
  await phone.keyboard.press('Tab');
  assert.equal(await phone.evaluate(() => document.activeElement.id), 'open-folder');
  await phone.keyboard.press('Escape');
  assert.equal(await phone.locator('#screenshot').isVisible(), false, 'Escape did not close the menu');
  assert.equal(await phone.evaluate(() => document.activeElement.id), 'menu');
  await own.close();
});

test('a .zip with no magazine is refused by name and the running magazine runs on untouched', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 2)), 'wrong-zip');
  const page = await openPage();
  await expectScreen(page, shots.logo, 'wrong zip: the logo');
  await dropFile(page, 'notes.zip', fflate.zipSync({ 'readme.txt': Buffer.from('not a magazine') }));
  await page.waitForFunction(() => /notes\.zip/.test(window.folio.message), null, { timeout: 20000 })
    .catch(async () => assert.fail(`the page is ${JSON.stringify(await state(page))}`));
  const s = await state(page);
  assert.deepEqual([s.state, s.runs], ['running', 1]);
  assert.match(s.message, /"notes\.zip" holds no magazine/);
  await expectScreen(page, shots.logo, 'wrong zip: the logo still');
  await page.locator('#dismiss').click();
  await STEPS[1].act(page);
  await expectScreen(page, shots.editorial, 'wrong zip: on to the reading screen');
  await page.close();
});

// A digest of the screen's picture, to compare two pages' screens.
async function screenDigest(page) {
  return page.evaluate(async () => {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', window.folio.picture()));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  });
}

// Waits until the reader shows `place` ({ article, row }); the pointer is
// then put where it covers nothing, and a few frames drawn.
async function expectPlace(page, place, step) {
  try {
    await page.waitForFunction((p) => window.folio.place?.article === p.article && window.folio.place?.row === p.row,
                               place, { timeout: 20000 });
  } catch {
    assert.fail(`${step}: the reader never showed ${JSON.stringify(place)} (it shows ${JSON.stringify((await state(page)).place)})`);
  }
  await move(page, 620, 300);
  const frames = (await state(page)).frames;
  await page.waitForFunction((f) => window.folio.frames >= f + 5, frames);
}

const QUIET = 'delay-scale=0';

test('the address and the storage keep the place: a new profile opens it, the same one resumes, Back goes back', async () => {
  const logo = headlessShots(magazine, scriptOf(STEPS.slice(0, 1)), 'place-logo').logo;
  const profile = await newProfile();
  const page = await openPage(`?${QUIET}`, profile);
  await expectScreen(page, logo, 'place: logo');
  assert.equal(await page.evaluate(() => location.hash), '');
  await clickLogo(page, 400, 300);
  await expectPlace(page, { article: 0, row: 0 }, 'place: the editorial');
  assert.equal(await page.evaluate(() => location.hash), '#article=uvodnik&row=0');
  // A link, then five steps of the wheel.
  await move(page, 137, 192);
  await page.waitForFunction(() => window.folio.frames > 0);
  await click(page, 137, 192);
  await page.waitForFunction(() => window.folio.place?.article > 0, null, { timeout: 20000 });
  const { article } = (await state(page)).place;
  for (let i = 0; i < 5; ++i) {
    const before = (await state(page)).place.row;
    await move(page, 400, 300);
    await page.mouse.wheel(0, 100);
    await page.waitForFunction((r) => window.folio.place.row !== r, before, { timeout: 20000 });
  }
  const place = (await state(page)).place;
  assert.ok(place.article === article && place.row === 10, JSON.stringify(place));
  await expectPlace(page, place, 'place: read by hand');
  const address = await page.evaluate(() => location.href);
  assert.ok(address.endsWith(`#article=${article}&row=10`), address);
  const byHand = await screenDigest(page);

  // Another profile: the same screen, past the logo.
  const other = await newProfile();
  const shared = await other.newPage();
  shared.on('pageerror', (error) => pageErrors.push(error.message));
  await shared.goto(address);
  await expectPlace(shared, place, 'place: a new profile');
  assert.equal(await screenDigest(shared), byHand, 'a new profile shows another screen');
  assert.equal(await shared.locator('#place-note').innerText(), '');

  // Back and Forward go between the articles, each from its first row.
  await page.goBack();
  await expectPlace(page, { article: 0, row: 0 }, 'place: Back');
  assert.ok((await page.evaluate(() => location.hash)) === '#article=uvodnik&row=0');
  await page.goForward();
  await expectPlace(page, { article, row: 0 }, 'place: Forward');
  await page.close();

  // The plain address in the same profile resumes where it was left.
  const resumed = await openPage(`?${QUIET}`, profile);
  await expectPlace(resumed, { article, row: 0 }, 'place: resumed');
  await resumed.locator('#from-start').waitFor({ state: 'visible' });
  assert.equal(await resumed.locator('#from-start').innerText(), 'Start from the beginning');
  await resumed.locator('#from-start').click();
  await expectScreen(resumed, logo, 'place: started over');
  assert.equal(await resumed.evaluate(() => location.hash), '');
  assert.ok(await resumed.locator('#from-start').isHidden());
  await resumed.close();

  // strict=1 neither resumes nor writes the address.
  const strict = await openPage(`?${QUIET}&strict=1`, profile);
  await expectScreen(strict, logo, 'place: strict');
  await clickLogo(strict, 400, 300);
  await strict.waitForFunction(() => window.folio.frames > 10, null, { timeout: 20000 });
  assert.equal(await strict.evaluate(() => location.hash), '');
  assert.equal((await state(strict)).place, null);
  await strict.close();

  // Offline: the reader and the magazine are kept; the reload reads the same place.
  await shared.waitForFunction(async () => {
    if (!navigator.serviceWorker.controller && !window.folio.offlineKept) return false;
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      if (await cache.match(new URL('magazine/folio.json', location.href).href)) return true;
    }
    return false;
  }, null, { timeout: 20000, polling: 100 });
  await other.setOffline(true);
  await shared.reload();
  await expectPlace(shared, place, 'place: offline');
  assert.equal(await screenDigest(shared), byHand, 'offline, the reload shows another screen');
  await other.close();
  await profile.close();
});

test('a fragment of an absent article or a row past the end opens the nearest place; junk is ignored', async () => {
  const logo = headlessShots(magazine, scriptOf(STEPS.slice(0, 1)), 'fragments-logo').logo;
  const cases = [
    { fragment: '#article=255&row=4', place: { article: 0, row: 0 }, note: /article 255, row 4 is not in this magazine/ },
    { fragment: '#article=uvodnik&row=30000', note: /the editorial, row 30000 is not in this magazine/ },
    { fragment: '#article=%3Cimg%20src%3Dx%3E&row=1', junk: true },
    { fragment: '#article=uvodnik&row=-3', junk: true },
    { fragment: '#<b>bold</b>', junk: true },
  ];
  for (const c of cases) {
    const profile = await newProfile();
    const page = await openPage(`?${QUIET}${c.fragment}`, profile);
    if (c.junk) {
      await expectScreen(page, logo, `${c.fragment}: the logo`);
      assert.equal((await state(page)).place, null, c.fragment);
    } else {
      await page.waitForFunction(() => window.folio.place !== null, null, { timeout: 20000 });
      if (c.place) assert.deepEqual((await state(page)).place, c.place, c.fragment);
      assert.match(await page.locator('#place-note').innerText(), c.note, c.fragment);
      assert.equal(await page.locator('#place-note').evaluate((e) => e.children.length), 0);
    }
    assert.equal(await page.locator('#bar img, #notice img, b').count(), 0, c.fragment);
    await profile.close();
  }
});

test('the web app manifest names the app, its icons and the .zip files it opens', async () => {
  const page = await openPage();
  const href = await page.locator('link[rel=manifest]').getAttribute('href');
  const manifest = await page.evaluate(async (h) => (await fetch(h)).json(), href);
  assert.equal(manifest.name, 'Folio');
  assert.ok(manifest.short_name);
  assert.equal(manifest.display, 'standalone');
  assert.ok(manifest.start_url);
  const sizes = manifest.icons.map((i) => `${i.sizes} ${i.purpose}`);
  assert.deepEqual(sizes.sort(), ['192x192 any', '512x512 any', '512x512 maskable']);
  for (const icon of manifest.icons) {
    const file = decodePng(fs.readFileSync(path.join(site, icon.src)));
    assert.equal(`${file.width}x${file.height}`, icon.sizes, icon.src);
  }
  const accepted = manifest.file_handlers.flatMap((h) => Object.values(h.accept).flat());
  assert.ok(accepted.includes('.zip'), JSON.stringify(manifest.file_handlers));
  await page.close();
});

// What the page's text layer holds: each row's text, where its text stands
// on the page, and its links with their cells and the centre of their boxes.
async function textLayer(page) {
  return page.evaluate(() => [...document.querySelectorAll('#text-panel .text-row > span')].map((words) => {
    const range = document.createRange();
    range.selectNodeContents(words);
    const box = range.getBoundingClientRect();
    return {
      text: words.textContent,
      box: { x: box.x, y: box.y, width: box.width, height: box.height },
      links: [...words.querySelectorAll('[role=link]')].map((link) => link.folioLink),
    };
  }));
}

// The headless `text` of the editorial, then of the article the link at
// (x, y) opens, after a click there; with the screens after each.
function headlessText(x, y, name) {
  const out = path.join(work, `text-${name}`);
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out);
  const script = path.join(out, 'steps.script');
  fs.writeFileSync(script, `${STEPS[0].script}\n${STEPS[1].script}\ntext editorial.txt\n` +
                           `move ${x} ${y}\nframes 1\ndown left\nframes 1\nup left\nframes 3\n` +
                           'shot opened.png\ntext article.txt\n');
  const run = spawnSync(folio, ['--headless', '--dir', magazine, '--script', script, '--capture-dir', out],
                        { encoding: 'utf8' });
  assert.equal(run.status, 0, `folio --headless failed: ${run.stderr}`);
  const rows = (file) => fs.readFileSync(path.join(out, file), 'utf8').split('\n').slice(0, 27);
  return { editorial: rows('editorial.txt'), article: rows('article.txt'),
           opened: decodePng(fs.readFileSync(path.join(out, 'opened.png'))).rgb };
}

test('the text layer: every row found, selected and read back over its canvas row, in the accessibility tree', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 2)), 'text-layer');
  for (const viewport of [{ width: 1400, height: 1000 }, { width: 700, height: 600 }]) {
    const label = `${viewport.width} x ${viewport.height}`;
    const { own, page } = await openIn({ viewport });
    await own.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
    await expectScreen(page, shots.logo, `${label}: the logo`);
    await STEPS[1].act(page);
    await expectScreen(page, shots.editorial, `${label}: the editorial`);
    const rows = await textLayer(page);
    const link = rows.flatMap((r) => r.links)[0];
    assert.ok(link, `${label}: the editorial has no link in the layer`);
    const [lx, ly] = await page.evaluate((l) => window.folio.linkCentre(l), link);
    const expected = headlessText(lx, ly, label.replace(/ /g, ''));
    const canvas = await page.locator('canvas').boundingBox();
    const sx = canvas.width / 640, sy = canvas.height / 480;
    assert.equal(rows.length, 27);
    for (let r = 0; r < 27; ++r) {
      const { text, box } = rows[r];
      assert.equal(text, expected.editorial[r], `${label}: row ${r} reads as the headless text`);
      if (text.trim() === '') continue;
      // Over its canvas row: the cells' box, to a pixel.
      assert.ok(Math.abs(box.x - (canvas.x + 125 * sx)) <= 1, `${label}: row ${r} starts at ${box.x}`);
      assert.ok(Math.abs(box.width - text.length * 8 * sx) <= 1, `${label}: row ${r} is ${box.width} wide`);
      const middle = box.y + box.height / 2;
      assert.ok(Math.abs(middle - (canvas.y + (24 + 16 * r + 8) * sy)) <= 2 * sy,
                `${label}: row ${r} stands at ${middle}`);
      // The browser's find locates it, in its row (the bar's title, above
      // the layer, may hold the heading too: find goes on past it).
      const found = await page.evaluate(({ text, r }) => {
        document.getSelection().removeAllRanges();
        const row = [...document.querySelectorAll('#text-panel .text-row')][r];
        for (let tries = 0; tries < 4 && window.find(text, true); ++tries) {
          const selection = document.getSelection();
          if (row.contains(selection.anchorNode)) return { inRow: true, text: selection.toString() };
        }
        return { inRow: false, text: document.getSelection().toString() };
      }, { text: text.trim(), r });
      assert.deepEqual(found, { inRow: true, text: text.trim() }, `${label}: find of row ${r}`);
      // Selected whole, it reads back as it is.
      const selected = await page.evaluate((r) => {
        const words = document.querySelectorAll('#text-panel .text-row > span')[r];
        document.getSelection().selectAllChildren(words);
        return document.getSelection().toString();
      }, r);
      assert.equal(selected, text, `${label}: row ${r} selected`);
    }
    // A drag over a row selects it; copy gives its text.
    const r = rows.findIndex((row) => /\p{L}{3}/u.test(row.text) && row.links.length === 0);
    assert.ok(r >= 0, `${label}: no plain row to select`);
    const { box } = rows[r];
    await page.mouse.move(box.x + 1, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2, { steps: 8 });
    await page.mouse.up();
    assert.equal((await page.evaluate(() => document.getSelection().toString())).trim(), rows[r].text.trim(),
                 `${label}: the drag over row ${r}`);
    await page.keyboard.press('Control+C');
    await page.waitForFunction((t) => navigator.clipboard.readText().then((c) => c.trim() === t),
                               rows[r].text.trim(), { timeout: 10000, polling: 100 })
      .catch(() => assert.fail(`${label}: the copy of row ${r} is not on the clipboard`));
    // A double click selects a word.
    const [word] = rows[r].text.match(/\p{L}{3,}/u);
    const start = rows[r].text.indexOf(word);
    await page.mouse.dblclick(box.x + (start + 0.5) * 8 * sx, box.y + box.height / 2);
    assert.equal((await page.evaluate(() => document.getSelection().toString())).trim(), word);
    await move(page, 400, 300);  // where the pointer was
    await expectScreen(page, shots.editorial, `${label}: the drag and the clicks on plain text`);
    // The accessibility tree holds the rows in their order, and the links as links.
    const tree = await page.locator('#text-panel').ariaSnapshot();
    const read = tree.split('\n').map((line) => {
      const [, value] = line.match(/^- (?:text: |link )(.*)$/) ?? [];
      assert.ok(value !== undefined, `${label}: "${line}" in the accessibility tree`);
      return value.startsWith('"') ? JSON.parse(value) : value;
    }).join(' ');
    const unspaced = (text) => text.replace(/\s+/g, '');
    assert.equal(unspaced(read), unspaced(rows.map((row) => row.text).join(' ')), `${label}: the tree's text`);
    assert.equal((tree.match(/- link /g) ?? []).length, rows.flatMap((row) => row.links).length,
                 `${label}: the links in the tree:\n${tree}`);
    assert.match(await page.locator('#text-layer').getAttribute('lang'), /^(cs|sk|en)$/);

    // Enter on the focused link opens it as a click there does: the same
    // screen, the headless text of the article, and the live region says it.
    await page.locator('#text-panel [role=link]').first().focus();
    assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid');
    await page.keyboard.press('Enter');
    await expectScreen(page, expected.opened, `${label}: Enter on the link`);
    await page.waitForFunction((first) => (document.getElementById('text-panel').querySelector('.text-row > span')
      ?.textContent ?? null) === first, expected.article[0], { timeout: 10000 });
    assert.deepEqual((await textLayer(page)).map((row) => row.text), expected.article);
    const heading = expected.article.find((line) => /[\p{L}\p{N}]/u.test(line)).trim().replace(/\s+/g, ' ');
    assert.equal(await page.locator('#announcer').getAttribute('aria-live'), 'polite');
    assert.match(await page.locator('#announcer').textContent(), new RegExp(`: ${heading.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`));
    await own.close();
  }

  // A click on the link through the layer opens what Enter opened.
  const page = await openPage();
  await expectScreen(page, shots.logo, 'click: the logo');
  await STEPS[1].act(page);
  await expectScreen(page, shots.editorial, 'click: the editorial');
  const link = (await textLayer(page)).flatMap((r) => r.links)[0];
  const [lx, ly] = await page.evaluate((l) => window.folio.linkCentre(l), link);
  const expected = headlessText(lx, ly, 'click');
  await page.mouse.click(...await at(page, lx, ly));
  await expectScreen(page, expected.opened, 'click on the link');
  await page.close();

  // The reading view, from F2: the article's text as the headless `text`
  // has it, reflowed; a link in it opens what a click on the picture opens,
  // and Back leaves the picture as it was.
  const reading = await openPage();
  await expectScreen(reading, shots.logo, 'reading view: the logo');
  await STEPS[1].act(reading);
  await expectScreen(reading, shots.editorial, 'reading view: the editorial');
  await reading.locator('canvas').focus();
  await reading.keyboard.press('F2');
  await reading.locator('#reading').waitFor({ state: 'visible', timeout: 10000 });
  const unspaced = (text) => text.replace(/\s+/g, '');
  const viewText = await reading.locator('#reading-text').innerText();
  const wordLines = expected.editorial.filter((line) => /[\p{L}\p{N}]/u.test(line));
  assert.ok(unspaced(viewText).startsWith(unspaced(wordLines.join(' '))),
            `the reading view reads otherwise than the page:\n${viewText}`);
  assert.ok(await reading.locator('#reading-text h2').count() === 1);
  await reading.locator('#reading-back').click();
  assert.equal(await reading.locator('#reading').isVisible(), false);
  assert.equal(await reading.evaluate(() => document.activeElement.id), 'screen');
  await expectScreen(reading, shots.editorial, 'reading view: back to the picture');
  await reading.locator('#reading-view').click();
  const first = reading.locator('#reading-text [role=link]').first();
  assert.equal(await first.textContent(), (await textLayer(reading)).flatMap((r) => r.links).length > 0 &&
               (await reading.locator('#text-panel [role=link]').first().textContent()).trim());
  await first.click();
  assert.equal(await reading.locator('#reading').isVisible(), false);
  await expectScreen(reading, expected.opened, 'reading view: its link');
  await reading.close();

  // On a phone the reading view is offered first: its button stands in the
  // bar beside the folded menu, and a tap on it shows the article's text.
  const { own: phoneOwn, page: phone } = await openIn(devices['Pixel 5']);
  await expectScreen(phone, shots.logo, 'phone: the logo');
  await STEPS[1].act(phone);
  await expectScreen(phone, shots.editorial, 'phone: the editorial');
  assert.equal(await phone.locator('#screenshot').isVisible(), false, 'the menu is open');
  await phone.locator('#reading-view').tap();
  await phone.locator('#reading').waitFor({ state: 'visible', timeout: 10000 });
  assert.ok(unspaced(await phone.locator('#reading-text').innerText()).startsWith(unspaced(wordLines.join(' '))),
            'the phone\'s reading view reads otherwise than the page');
  await phoneOwn.close();

  // strict=1: the layer reads, Enter on a link and F2 are not the page's.
  const strict = await openPage('?delay-scale=0&strict=1');
  await expectScreen(strict, shots.logo, 'strict: the logo');
  await STEPS[1].act(strict);
  await expectScreen(strict, shots.editorial, 'strict: the editorial');
  assert.equal((await textLayer(strict)).map((row) => row.text).join('\n'), expected.editorial.join('\n'));
  await strict.locator('#text-panel [role=link]').first().focus();
  await strict.keyboard.press('Enter');
  await strict.locator('canvas').focus();
  await strict.keyboard.press('F2');
  assert.equal(await strict.locator('#reading').isVisible(), false, 'F2 opened the reading view with strict=1');
  const frames = (await state(strict)).frames;
  await strict.waitForFunction((f) => window.folio.frames > f + 10, frames, { timeout: 20000 });
  await expectScreen(strict, shots.editorial, 'strict: Enter on a link opens nothing');
  await strict.close();
});

test('a published magazine shows its logo with only the logo\'s files come, and reads the rest as they come', async () => {
  const shots = headlessShots(magazine, scriptOf(STEPS.slice(0, 2)), 'arriving');
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  const loads = [];
  page.on('request', (r) => {
    if (r.method() === 'GET' && r.url().includes('/magazine/')) loads.push(path.basename(new URL(r.url()).pathname));
  });
  // The menu picture, which the reading screen needs, comes only when released.
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  await page.route('**/magazine/menu.tga', async (route) => {
    if (route.request().method() === 'GET') await released;
    await route.continue().catch(() => { /* the page gave the request up */ });
  });
  await page.goto(`${server.origin}/index.html?delay-scale=0`);
  await expectScreen(page, shots.logo, 'the logo, the menu picture still to come');
  assert.deepEqual(loads.slice(0, 3), ['folio.json', 'c_kur.tga', 'vornlogo.sec']);
  // Past the logo the reader waits for the menu picture, then shows its
  // reading screen as from a disk that held every file.
  await STEPS[1].act(page);
  await page.waitForFunction(() => window.folio.arriving > 0);
  release();
  await expectScreen(page, shots.editorial, 'the reading screen, once its files came');
  await page.waitForFunction(() => window.folio.arriving === 0, null, { timeout: 20000 });
  const listed = JSON.parse(fs.readFileSync(path.join(site, 'magazine', 'folio.json'), 'utf8')).files.map((f) => f.name);
  assert.deepEqual([...loads].sort(), ['folio.json', ...listed].sort(), 'each file loaded once');
  assert.equal((await state(page)).state, 'running');
  await page.close();
});

test('no request left the page\'s origin and no script failed', () => {
  assert.deepEqual(strayRequests, []);
  assert.deepEqual(pageErrors, []);
});
