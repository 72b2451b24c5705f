// The browser reader's list of a published magazine's files, as the page
// reads it: folio.json from a web server, and the same list with the files'
// bytes in folio-files.js from the file system. frontend/web/manifest.js
// and the page's scripts themselves run in a Node context whose document,
// fetch, timers and module are stand-ins, and open the magazine published
// beside the page. The list is parsed and checked only there (the native build
// takes the check's limits from manifest.js, but reads no list), so it is
// fuzzed there: a mutation loop over seed lists, with libFuzzer's command
// line and final lines, so that scripts/fuzz.sh runs and reports it as it
// does the other targets.
//
//   node fuzz/manifest_fuzz.mjs [-max_total_time=S] [-runs=N] [-max_len=B] [-seed=N]
//        [-dict=FILE] [-artifact_prefix=DIR/] [-timeout=S] CORPUS_DIR [SEED_DIR...]
//   node fuzz/manifest_fuzz.mjs FILE...      (runs each file once)
//
// An input is folio.json; one that parses, one in four by a hash of it, is
// instead the list folio-files.js hands the page opened from the file
// system (or, for some, that script is missing or never calls back). The
// stand-in server holds every file the list names, of the size it says,
// but for some names (by a hash of the name) it has none, a file one byte
// longer or shorter, or one that never comes; it has no file over 1 MB, and
// folio.json is the list. A load waiting on nothing but the page's time
// limit gets it at once. Checked against a model of what docs/web.md says:
// JSON that does not parse cannot be read; a list that breaks a rule (not
// a list of names with whole sizes, more than 4096 files, a name that is
// not plain, two names equal but for letter case, more than 32 MB) is
// refused in the sentence of a rule it breaks, and nothing more is loaded;
// else, from the file system, the files are taken in order until one is
// damaged, longer or shorter than said, which stops with its sentence, and
// else they are written inside the run's folder, and the reader runs when
// one of them is one of the stand-in module's own files (else it holds no
// magazine); from a server, a list with none of those files holds no
// magazine (nothing more loaded but the files the reader opens first,
// asked for at once), and else the files are loaded in order, the reader's
// first files (c_kur.tga, vornlogo.sec) before the others, until one is missing, longer
// or shorter than said, or never comes, which stops with its sentence:
// when it is one of the first files, before the reader runs and with
// nothing written, else after, with the files loaded before it written;
// and else exactly those files, with the bytes served, are written into
// the module's file system, inside the run's folder, and the reader runs.
// Also: no other error escapes, no promise is left
// rejected, the page settles, and its bar never shows more than the total.
// Inputs that give a new outcome, or a new kind of entry for an outcome,
// are kept in the corpus.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { Worker, isMainThread, workerData } from 'node:worker_threads';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.join(here, '..', 'frontend', 'web');
const manifestScript = new vm.Script(fs.readFileSync(path.join(web, 'manifest.js'), 'utf8'), { filename: 'manifest.js' });
// The page's own scripts, in the order the page loads them: all but the
// last define its parts; the last puts them together and opens the
// magazine, once for each input.
const pageScripts = [...fs.readFileSync(path.join(web, 'index.html'), 'utf8').matchAll(/<script src="([^"]+)"(?: defer)?><\/script>/g)]
  .map(([, name]) => name).filter((name) => fs.existsSync(path.join(web, 'page', name)))
  .map((name) => new vm.Script(fs.readFileSync(path.join(web, 'page', name), 'utf8'), { filename: name }));
const page = pageScripts.pop();

const ORIGIN = 'http://reader.test';
const BASE = 'magazine/';
const MAX_FILES = 4096;
const MAX_BYTES = 32 * 1024 * 1024;
const MAX_NAME = 255;
const SERVED_LIMIT = 1 << 20;
// The stand-in module's own files: a folder holding one of them (in any
// letter case) holds a magazine.
const READERS_FILES = ['menu.tga', 'vornlogo.sec'];
// The files the page loads first, before the reader starts.
const FIRST_FILES = ['c_kur.tga', 'vornlogo.sec'];
const pattern = new Uint8Array(65536).map((_, i) => (i * 7 + 3) & 255);

// --- The options, as libFuzzer takes them ---

