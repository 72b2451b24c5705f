// Puts the browser reader's page together: the page, its scripts (its own,
// page/*.js, and its manifest check) and style sheet (page/page.css), the
// module's script and the module (folio.js, folio.wasm, and folio-wasm.js,
// the module's bytes as a script for a page opened from the file system)
// and the unzip library from node_modules, the web app manifest with the
// icons drawn from the program's own, and the service worker that keeps
// them, all directly in the site's folder, each file the page fetches with a
// copy compressed with gzip beside it (NAME.gz) for servers that send those.
// The magazine beside it (magazine/, with its manifest) is folio-export's to write
// (--manifest-only), as in every site it exports.
//   node site.mjs --module BUILT_folio.js --out SITE_DIR   (folio.wasm beside BUILT_folio.js)
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

function argument(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error(`site.mjs: ${name} is missing; usage: node site.mjs --module FILE --out DIR`);
    process.exit(2);
  }
  return process.argv[at + 1];
}

const moduleScript = argument('--module');
const out = argument('--out');

const fflate = path.join(here, 'node_modules', 'fflate');
if (!fs.existsSync(path.join(fflate, 'umd', 'index.js'))) {
  console.error(`site.mjs: ${fflate} is missing; run scripts/setup.sh`);
  process.exit(1);
}

const terser = path.join(here, 'node_modules', 'terser');
if (!fs.existsSync(path.join(terser, 'package.json'))) {
  console.error(`site.mjs: ${terser} is missing; run scripts/setup.sh`);
  process.exit(1);
}
const { minify } = await import(path.join(terser, 'main.js'));

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
// The page's own scripts (manifest.js and page/*.js) as one, reader-page.js,
// in the order the page lists them, in the place of the last (the scripts
// before it only define what it calls): one request instead of one each.
// They all run in strict mode, as each file says. It and the module's
// script are minified (terser: names inside functions shortened, comments
// and spaces left out, a third of their compressed bytes); the sources
// keep all.
const PAGE_SCRIPTS = 'reader-page.js';
const pageDir = path.join(here, 'page');
const sourceOf = (name) => (name === 'manifest.js' ? path.join(here, name) : path.join(pageDir, name));
const tag = (name) => `<script src="${name}" defer></script>`;
const listed = [...fs.readFileSync(path.join(here, 'index.html'), 'utf8').matchAll(/<script src="([^"]+)"(?: defer)?><\/script>\n?/g)];
const own = listed.filter(([, name]) => fs.existsSync(sourceOf(name)));
let html = fs.readFileSync(path.join(here, 'index.html'), 'utf8');
for (const [line, name] of own) html = html.replace(line, name === own[own.length - 1][1] ? `${tag(PAGE_SCRIPTS)}\n` : '');
fs.writeFileSync(path.join(out, 'index.html'), html);
const minified = async (code) => (await minify(code, { compress: true, mangle: true })).code;
fs.writeFileSync(path.join(out, PAGE_SCRIPTS), await minified(`'use strict';\n${own.map(([, name]) =>
  fs.readFileSync(sourceOf(name), 'utf8')).join('\n')}`));
for (const name of fs.readdirSync(pageDir).filter((n) => n.endsWith('.css')))
  fs.copyFileSync(path.join(pageDir, name), path.join(out, name));
fs.writeFileSync(path.join(out, 'folio.js'), await minified(fs.readFileSync(moduleScript, 'utf8')));
const wasm = fs.readFileSync(path.join(path.dirname(moduleScript), 'folio.wasm'));
fs.writeFileSync(path.join(out, 'folio.wasm'), wasm);
fs.writeFileSync(path.join(out, 'folio-wasm.js'), `folioModuleBytes(${JSON.stringify(wasm.toString('base64'))});\n`);
fs.copyFileSync(path.join(fflate, 'umd', 'index.js'), path.join(out, 'fflate.js'));
fs.copyFileSync(path.join(fflate, 'LICENSE'), path.join(out, 'fflate-LICENSE.txt'));
fs.copyFileSync(path.join(here, 'folio.webmanifest'), path.join(out, 'folio.webmanifest'));

// The app's icons, from the program's: two sizes, and one for masks, the
// icon within the middle 70 % (a mask keeps the middle 80 %) on the page's colour.
const icon = path.join(here, '..', '..', 'packaging', 'folio.svg');
const icons = [
  ['icon-192.png', ['-w', '192', '-h', '192']],
  ['icon-512.png', ['-w', '512', '-h', '512']],
  ['icon-maskable-512.png', ['-w', '358', '-h', '358', '--page-width', '512', '--page-height', '512',
                             '--left', '77', '--top', '77', '--background-color', '#1b1b1b']],
];
for (const [name, size] of icons) {
  const drawn = spawnSync('rsvg-convert', [...size, '-o', path.join(out, name), icon], { encoding: 'utf8' });
  if (drawn.status !== 0) {
    console.error(`site.mjs: rsvg-convert could not draw ${name}: ${drawn.error?.message ?? drawn.stderr}`);
    process.exit(1);
  }
}

// The service worker keeps every file of the reader (but the module's bytes
// as a script, which only a page from the file system loads), under a name
// made from all of their bytes: a new build is a new cache.
const readerFiles = fs.readdirSync(out).filter((n) => n !== 'folio-wasm.js').sort();
const build = createHash('sha256');
for (const name of readerFiles) build.update(name).update('\0').update(fs.readFileSync(path.join(out, name)));
const worker = fs.readFileSync(path.join(here, 'service_worker.js'), 'utf8')
  .replace("'@FOLIO_BUILD@'", JSON.stringify(build.digest('hex').slice(0, 16)))
  .replace('@FOLIO_READER_FILES@', JSON.stringify(readerFiles));
fs.writeFileSync(path.join(out, 'service-worker.js'), worker);

// Every script and style sheet the page loads is in the site.
for (const [, script, sheet] of html.matchAll(/<script src="([^"]+)"(?: defer)?><\/script>|<link rel="stylesheet" href="([^"]+)">/g)) {
  const name = script ?? sheet;
  if (!fs.existsSync(path.join(out, name))) {
    console.error(`site.mjs: the page loads ${name}, which the site lacks`);
    process.exit(1);
  }
}
// The compressed copies, of what the page fetches from a server.
for (const name of fs.readdirSync(out).filter((n) => /\.(html|css|js|wasm)$/.test(n) && n !== 'folio-wasm.js')) {
  const bytes = fs.readFileSync(path.join(out, name));
  fs.writeFileSync(path.join(out, `${name}.gz`), zlib.gzipSync(bytes, { level: 9 }));
}
