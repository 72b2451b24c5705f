// The website that folio-export writes of the sample magazine, opened from
// the file system in Debian's Chromium (headless), driven by Playwright.
//
// Environment (set by the CTest test):
//   FOLIO_EXPORT           the folio-export executable
//   FOLIO_MAGAZINE         the sample magazine directory
//   FOLIO_MAGAZINE_SOURCE  its sources (tools/magazine), for the expected texts
//   FOLIO_CHROMIUM         the browser, /usr/bin/chromium
//   FOLIO_WORK             a directory for the site
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const { chromium } = await import('playwright-core').catch(() => {
  throw new Error('playwright-core is not installed in tests/browser: run scripts/setup.sh');
});

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run this test through ctest`);
  return value;
}

const exporter = required('FOLIO_EXPORT');
const magazine = required('FOLIO_MAGAZINE');
const sources = required('FOLIO_MAGAZINE_SOURCE');
const browserPath = required('FOLIO_CHROMIUM');
const work = required('FOLIO_WORK');

const out = path.join(work, 'site');
const outUrl = pathToFileURL(out).href + '/';

let browser;
let context;
const strayRequests = [];

before(async () => {
  fs.rmSync(out, { recursive: true, force: true });
  const run = spawnSync(exporter, ['--codepage', 'kamenicky', magazine, out], { encoding: 'utf8' });
  assert.equal(run.status, 0, `folio-export failed: ${run.stderr}`);

  // Playwright passes --no-sandbox itself when it runs as root. The images
  // are read into a canvas, which needs file access from file pages.
  browser = await chromium.launch({
    executablePath: browserPath,
    headless: true,
    args: ['--allow-file-access-from-files'],
  });
  context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  // Nothing may be fetched from outside the site.
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(outUrl)) return route.continue();
    strayRequests.push(url);
    return route.abort();
  });
  context.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(outUrl) && !strayRequests.includes(url)) strayRequests.push(url);
  });
});

after(async () => {
  await browser?.close();
});

async function open(name) {
  const page = await context.newPage();
  const response = await page.goto(outUrl + name);
  assert.ok(response === null || response.ok(), `${name} did not load`);
  await page.waitForLoadState('load');
  return page;
}

async function mapAreas(page, mapName) {
  return page.$$eval(`map[name="${mapName}"] area`, (areas) =>
    areas.map((a) => ({
      coords: a.coords.split(',').map(Number),
      href: a.getAttribute('href'),
      target: Number(a.dataset.target),
    })),
  );
}

// Looks at an image of the page as the browser decoded it: whether each
// image-map area lies over link cells of the text panel placed at (dx, dy),
// that is over whole 8 x 16 cells whose underline row (14) is link ink, the
// same colour under every area, with the cell before the area not underlined;
// and how many colours the panel shows.
async function inspectImage(page, selector, areas, dx, dy) {
  return page.$eval(
    selector,
    async (img, { areas, dx, dy }) => {
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      const { data, width } = g.getImageData(0, 0, canvas.width, canvas.height);
      const pixel = (x, y) => {
        const i = 4 * (y * width + x);
        return `${data[i]},${data[i + 1]},${data[i + 2]}`;
      };
      const errors = [];
      let ink = null;
      for (const { coords } of areas) {
        const [x0, y0, x1, y1] = coords;
        if ((x0 - dx) % 8 !== 0 || (y0 - dy) % 16 !== 0 || y1 - y0 !== 16 || (x1 - x0) % 8 !== 0)
          errors.push(`area ${coords} does not cover whole cells`);
        const underline = y0 + 14;
        for (let x = x0; x < x1; ++x) {
          const colour = pixel(x, underline);
          ink ??= colour;
          if (colour !== ink) {
            errors.push(`pixel (${x}, ${underline}) under area ${coords} is no link underline`);
            break;
          }
        }
        if (x0 > dx && pixel(x0 - 1, underline) === ink) errors.push(`the underline of area ${coords} starts before it`);
      }
      const colours = new Set();
      for (let y = dy; y < dy + 432; y += 2) for (let x = dx; x < dx + 488; x += 2) colours.add(pixel(x, y));
      return { errors, ink, colours: colours.size, width: canvas.width, height: canvas.height };
    },
    { areas, dx, dy },
  );
}

// The source line of an article as the export shows it: the link notation
// {183|words} leaves the words.
function shownLine(line) {
  return line.replace(/\{\d+\??\|([^}]*)\}/g, '$1').trim();
}

test('the index shows the reading screen', async () => {
  const page = await open('index.html');
  const size = await page.$eval('img[src="images/screen.png"]', (img) => ({
    complete: img.complete,
    width: img.naturalWidth,
    height: img.naturalHeight,
    box: img.clientWidth,
  }));
  assert.deepEqual(size, { complete: true, width: 640, height: 480, box: 640 });
  const areas = await mapAreas(page, 'screen-links');
  assert.deepEqual(areas[0].coords, [20, 17, 96, 88]);
  const screen = await inspectImage(page, 'img[src="images/screen.png"]', areas.slice(1), 125, 24);
  assert.deepEqual(screen.errors, []);
  // The text panel holds the editorial, in more than one colour.
  assert.ok(screen.colours >= 2, 'the text panel is blank');
  await page.close();
});

test('an icon link opens its article', async () => {
  const page = await open('index.html');
  const icons = await page.$$('ol.icons a.icon');
  assert.ok(icons.length > 0, 'no icon links to an article');
  const href = await icons[0].getAttribute('href');
  await Promise.all([page.waitForURL(outUrl + href), icons[0].click()]);
  const id = href.match(/clanek-(\d+)\.html/)[1];
  assert.equal(await page.textContent('h1'), `clanek.${id}`);
  assert.ok((await page.$$('figure.page img')).length >= 1);
  await page.close();
});

test('a link in the text opens the target article', async () => {
  const page = await open('index.html');
  const link = await page.$('pre.text a.link');
  assert.ok(link, 'the editorial has no link');
  const target = await link.getAttribute('data-target');
  await Promise.all([page.waitForURL(outUrl + `clanek-${target}.html`), link.click()]);
  assert.equal(await page.textContent('h1'), `clanek.${target}`);

  // And once more from the article reached, to the next one.
  const next = await page.$('pre.text a.link');
  if (next) {
    const nextTarget = await next.getAttribute('data-target');
    await Promise.all([page.waitForURL(outUrl + (await next.getAttribute('href'))), next.click()]);
    assert.equal(await page.textContent('h1'), nextTarget === '0' ? 'uvodnik.txt' : `clanek.${nextTarget}`);
  }
  await page.close();
});

test('image-map areas sit over the link cells and open their articles', async () => {
  const names = fs.readdirSync(out).filter((n) => /^(clanek-\d+|uvodnik)\.html$/.test(n)).sort();
  let checked = 0;
  let clicked = false;
  let absent = 0;
  const inks = new Set();
  for (const name of names) {
    const page = await open(name);
    const figures = await page.$$eval('figure.page img', (imgs) =>
      imgs.map((img) => ({ src: img.getAttribute('src'), map: img.useMap.slice(1) })),
    );
    for (const { src, map } of figures) {
      const areas = await mapAreas(page, map);
      if (areas.length === 0) continue;
      const image = await inspectImage(page, `img[src="${src}"]`, areas, 0, 0);
      assert.deepEqual(image.errors, [], `${src}`);
      assert.deepEqual([image.width, image.height], [488, 432]);
      inks.add(image.ink);
      checked += areas.length;
      absent += areas.filter((a) => a.href === null).length;
      const live = areas.find((a) => a.href !== null);
      if (!clicked && live) {
        // A click on the area's middle follows it.
        const box = await page.$eval(`img[src="${src}"]`, (img) => {
          img.scrollIntoView();
          const r = img.getBoundingClientRect();
          return { x: r.x, y: r.y };
        });
        const [x0, y0, x1, y1] = live.coords;
        await Promise.all([
          page.waitForURL(outUrl + live.href),
          page.mouse.click(box.x + (x0 + x1) / 2, box.y + (y0 + y1) / 2),
        ]);
        clicked = true;
        break;
      }
    }
    await page.close();
  }
  assert.ok(checked > 0, 'no image-map area was found');
  assert.equal(inks.size, 1, 'links are drawn in more than one colour');
  assert.ok(clicked, 'no area was clicked');
  // The sample magazine links to one article that it lacks: no area leads there.
  assert.ok(absent > 0, 'no link to an absent article was shown');
});

test('the decoded Czech text appears', async () => {
  const czech = /[ěščřžýáíéůúňťďĚŠČŘŽÝÁÍÉŮÚŇŤĎ]/;
  let lines = 0;
  for (const file of fs.readdirSync(path.join(sources, 'texts')).sort()) {
    const id = file.match(/^(\d+)\.txt$/)?.[1];
    const page = id ? `clanek-${id}.html` : file === 'uvodnik.txt' ? 'uvodnik.html' : null;
    if (!page || !fs.existsSync(path.join(out, page))) continue;
    const source = fs.readFileSync(path.join(sources, 'texts', file), 'utf8').split(/\r?\n/);
    const expected = source.map(shownLine).filter((l) => czech.test(l)).slice(0, 3);
    if (expected.length === 0) continue;
    const browserPage = await open(page);
    const text = await browserPage.innerText('pre.text');
    for (const line of expected) assert.ok(text.includes(line), `${page} lacks the line "${line}"`);
    lines += expected.length;
    await browserPage.close();
  }
  assert.ok(lines > 0, 'no article of the sample magazine has Czech text');
});

test('links to absent articles are shown as such', async () => {
  const page = await open('index.html');
  const names = fs.readdirSync(out).filter((n) => /^clanek-\d+\.html$/.test(n));
  let found = 0;
  for (const name of names) {
    const p = await open(name);
    for (const span of await p.$$('pre.text span.absent')) {
      const target = await span.getAttribute('data-target');
      assert.ok(!fs.existsSync(path.join(out, `clanek-${target}.html`)), `${target} is there after all`);
      const after = await span.evaluate((e) => getComputedStyle(e, '::after').content);
      assert.match(after, /absent/);
      ++found;
    }
    await p.close();
  }
  assert.ok(found > 0);
  await page.close();
});

test('no request leaves the site', () => {
  assert.deepEqual(strayRequests, []);
});