const flags = { max_total_time: 0, runs: -1, max_len: 16384, seed: 0, dict: '', artifact_prefix: './', timeout: 30 };
const paths = [];
for (const arg of process.argv.slice(2)) {
  const match = /^-([a-z_]+)=(.*)$/.exec(arg);
  if (!match) paths.push(arg);
  else if (match[1] in flags) flags[match[1]] = typeof flags[match[1]] === 'number' ? Number(match[2]) : match[2];
}

let state = (flags.seed || Date.now()) >>> 0;
function random(n) {  // xorshift32, an integer in [0, n)
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return n > 0 ? state % n : 0;
}

function readDictionary(file) {
  if (!file) return [];
  const tokens = [];
  for (const line of fs.readFileSync(file, 'latin1').split('\n')) {
    const match = /^\s*(?:\w+=)?"(.*)"\s*$/.exec(line);
    if (!match) continue;
    const text = match[1].replace(/\\x([0-9a-fA-F]{2})|\\(.)/g, (_, hex, c) => (hex ? String.fromCharCode(parseInt(hex, 16)) : c));
    tokens.push(Buffer.from(text, 'latin1'));
  }
  return tokens;
}
const dictionary = readDictionary(flags.dict);

function hash(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; ++i) h = Math.imul(h ^ (typeof text === 'string' ? text.charCodeAt(i) : text[i]), 16777619) >>> 0;
  return h;
}

function parse(text) {
  try { return { value: JSON.parse(new TextDecoder().decode(text)) }; } catch { return null; }
}

// How the input is read: 'listed' (folio.json from a server), else from the
// file system: 'bundled' (folio-files.js calls back with the list),
// 'no script' (there is none), 'silent' (it never calls back).
function modeOf(text) {
  if (!parse(text) || hash(text) % 4 !== 1) return 'listed';
  const kind = hash(text) % 32;
  return kind === 5 ? 'no script' : kind === 9 ? 'silent' : 'bundled';
}

// The server's file under a name the list gives with `size`: folio.json is
// the list itself; else, by the name, none, one byte more or less, one that
// never comes ('hung'), or `size` bytes; none over 1 MB.
function servedFile(name, size, text) {
  if (name === 'folio.json') return text;
  if (!Number.isSafeInteger(size) || size < 0) return null;
  const kind = hash(name) % 8;
  if (kind === 0 || size > SERVED_LIMIT) return null;
  if (kind === 3) return 'hung';
  const n = kind === 1 ? size + 1 : kind === 2 && size > 0 ? size - 1 : size;
  const out = new Uint8Array(n);
  for (let at = 0; at < n; at += pattern.length) out.set(pattern.subarray(0, Math.min(pattern.length, n - at)), at);
  return out;
}

// --- The page's world ---

function element() {
  return {
    hidden: false, textContent: '', value: '', max: 0, style: {},
    classList: { toggle() {}, add() {}, remove() {} },
    addEventListener() {}, focus() {}, setPointerCapture() {}, requestFullscreen() {}, remove() {},
    // The text layer's and the reading view's calls.
    append() {}, replaceChildren() {}, setAttribute() {}, removeAttribute() {}, dataset: {},
    closest: () => null, contains: () => false, querySelector: () => null, querySelectorAll: () => [],
    getBoundingClientRect: () => ({ width: 640, height: 480, left: 0, top: 0 }),
    getContext: () => ({ createImageData: () => ({ data: new Uint8Array(4) }), putImageData() {}, drawImage() {} }),
  };
}

const timers = new Map();
let nextTimer = 0;
const context = vm.createContext({
  URL, URLSearchParams, TextDecoder, TextEncoder, AbortController, atob, console, performance,
  // A timer of no delay is the page's next turn; any other is a time limit.
  setTimeout: (callback, ms) => {
    if (!ms) { setImmediate(callback); return 0; }
    timers.set(++nextTimer, callback);
    return nextTimer;
  },
  clearTimeout: (id) => { timers.delete(id); },
  HTMLInputElement: class {},
});
context.window = context;
manifestScript.runInContext(context);
for (const script of pageScripts) script.runInContext(context);

