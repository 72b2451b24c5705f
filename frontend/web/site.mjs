// Puts the browser reader's page together: the page, its scripts (its own,
// page/*.js, and its manifest check), the module and the unzip library from
// node_modules, all directly in the site's folder. The magazine beside it
// (magazine/, with its manifest) is folio-export's to write
// (--manifest-only), as in every site it exports.
//   node site.mjs --module BUILT_folio.js --out SITE_DIR
import fs from 'node:fs';
import path from 'node:path';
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

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
for (const name of ['index.html', 'manifest.js']) fs.copyFileSync(path.join(here, name), path.join(out, name));
const pageDir = path.join(here, 'page');
for (const name of fs.readdirSync(pageDir).filter((n) => n.endsWith('.js')))
  fs.copyFileSync(path.join(pageDir, name), path.join(out, name));
fs.copyFileSync(moduleScript, path.join(out, 'folio.js'));
fs.copyFileSync(path.join(fflate, 'umd', 'index.js'), path.join(out, 'fflate.js'));
fs.copyFileSync(path.join(fflate, 'LICENSE'), path.join(out, 'fflate-LICENSE.txt'));
// Every script the page loads is in the site.
const html = fs.readFileSync(path.join(here, 'index.html'), 'utf8');
for (const [, name] of html.matchAll(/<script src="([^"]+)"><\/script>/g)) {
  if (!fs.existsSync(path.join(out, name))) {
    console.error(`site.mjs: the page loads ${name}, which the site lacks`);
    process.exit(1);
  }
}
