// Puts the browser reader's site together: the page, its script, the
// module, the unzip library from node_modules, and a magazine with its
// manifest in magazine/.
//   node site.mjs --module BUILT_folio.js --magazine DIR --out SITE_DIR
// Or writes the manifest of one magazine folder already on a site:
//   node site.mjs --manifest DIR
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

function argument(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error(`site.mjs: ${name} is missing; usage: node site.mjs --module FILE --magazine DIR --out DIR, ` +
                  'or node site.mjs --manifest DIR');
    process.exit(2);
  }
  return process.argv[at + 1];
}

// Writes the manifest (folio.json) and the files as one script
// (folio-files.js, for pages opened from the file system) of a magazine
// folder: every regular file directly in it but the reader's result file.
const NOT_MAGAZINE = new Set(['folio.json', 'folio-files.js', 'aa.aa']);
function writeManifest(dir) {
  const files = fs.readdirSync(dir, { withFileTypes: true })
    .filter((e) => e.isFile() && !NOT_MAGAZINE.has(e.name.toLowerCase()))
    .map((e) => e.name)
    .sort();
  const manifest = { files: files.map((name) => ({ name, size: fs.statSync(path.join(dir, name)).size })) };
  fs.writeFileSync(path.join(dir, 'folio.json'), `${JSON.stringify(manifest, null, 1)}\n`);
  const bundle = {};
  for (const name of files) bundle[name] = fs.readFileSync(path.join(dir, name)).toString('base64');
  fs.writeFileSync(path.join(dir, 'folio-files.js'), `folioMagazineFiles(${JSON.stringify(bundle)});\n`);
}

if (process.argv.includes('--manifest')) {
  const dir = argument('--manifest');
  if (!fs.existsSync(dir) || !fs.statSync(dir).isDirectory()) {
    console.error(`site.mjs: ${dir} is not a folder`);
    process.exit(1);
  }
  writeManifest(dir);
  process.exit(0);
}

const moduleScript = argument('--module');
const magazine = argument('--magazine');
const out = argument('--out');

const fflate = path.join(here, 'node_modules', 'fflate');
if (!fs.existsSync(path.join(fflate, 'umd', 'index.js'))) {
  console.error(`site.mjs: ${fflate} is missing; run scripts/setup.sh`);
  process.exit(1);
}

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
for (const name of ['index.html', 'page.js']) fs.copyFileSync(path.join(here, name), path.join(out, name));
fs.copyFileSync(moduleScript, path.join(out, 'folio.js'));
fs.copyFileSync(path.join(fflate, 'umd', 'index.js'), path.join(out, 'fflate.js'));
fs.copyFileSync(path.join(fflate, 'LICENSE'), path.join(out, 'fflate-LICENSE.txt'));

const site = path.join(out, 'magazine');
fs.mkdirSync(site);
for (const entry of fs.readdirSync(magazine, { withFileTypes: true })) {
  if (entry.isFile() && !NOT_MAGAZINE.has(entry.name.toLowerCase())) fs.copyFileSync(path.join(magazine, entry.name), path.join(site, entry.name));
}
writeManifest(site);
