// The website that folio-export writes of the sample magazine, opened from
// the file system in Debian's Chromium (headless), driven by Playwright.
//
// Environment (set by the CTest test):
//   FOLIO_EXPORT           the folio-export executable
//   FOLIO_MAGAZINE         the sample magazine directory
//   FOLIO_MAGAZINE_SOURCE  its source folder (tools/magazine/source), for the expected texts
//   FOLIO_CHROMIUM         the browser, /usr/bin/chromium
//   FOLIO_WORK             a directory for the site
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium, required } from './env.mjs';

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
  // No --codepage: the exporter finds Kamenický from the texts.
  const run = spawnSync(exporter, [magazine, out], { encoding: 'utf8' });
  assert.equal(run.status, 0, `folio-export failed: ${run.stderr}`);
  assert.match(run.stderr, /^folio-export: code page kamenicky, \d+% sure/m);
  assert.doesNotMatch(run.stderr, /warning/);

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

// The links laid over a picture, in the picture's own pixels: from where
// each one lies on the screen against the picture as it is shown.
async function pictureAreas(page, picture) {
  return page.$eval(picture, (div) => {
    const img = div.querySelector('img');
    const box = img.getBoundingClientRect();
    const sx = img.naturalWidth / box.width;
    const sy = img.naturalHeight / box.height;
    return [...div.querySelectorAll('.area')].map((a) => {
      const r = a.getBoundingClientRect();
      return {
        coords: [
          Math.round((r.left - box.left) * sx),
          Math.round((r.top - box.top) * sy),
          Math.round((r.right - box.left) * sx),
          Math.round((r.bottom - box.top) * sy),
        ],
        href: a.getAttribute('href'),
        target: Number(a.dataset.target),
      };
    });
  });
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

// An article's heading: its first line with a letter or a digit, blanks collapsed.
function heading(id) {
  const file = id === 0 ? 'uvodnik.txt' : `${id}.txt`;
  const lines = fs.readFileSync(path.join(sources, 'texts', file), 'utf8').split(/\r?\n/);
  return shownLine(lines.find((l) => /[\p{L}\p{N}]/u.test(l))).replace(/\s+/g, ' ');
}

test('the index shows the reading screen', async () => {
  const page = await open('index.html');
  const size = await page.$eval('img[src="images/screen.png"]', (img) => ({
    complete: img.complete,
    width: img.naturalWidth,
    height: img.naturalHeight,
    box: img.clientWidth,
  }));
  assert.deepEqual(size, { complete: true, width: 640, height: 480, box: 1280 });
  const areas = await pictureAreas(page, '.picture.screen');
  assert.deepEqual(areas[0].coords, [20, 17, 96, 88]);
  assert.equal(areas[0].href, 'clanek-176.html');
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
  const id = Number(href.match(/clanek-(\d+)\.html/)[1]);
  assert.equal(await page.textContent('h1'), heading(id));
  assert.ok((await page.$$('figure.page img')).length >= 1);
  await page.close();
});

test('a link in the text opens the target article', async () => {
  const page = await open('index.html');
  const link = await page.$('pre.text a.link');
  assert.ok(link, 'the editorial has no link');
  const target = await link.getAttribute('data-target');
  await Promise.all([page.waitForURL(outUrl + `clanek-${target}.html`), link.click()]);
  assert.equal(await page.textContent('h1'), heading(Number(target)));

  // And once more from the article reached, to the next one.
  const next = await page.$('pre.text a.link');
  if (next) {
    const nextTarget = await next.getAttribute('data-target');
    await Promise.all([page.waitForURL(outUrl + (await next.getAttribute('href'))), next.click()]);
    assert.equal(await page.textContent('h1'), heading(Number(nextTarget)));
  }
  await page.close();
});

test('the links over the pictures sit over the link cells and open their articles', async () => {
  const names = fs.readdirSync(out).filter((n) => /^(clanek-\d+|uvodnik)\.html$/.test(n)).sort();
  let checked = 0;
  let clicked = false;
  let absent = 0;
  const inks = new Set();
  for (const name of names) {
    const page = await open(name);
    const sources = await page.$$eval('figure.page img', (imgs) => imgs.map((img) => img.getAttribute('src')));
    for (const [i, src] of sources.entries()) {
      const picture = `figure.page:nth-of-type(${i + 1}) .picture`;
      const areas = await pictureAreas(page, picture);
      if (areas.length === 0) continue;
      const image = await inspectImage(page, `img[src="${src}"]`, areas, 0, 0);
      assert.deepEqual(image.errors, [], `${src}`);
      assert.deepEqual([image.width, image.height], [488, 432]);
      inks.add(image.ink);
      checked += areas.length;
      absent += areas.filter((a) => a.href === null).length;
      const live = areas.find((a) => a.href !== null);
      if (!clicked && live) {
        await clickArea(page, `${picture} a.area[href="${live.href}"]`, live.href);
        clicked = true;
        break;
      }
    }
    await page.close();
  }
  assert.ok(checked > 0, 'no link over a picture was found');
  assert.equal(inks.size, 1, 'links are drawn in more than one colour');
  assert.ok(clicked, 'no area was clicked');
  // The sample magazine links to one article that it lacks: no area leads there.
  assert.ok(absent > 0, 'no link to an absent article was shown');
});

// Clicks the middle of a link laid over a picture, where it shows on the
// screen, and waits for its article.
async function clickArea(page, selector, href) {
  const area = await page.$(selector);
  await area.scrollIntoViewIfNeeded();
  const r = await area.boundingBox();
  // What lies under the middle of the link is the link itself.
  const hit = await page.evaluate(
    ({ x, y }) => document.elementFromPoint(x, y)?.getAttribute('href') ?? null,
    { x: r.x + r.width / 2, y: r.y + r.height / 2 },
  );
  assert.equal(hit, href);
  await Promise.all([page.waitForURL(outUrl + href), page.mouse.click(r.x + r.width / 2, r.y + r.height / 2)]);
}

// On a phone the page fits its width; on a large screen the pictures show
// at twice their size, with crisp pixels, and the text beside them. The
// links over the pictures open their articles at both.
for (const { width, scale } of [
  { width: 390, scale: null },
  { width: 1600, scale: 2 },
]) {
  test(`an article page at ${width} pixels wide`, async () => {
    const wide = await browser.newContext({ viewport: { width, height: 900 }, deviceScaleFactor: 1 });
    await wide.route('**/*', (route) =>
      route.request().url().startsWith(outUrl) ? route.continue() : route.abort(),
    );
    const page = await wide.newPage();
    for (const name of ['clanek-181.html', 'index.html']) {
      await page.goto(outUrl + name);
      await page.waitForLoadState('load');
      const layout = await page.evaluate(() => {
        const img = document.querySelector('.picture img');
        const r = img.getBoundingClientRect();
        const text = document.querySelector('pre.text').getBoundingClientRect();
        return {
          scrollWidth: document.documentElement.scrollWidth,
          clientWidth: document.documentElement.clientWidth,
          natural: [img.naturalWidth, img.naturalHeight],
          shown: [r.width, r.height],
          right: r.right,
          textLeft: text.left,
          textTop: text.top,
          bottom: r.bottom,
          rendering: getComputedStyle(img).imageRendering,
          viewport: document.querySelector('meta[name="viewport"]')?.content,
        };
      });
      assert.ok(layout.scrollWidth <= layout.clientWidth, `${name} scrolls sideways: ${JSON.stringify(layout)}`);
      // Crisp at whole multiples; smoothed when scaled down, where whole pixels would drop out.
      assert.equal(layout.rendering, scale === null ? 'auto' : 'pixelated', name);
      assert.match(layout.viewport, /width=device-width/);
      const [w, h] = layout.natural;
      if (scale === null) {
        assert.ok(layout.shown[0] < w && layout.shown[0] <= width - 20, `${name}: ${layout.shown}`);
        assert.ok(Math.abs(layout.shown[1] / layout.shown[0] - h / w) < 0.01, `${name} is distorted`);
      } else if (name !== 'index.html') {
        assert.deepEqual(layout.shown, [w * scale, h * scale], name);
        assert.ok(layout.textLeft >= layout.right, `${name}: the text is not beside the pages`);
      }
      if (scale === null && name !== 'index.html')
        assert.ok(layout.textTop >= layout.bottom, `${name}: the text is not below the pages`);
      // The overlays still lie over link cells at this scale.
      const picture = name === 'index.html' ? '.picture.screen' : 'figure.page:nth-of-type(2) .picture';
      const areas = await pictureAreas(page, picture);
      const panel = name === 'index.html' ? [125, 24] : [0, 0];
      const cells = name === 'index.html' ? areas.slice(1) : areas;
      assert.ok(cells.length > 0, `${name} has no links over its picture`);
      const image = await inspectImage(page, `${picture} img`, cells, ...panel);
      assert.deepEqual(image.errors, [], name);
    }
    // A link over the picture opens its target.
    await page.goto(outUrl + 'clanek-181.html');
    const href = await page.getAttribute('figure.page:nth-of-type(2) a.area', 'href');
    await clickArea(page, `figure.page:nth-of-type(2) a.area[href="${href}"]`, href);
    await page.goto(outUrl + 'index.html');
    await clickArea(page, '.picture.screen a.area[href="clanek-176.html"]', 'clanek-176.html');
    await wide.close();
  });
}

test('pages are titled by their headings, in their language, in UTF-8', async () => {
  const cases = [
    { name: 'clanek-181.html', id: 181, lang: 'cs' },
    { name: 'clanek-195.html', id: 195, lang: 'cs' },
    { name: 'clanek-176.html', id: 176, lang: 'en' },
    { name: 'uvodnik.html', id: 0, lang: 'en' },
  ];
  for (const { name, id, lang } of cases) {
    const page = await open(name);
    const facts = await page.evaluate(() => ({
      title: document.title,
      h1: document.querySelector('h1').textContent,
      lang: document.documentElement.lang,
      charset: document.characterSet,
      textLang: document.querySelector('pre.text').lang,
    }));
    assert.equal(facts.h1, heading(id), name);
    assert.ok(facts.title.startsWith(heading(id) + ' – '), `${name}: ${facts.title}`);
    assert.equal(facts.lang, lang, name);
    assert.equal(facts.textLang, lang, name);
    assert.equal(facts.charset, 'UTF-8');
    await page.close();
  }

  // The index lists the articles by their headings, and names them in the icons' alt texts.
  const index = await open('index.html');
  const listed = await index.$$eval('ul.articles li a', (as) =>
    as.map((a) => ({ id: Number(a.getAttribute('href').match(/\d+/)[0]), text: a.textContent, lang: a.lang })),
  );
  assert.ok(listed.length > 20);
  for (const { id, text, lang } of listed) {
    assert.equal(text, heading(id));
    assert.match(lang, /^(cs|sk|en)$/);
  }
  assert.ok(listed.some((l) => l.lang === 'cs'), 'no article is marked as Czech');
  const alts = await index.$$eval('ol.icons img', (imgs) => imgs.map((img) => img.alt));
  assert.equal(alts.length, 22);
  assert.equal(alts[0], `Icon 1: ${heading(176)}`);
  for (const [i, alt] of alts.entries()) assert.ok(alt.startsWith(`Icon ${i + 1}: `) && alt.length > 9, alt);
  assert.match(await index.evaluate(() => document.documentElement.lang), /^(cs|sk|en)$/);
  await index.close();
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