// One run of the page on `text`; what it did.
async function runPage(text, mode) {
  const run = { fetched: [], written: new Map(), dirs: new Set(), barOver: false, ran: false, timedOut: false };
  const files = new Map();  // path -> bytes, in the module's file system
  const module = {
    FS: {
      mkdir(dir) {
        if (run.dirs.has(dir) || files.has(dir)) throw new Error('exists');
        run.dirs.add(dir);
      },
      analyzePath: (p) => ({ exists: run.dirs.has(p) || files.has(p) }),
      stat: (p) => ({ mode: run.dirs.has(p) ? 0o040755 : 0o100644 }),
      lstat: (p) => ({ mode: run.dirs.has(p) ? 0o040755 : 0o100644 }),
      readdir: (dir) => ['.', '..', ...[...run.dirs, ...files.keys()]
        .filter((p) => p.startsWith(`${dir}/`) && !p.slice(dir.length + 1).includes('/'))
        .map((p) => p.slice(dir.length + 1))],
      unlink: (p) => { files.delete(p); },
      rmdir: (p) => { run.dirs.delete(p); },
      isDir: (mode) => (mode & 0o170000) === 0o040000,
      writeFile(p, bytes) {
        if (run.dirs.has(p)) throw new Error('a folder');
        files.set(p, bytes);
        run.written.set(p, bytes);
      },
    },
    ccall(name) {
      if (name === 'folio_key_codes') return '{}';
      if (name === 'folio_scroll_step_pixels') return 16;
      if (name === 'folio_text_panel') return '[0,0,61,27,8,16]';  // the text panel's place and cells
      if (name === 'folio_page_shared') return 0;  // what the page shares with the module: in HEAPU8
      if (name === 'folio_run') { run.ran = true; return Promise.resolve(0); }
      throw new Error(`no function ${name}`);
    },
    // The calls made while a run waits, with their texts in the memory.
    HEAPU8: new Uint8Array(0),
    _folio_text_buffer(bytes) {
      module.HEAPU8 = new Uint8Array(2 * (bytes + 1) + 4096);
      return 0;
    },
    _folio_holds_magazine: () => 1,
    _folio_magazine_files: () => textOut(JSON.stringify(READERS_FILES), 0),
    _folio_no_magazine_sentence: (at) => {
      const name = textIn(at);
      return textOut(`${name} holds no magazine.`, at + new TextEncoder().encode(name).length + 1);
    },
  };
  function textIn(at) {
    let end = at;
    while (module.HEAPU8[end] !== 0) ++end;
    return new TextDecoder().decode(module.HEAPU8.subarray(at, end));
  }
  function textOut(text, at) {
    const bytes = new TextEncoder().encode(text);
    if (module.HEAPU8.length < at + bytes.length + 1) {
      const grown = new Uint8Array(at + bytes.length + 1);
      grown.set(module.HEAPU8.subarray(0, Math.min(module.HEAPU8.length, at)));
      module.HEAPU8 = grown;
    }
    module.HEAPU8.set(bytes, at);
    module.HEAPU8[at + bytes.length] = 0;
    return at;
  }
  // What the server holds: by the names the list gives, if it gives any.
  const sizes = new Map();
  const list = parse(text)?.value;
  if (list && Array.isArray(list.files))
    for (const f of list.files) if (f && typeof f.name === 'string' && !sizes.has(f.name)) sizes.set(f.name, f.size);
  function serve(url, signal) {
    run.fetched.push(url.href);
    const name = decodeURIComponent(url.pathname.slice(`/${BASE}`.length));
    const bytes = url.origin === ORIGIN && url.pathname.startsWith(`/${BASE}`) && servedFile(name, sizes.get(name), text);
    // A file that never comes, until the load is aborted, as fetch is.
    if (bytes === 'hung')
      return new Promise((_, reject) => signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    if (!bytes) return Promise.resolve({ ok: false, status: 404 });
    let at = 0;
    return Promise.resolve({
      ok: true,
      json: async () => JSON.parse(new TextDecoder().decode(bytes)),
      body: {
        getReader: () => ({
          read: async () => {
            if (at >= bytes.length) return { done: true };
            const n = Math.min(65536, bytes.length - at);
            at += n;
            return { done: false, value: bytes.subarray(at - n, at) };
          },
          cancel() {},
        }),
      },
    });
  }
  const progress = element();
  let barValue = 0;
  Object.defineProperty(progress, 'value', {
    get: () => barValue,
    set: (v) => { barValue = v; if (v > progress.max) run.barOver = true; },
  });
  const elements = { progress };
  const fromFiles = mode !== 'listed';
  const world = {
    location: fromFiles ? { search: '', hash: '', pathname: '/site/index.html', href: 'file:///site/index.html',
                            origin: 'null', protocol: 'file:', host: '' }
                        : { search: '', hash: '', pathname: '/index.html', href: `${ORIGIN}/index.html`, origin: ORIGIN,
                            protocol: 'http:', host: new URL(ORIGIN).host },
    // The place's address and storage, and no service workers.
    history: { state: null, pushState() {}, replaceState() {} },
    localStorage: { getItem: () => null, setItem() {} },
    navigator: {},
    document: {
      getElementById: (id) => (elements[id] ??= element()),
      addEventListener() {},
      createElement: () => element(),
      head: {
        append() {},  // the tab's icon
        appendChild(script) {
          // The module's bytes, for a page from the file system: the stand-in
          // module needs none.
          if (script.src === 'folio-wasm.js') {
            queueMicrotask(() => context.folioModuleBytes(''));
            return;
          }
          run.fetched.push(script.src);
          if (mode === 'no script') queueMicrotask(() => script.onerror());
          else if (mode === 'bundled') queueMicrotask(() => context.folioMagazineFiles(parse(text).value));
        },
      },
    },
    // The module's code: the stand-in module needs none.
    fetch: (url, options) => (String(url) === 'folio.wasm' ? Promise.resolve({ ok: true, clone() { return this; } })
                                                            : serve(new URL(String(url)), options?.signal)),
    WebAssembly: { compileStreaming: async () => ({}), compile: async () => ({}) },
    createFolioModule: async () => module,
    addEventListener() {},
    devicePixelRatio: 1,
    ResizeObserver: class { observe() {} },
    requestAnimationFrame: () => 0,
    cancelAnimationFrame() {},
  };
  Object.assign(context, world);
  timers.clear();
  try {
    page.runInContext(context);
  } catch (error) {
    run.threw = String(error);
    return run;
  }
  const status = context.folio;
  const settled = () => (status.state === 'ended' || status.state === 'error') && status.arriving === 0;
  for (let turn = 0; turn < 100 && !settled(); ++turn) {
    await new Promise((resolve) => setImmediate(resolve));
    // Waiting on nothing but a time limit: it passes.
    if (turn % 10 === 9 && timers.size > 0) {
      run.timedOut = true;
      for (const [id, callback] of [...timers]) { timers.delete(id); callback(); }
    }
  }
  run.status = status;
  return run;
}

// --- The model: what docs/web.md says the page does ---

const PLAIN = /^[A-Za-z0-9._-]+$/;
function plain(name) { return PLAIN.test(name) && name !== '.' && name !== '..' && name.length <= MAX_NAME; }
// A name in a sentence: quoted, cut after 64 characters, and every one but
// printable ASCII, the markup's and the quotes' as its \uXXXX code.
function shown(name) {
  const escape = (text) => text.replace(/[^\x20-\x7e]|[<>&"'`\\]/g,
                                        (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
  return `"${escape(name.slice(0, 64))}${name.length > 64 ? '…' : ''}"`;
}

// Every sentence a list may be refused in: one for each rule it breaks.
function refusals(list, where) {
  const damaged = `The list of files ${where} is damaged: it is not a list of names with their sizes.`;
  if (list === null || typeof list !== 'object' || !Array.isArray(list.files)) return [damaged];
  const out = [];
  if (list.files.length > MAX_FILES)
    out.push(`The list of files ${where} names ${list.files.length} files, more than the ${MAX_FILES} the reader takes.`);
  const seen = new Map();
  let bytes = 0, form = false;
  for (const f of list.files) {
    if (f === null || typeof f !== 'object' || typeof f.name !== 'string' || !Number.isSafeInteger(f.size) || f.size < 0) {
      form = true;
      continue;
    }
    if (!plain(f.name)) {
      out.push(`The list of files ${where} names ${shown(f.name)}, which is not a plain file name of at most ${MAX_NAME} characters.`);
      continue;
    }
    const key = f.name.toLowerCase();
    if (seen.has(key))
      out.push(`The list of files ${where} names both ${shown(seen.get(key))} and ${shown(f.name)}, which differ only in letter case.`);
    else
      seen.set(key, f.name);
    bytes += f.size;
  }
  if (form) out.push(damaged);
  if (bytes > MAX_BYTES) out.push(`The files listed ${where} come to more than 32 MB, more than the reader takes.`);
  return out;
}

// What the page does with `text` read as `mode`: {outcome, sentences (one
// of which it says), list (the files it loads, in order, each with what it
// gets), stop (the index of the file that stops it)}.
function expected(text, mode) {
  if (mode === 'no script') return { outcome: 'no script', sentences: ['This page was opened from the file system, where'] };
  if (mode === 'silent') return { outcome: 'silent', sentences: [`The magazine's folio-files.js at ${BASE} did not load within 30 s.`] };
  const parsed = parse(text);
  if (!parsed) return { outcome: 'unreadable', sentences: [`No magazine was found at ${BASE}: its list of files, folio.json, cannot be read.`] };
  const list = parsed.value;
  const where = mode === 'bundled' ? `in ${BASE}folio-files.js` : `at ${BASE}folio.json`;
  const refused = refusals(list, where);
  if (refused.length > 0) return { outcome: 'refused', sentences: refused };
  const files = list.files.map((f, i) => {
    if (mode !== 'bundled') return { name: f.name, size: f.size, bytes: servedFile(f.name, f.size, text) };
    const data = list.files[i].data;
    let binary = null;
    try { if (typeof data === 'string') binary = atob(data); } catch { binary = null; }
    return { name: f.name, size: f.size, bytes: binary === null ? 'damaged' : Uint8Array.from(binary, (c) => c.charCodeAt(0)) };
  });
  const magazine = files.some(({ name }) => READERS_FILES.includes(name.toLowerCase()));
  const first = (f) => FIRST_FILES.indexOf(f.name.toLowerCase());
  const firstFiles = files.filter((f) => first(f) >= 0).sort((a, b) => first(a) - first(b));
  if (mode !== 'bundled' && !magazine)
    return { outcome: 'no magazine', sentences: [`${BASE} holds no magazine.`], files, order: firstFiles, early: true };
  // The order in which they are loaded; `early`: whether the one that
  // stops them came before the reader started.
  const order = mode === 'bundled' ? files : [...firstFiles, ...files.filter((f) => first(f) < 0)];
  for (let i = 0; i < order.length; ++i) {
    const { name, size, bytes } = order[i];
    const stop = (outcome, sentence) => ({ outcome, sentences: [sentence], files, order, stop: i,
                                           early: i < firstFiles.length });
    if (bytes === null) return stop('missing', `The magazine's file ${name} is missing.`);
    if (bytes === 'hung') return stop('stalled', `The magazine at ${BASE} stopped loading: nothing came for 30 s of ${name}.`);
    if (bytes === 'damaged') return stop('damaged', `The magazine's file ${name} in ${BASE}folio-files.js is damaged.`);
    if (bytes.length > size) return stop('longer', `The magazine's file ${name} is larger than its list of files says.`);
    if (bytes.length < size) return stop('shorter', `The magazine's file ${name} is shorter than its list of files says.`);
  }
  if (!magazine) return { outcome: 'no magazine', sentences: [`${BASE} holds no magazine.`], files, order };
  return { outcome: 'runs', sentences: [], files, order };
}

// The kinds of entries a list holds: what makes two inputs differ.
function nameKind(name) {
  if (name === '') return 'empty';
  if (name === '.' || name === '..') return 'dots';
  if (name.length > MAX_NAME) return 'long';
  if (PLAIN.test(name)) return 'plain';
  for (const [kind, test] of [['slash', /\//], ['backslash', /\\/], ['nul', /\0/], ['surrogate', /[\ud800-\udfff]/],
    ['control', /[\x01-\x1f\x7f]/], ['blank', /\s/], ['ascii', /[\x21-\x7e]/]])
    if (test.test(name)) return kind;
  return 'unicode';
}

function shapes(text) {
  const parsed = parse(text);
  if (!parsed) return ['unparsed'];
  const list = parsed.value;
  if (list === null || typeof list !== 'object') return [list === null ? 'null' : typeof list];
  if (!Array.isArray(list.files)) return [`files:${typeof list.files}`];
  const kinds = new Set();
  for (const f of list.files.slice(0, 64)) {
    if (f === null || typeof f !== 'object') { kinds.add(`entry:${f === null ? 'null' : typeof f}`); continue; }
    const name = typeof f.name !== 'string' ? `name:${typeof f.name}` : `name:${nameKind(f.name)}`;
    const size = typeof f.size !== 'number' ? `size:${typeof f.size}` : `size:${Number.isSafeInteger(f.size) ? Math.sign(f.size) : 'odd'}`;
    const data = 'data' in f ? `data:${typeof f.data}` : '';
    kinds.add(`${name}/${size}/${data}`);
  }
  const count = list.files.length;
  return [`files:${count === 0 ? 0 : count === 1 ? 1 : count <= 4 ? 'few' : count <= MAX_FILES ? 'many' : 'too many'}`, ...kinds];
}

// Every check of one input; a reason when one fails.
async function check(text) {
  const mode = modeOf(text);
  const model = expected(text, mode);
  const run = await runPage(text, mode);
  if (run.threw) return { fault: `the page threw: ${run.threw}` };
  const { status } = run;
  if (status.state !== 'ended' && status.state !== 'error') return { fault: `the page did not settle (${status.state})` };
  if (status.message.startsWith('The reader failed')) return { fault: `an error escaped: ${status.message}` };
  if (run.barOver) return { fault: 'the bar shows more than the total' };
  for (const url of run.fetched) {
    const u = new URL(url);
    const inside = mode === 'listed' ? u.origin === ORIGIN && u.pathname.startsWith(`/${BASE}`)
                                     : u.protocol === 'file:' && u.pathname.startsWith(`/site/${BASE}`);
    if (!inside || u.pathname.slice(u.pathname.indexOf(BASE) + BASE.length).includes('/'))
      return { fault: `a load outside the magazine's folder: ${url}` };
  }
  for (const p of [...run.dirs, ...run.written.keys()]) {
    const parts = p.split('/');
    if (parts[0] !== '' || parts[1] !== 'magazine-1' || parts.slice(1).some((x) => x === '' || x === '.' || x === '..'))
      return { fault: `a write outside the run's folder: ${p}` };
  }
  const outcome = `${mode}/${model.outcome}/${status.state}`;
  const features = [outcome, ...shapes(text).map((shape) => `${outcome}/${shape}`)];
  if (model.outcome !== 'runs') {
    if (status.state !== 'error' || !model.sentences.some((s) => status.message.startsWith(s)))
      return { fault: `a list that is ${model.outcome} gave "${status.state}: ${status.message}", not "${model.sentences[0]}"` };
  } else if (!(status.state === 'ended' && run.ran)) {
    return { fault: `the magazine's files gave "${status.state}: ${status.message}"` };
  }
  // What was loaded, and what written: from the file system, all the files
  // when the list's files are whole (a magazine or not); from a server,
  // those loaded before the one that stopped them, once the reader runs.
  let written = [];
  if (model.order && mode === 'listed') {
    const loaded = run.fetched.slice(1).map((url) => decodeURIComponent(new URL(url).pathname.slice(BASE.length + 1)));
    // The first files are all asked for at once, as soon as the list is
    // checked (with no magazine too: before the module says so).
    const order = model.order.map((f) => f.name);
    const firstCount = model.order.filter((f) => FIRST_FILES.includes(f.name.toLowerCase())).length;
    const wanted = model.stop === undefined ? order : order.slice(0, Math.max(model.stop + 1, firstCount));
    if (loaded.join('/') !== wanted.join('/')) return { fault: `loaded ${loaded} rather than ${wanted}` };
    if (model.outcome === 'runs') written = model.order;
    else if (model.outcome !== 'no magazine' && !model.early) written = model.order.slice(0, model.stop);
    if (run.ran !== (model.outcome === 'runs' || (model.stop !== undefined && !model.early)))
      return { fault: run.ran ? 'the reader ran on files that failed first' : 'the reader did not run' };
  } else if (mode === 'listed' && run.fetched.length > 1) {
    return { fault: 'a list that is refused loaded files' };
  } else if (model.outcome === 'runs' || model.outcome === 'no magazine') {
    written = model.files;
  }
  if (run.written.size !== written.length) return { fault: `${run.written.size} files written, not ${written.length}` };
  for (const f of written) {
    const bytes = run.written.get(`/magazine-1/${f.name}`);
    if (!bytes || Buffer.compare(Buffer.from(bytes), Buffer.from(f.bytes)) !== 0)
      return { fault: `the file ${f.name} was not written as served` };
  }
  return { features };
}

// --- Mutations ---

const INTERESTING_NUMBERS = [0, 1, -1, 255, 256, 4096, 4097, 65535, 307986, 1048576, 33554432, 33554433,
  9007199254740991, 9007199254740992, 1.5, -0, 1e308, 1e400];
const INTERESTING_STRINGS = ['', '.', '..', 'uvodnik.txt', 'MENU.TGA', 'menu.tga', 'a/b', '../x', 'a\\b', 'a\u0000b',
  'x'.repeat(255), 'x'.repeat(256), '\ud800', 'é.txt', '\u212a', 'a b', '%2e%2e', '?x', '#x', 'folio.json'];

function mutateValue(value, depth = 0) {
  const pick = random(12);
  if (pick === 0) return INTERESTING_NUMBERS[random(INTERESTING_NUMBERS.length)];
  if (pick === 1) return INTERESTING_STRINGS[random(INTERESTING_STRINGS.length)];
  if (pick === 2) return [null, true, false, [], {}, '7'][random(6)];
  if (Array.isArray(value) && value.length > 0 && depth < 6) {
    const i = random(value.length);
    const copy = value.slice();
    const op = random(4);
    if (op === 0) copy.splice(i, 1);
    else if (op === 1) copy.splice(i, 0, structuredClone(value[random(value.length)]));
    else if (op === 2) copy.push(...value.slice(0, random(value.length) + 1).map((v) => structuredClone(v)));
    else copy[i] = mutateValue(copy[i], depth + 1);
    return copy;
  }
  if (Array.isArray(value)) return [{ name: INTERESTING_STRINGS[random(INTERESTING_STRINGS.length)], size: random(400) }];
  if (value !== null && typeof value === 'object' && depth < 6) {
    const copy = { ...value };
    const keys = Object.keys(copy);
    const op = random(3);
    if (op === 0 && keys.length > 0) delete copy[keys[random(keys.length)]];
    else if (op === 1) copy[['name', 'size', 'files', '__proto__', 'extra'][random(5)]] = mutateValue(undefined, depth + 1);
    else if (keys.length > 0) { const k = keys[random(keys.length)]; copy[k] = mutateValue(copy[k], depth + 1); }
    return copy;
  }
  if (typeof value === 'string') {
    const chars = [...value];
    chars.splice(random(chars.length + 1), random(2), ['/', '\\', '\u0000', '.', 'A', '\ud800', ' '][random(7)]);
    return chars.join('');
  }
  if (typeof value === 'number') return [value + 1, value - 1, value * 2, -value, value + 0.5][random(5)];
  return INTERESTING_NUMBERS[random(INTERESTING_NUMBERS.length)];
}

function mutate(input, corpus) {
  let bytes = Buffer.from(input);
  for (let n = 1 + random(3); n > 0; --n) {
    const op = random(9);
    const at = random(bytes.length + 1);
    if (op <= 2) {
      let value;
      try { value = JSON.parse(bytes.toString('utf8')); } catch { value = undefined; }
      if (value !== undefined) { bytes = Buffer.from(JSON.stringify(mutateValue(value))); continue; }
    }
    if (op === 3 && bytes.length > 0) bytes[random(bytes.length)] ^= 1 << random(8);
    else if (op === 4 && bytes.length > 0) bytes[random(bytes.length)] = random(256);
    else if (op === 5 && dictionary.length > 0)
      bytes = Buffer.concat([bytes.subarray(0, at), dictionary[random(dictionary.length)], bytes.subarray(at)]);
    else if (op === 6 && bytes.length > 0) {
      const end = Math.min(bytes.length, at + 1 + random(16));
      bytes = Buffer.concat([bytes.subarray(0, at), bytes.subarray(end)]);
    } else if (op === 7 && bytes.length > 0) {
      const from = random(bytes.length), length = 1 + random(Math.min(64, bytes.length - from));
      bytes = Buffer.concat([bytes.subarray(0, at), bytes.subarray(from, from + length), bytes.subarray(at)]);
    } else if (op === 8) {
      const other = corpus[random(corpus.length)];
      bytes = Buffer.concat([bytes.subarray(0, at), other.subarray(random(other.length + 1))]);
    } else {
      bytes = Buffer.concat([bytes.subarray(0, at), Buffer.from([random(256)]), bytes.subarray(at)]);
    }
  }
  const limit = Math.max(flags.max_len, input.length);
  return bytes.length > limit ? bytes.subarray(0, limit) : bytes;
}

// --- The loop ---

function sha1(bytes) { return crypto.createHash('sha1').update(bytes).digest('hex'); }

let failed = false;
process.on('unhandledRejection', (reason) => {
  console.error(`folio fuzz: a promise was left rejected: ${reason}`);
  failed = true;
});

async function runOne(bytes) {
  const result = await check(bytes);
  if (failed && !result.fault) return { fault: 'a promise was left rejected' };
  return result;
}

function finding(bytes, fault) {
  const file = `${flags.artifact_prefix}crash-${sha1(bytes)}`;
  fs.writeFileSync(file, bytes);
  console.error(`folio fuzz: ${fault}`);
  console.error(`==ERROR: the manifest fuzzer found a fault; the input is in ${file}`);
}

async function main() {
  const start = process.hrtime.bigint();
  const elapsed = () => Number(process.hrtime.bigint() - start) / 1e9;
  if (paths.length > 0 && paths.every((p) => fs.statSync(p).isFile())) {
    for (const p of paths) {
      const result = await runOne(fs.readFileSync(p));
      if (result.fault) { finding(fs.readFileSync(p), result.fault); process.exit(1); }
      console.error(`Executed ${p}: ${result.features[0]}`);
    }
    return;
  }
  const [out, ...seedDirs] = paths;
  const corpus = [];
  const features = new Set();
  let executed = 0, added = 0;
  const stats = () => {
    const seconds = Math.max(elapsed(), 1e-9);
    console.error(`stat::number_of_executed_units: ${executed}`);
    console.error(`stat::average_exec_per_sec:     ${Math.round(executed / seconds)}`);
    console.error(`stat::new_units_added:          ${added}`);
  };
  const take = async (bytes, keep) => {
    watch.input.set(bytes.subarray(0, watch.input.length));
    Atomics.store(watch.beat, 1, Math.min(bytes.length, watch.input.length));
    Atomics.add(watch.beat, 0, 1);
    const result = await runOne(bytes);
    ++executed;
    if (result.fault) { finding(bytes, result.fault); stats(); process.exit(1); }
    const fresh = result.features.filter((feature) => !features.has(feature));
    if (fresh.length > 0) {
      for (const feature of fresh) features.add(feature);
      corpus.push(bytes);
      if (keep && out) { fs.writeFileSync(path.join(out, sha1(bytes)), bytes); ++added; }
    }
  };
  for (const dir of [out, ...seedDirs].filter(Boolean)) {
    for (const name of fs.readdirSync(dir).sort()) await take(fs.readFileSync(path.join(dir, name)), false);
  }
  if (corpus.length === 0) corpus.push(Buffer.from('{"files": []}'));
  console.error(`INFO: ${corpus.length} inputs with ${features.size} outcomes from the corpus`);
  let report = 1;
  while ((flags.runs < 0 || executed < flags.runs) && (flags.max_total_time <= 0 || elapsed() < flags.max_total_time)) {
    await take(mutate(corpus[random(corpus.length)], corpus), true);
    if (executed >= report) {
      console.error(`#${executed}\tcorp: ${corpus.length} outcomes: ${features.size} exec/s: ${Math.round(executed / elapsed())}`);
      report *= 2;
    }
  }
  console.error(`Done ${executed} runs in ${Math.round(elapsed())} second(s)`);
  stats();
}

// The loop runs in a worker; this thread stops it when one input takes
// longer than -timeout seconds, and keeps that input.
const kWatchedBytes = 1 << 22;
let watch;
if (isMainThread) {
  const shared = new SharedArrayBuffer(8 + kWatchedBytes);
  const beat = new Int32Array(shared, 0, 2);
  const worker = new Worker(fileURLToPath(import.meta.url), { argv: process.argv.slice(2), workerData: shared });
  let last = -1, since = Date.now();
  const timer = setInterval(() => {
    const now = Atomics.load(beat, 0);
    if (now !== last) { last = now; since = Date.now(); return; }
    if (Date.now() - since < flags.timeout * 1000) return;
    const bytes = Buffer.from(new Uint8Array(shared, 8, Atomics.load(beat, 1)));
    const file = `${flags.artifact_prefix}timeout-${sha1(bytes)}`;
    fs.writeFileSync(file, bytes);
    console.error(`==ERROR: an input took more than ${flags.timeout} s; it is in ${file}`);
    worker.terminate().then(() => process.exit(1));
  }, 1000);
  worker.on('exit', (code) => { clearInterval(timer); process.exitCode = code; });
} else {
  watch = { beat: new Int32Array(workerData, 0, 2), input: new Uint8Array(workerData, 8) };
  await main();
}
