// Puts the browser reader's page together: the page, its scripts (its own
// and its manifest check), the module and the unzip library from node_modules. The magazine beside it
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
for (const name of ['index.html', 'page.js', 'manifest.js']) fs.copyFileSync(path.join(here, name), path.join(out, name));
fs.copyFileSync(moduleScript, path.join(out, 'folio.js'));
fs.copyFileSync(path.join(fflate, 'umd', 'index.js'), path.join(out, 'fflate.js'));
fs.copyFileSync(path.join(fflate, 'LICENSE'), path.join(out, 'fflate-LICENSE.txt'));
