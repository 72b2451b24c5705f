// Opening the magazine published beside the page: its folder's list of
// files (folio.json) and its files from a web server, the reader started
// as soon as the list is known (opening.js's openArriving), or, from the
// file system, the same in folio-files.js.
'use strict';

function folioPublished({ settings, notice, opening, offline }) {
  const { loadTimeoutMs } = settings;
  const { MANIFEST_RULES, checkManifest, refusalSentence, plainText, shown } = folioManifest;
  const { Refusal, CANCELLED, step, watch, watchWhole, refusal, openEntries, openArriving } = opening;
  const seconds = loadTimeoutMs / 1000;
  // Besides the time limit on a pause, a file must come at this rate at
  // least: a server that trickles its bytes is given up too.
  const SLOWEST_BYTES_PER_SECOND = 65536;
  const LIST_MEGABYTES = MANIFEST_RULES.maxListBytes / (1 << 20);
  // Fetches stay on the page's own site: the browser refuses a redirect to
  // another one before it asks anything there.
  const NOT_LOADED = 'cannot be loaded from this site (the server failed, or sent it on to another site)';
  // The files the reader opens before its first picture (its pointer and
  // its logo): fetched first, while the module is made ready.
  const FIRST_FILES = ['c_kur.tga', 'vornlogo.sec'];

  // A file whose bytes are not as many as its list of files says.
  function checkSize(name, length, size) {
    if (length > size) throw new Refusal(`The magazine's file ${name} is larger than its list of files says.`);
    if (length < size) throw new Refusal(`The magazine's file ${name} is shorter than its list of files says.`);
  }

  // A fetch of `url` for `r`, on this site only.
  function ask(r, url) {
    return fetch(url, { credentials: 'same-origin', mode: 'same-origin', signal: r.controller.signal });
  }

  // The bytes of `name` at `url`, from the magazine at `base`, at most
  // `limit` of them: `tooMany(length)` throws past it. It fails with
  // `notLoaded` when the fetch does, `missing` when the server has no such
  // file, and with its sentence when it stalls. `asked`: the fetch, when it
  // was begun before (its time limits run from here on); `onBytes(count)`
  // follows each run of bytes that comes.
  async function load(r, url, base, name, limit, { notLoaded, missing, tooMany, asked = null, onBytes = () => {} }) {
    const stalled = `The magazine at ${base} stopped loading: nothing came for ${seconds} s of ${name}.`;
    const wholeSeconds = Math.ceil(seconds + limit / SLOWEST_BYTES_PER_SECOND);
    watch(r, stalled);
    watchWhole(r, `The magazine at ${base} stopped loading: its file ${name} did not come whole within ` +
                  `${wholeSeconds} s.`, 1000 * wholeSeconds);
    let response;
    try {
      response = await step(r, asked ?? ask(r, url));
    } catch (error) {
      throw refusal(error, notLoaded);
    }
    watch(r, stalled);
    if (!response.ok) throw new Refusal(missing);
    const chunks = [];
    let length = 0;
    const reader = response.body.getReader();
    for (;;) {
      let chunk;
      try {
        chunk = await step(r, reader.read());
      } catch (error) {
        throw refusal(error, notLoaded);
      }
      if (chunk.done) break;
      watch(r, stalled);
      if (length + chunk.value.length > limit) {
        reader.cancel();
        tooMany(length + chunk.value.length);
      }
      chunks.push(chunk.value);
      length += chunk.value.length;
      onBytes(chunk.value.length);
    }
    const out = new Uint8Array(length);
    let at = 0;
    for (const c of chunks) { out.set(c, at); at += c.length; }
    return out;
  }

  function fetchFile(r, url, base, { name, size }, asked = null, onBytes = () => {}) {
    return load(r, url, base, name, size, {
      notLoaded: `The magazine's file ${name} ${NOT_LOADED}.`,
      missing: `The magazine's file ${name} is missing.`,
      tooMany: (length) => checkSize(name, length, size),
      asked,
      onBytes,
    }).then((bytes) => {
      checkSize(name, bytes.length, size);
      return bytes;
    });
  }

  // The magazine's list of files from a web server, checked.
  async function loadList(r, baseUrl, base) {
    const unreadable = `No magazine was found at ${base}: its list of files, folio.json, cannot be read.`;
    const text = await load(r, new URL('folio.json', baseUrl), base, 'folio.json', MANIFEST_RULES.maxListBytes, {
      notLoaded: `No magazine was found at ${base}: its list of files, folio.json, ${NOT_LOADED}.`,
      missing: unreadable,
      tooMany: () => {
        throw new Refusal(`The list of files at ${base}folio.json is more than ${LIST_MEGABYTES} MB: ` +
                          'a magazine\'s list is far smaller.');
      },
    });
    clearTimeout(r.timer);
    clearTimeout(r.wholeTimer);
    let manifest;
    try {
      manifest = JSON.parse(new TextDecoder().decode(text));
    } catch {
      throw new Refusal(unreadable);
    }
    const checked = checkManifest(manifest);
    if (!checked.ok) throw new Refusal(refusalSentence(checked, `at ${base}folio.json`));
    return checked;
  }

  const fileUrl = (baseUrl, f) => new URL(encodeURIComponent(f.name), baseUrl);

  // From the file system, where pages may not fetch: the same list with
  // each file's bytes in base64, as a script beside the manifest
  // (folio-files.js) that calls folioMagazineFiles with it. A script that
  // calls it late, after its load was given up, is ignored.
  async function loadBundled(r, baseUrl, base) {
    const script = document.createElement('script');
    watch(r, `The magazine's folio-files.js at ${base} did not load within ${loadTimeoutMs / 1000} s.`);
    let bundle;
    try {
      bundle = await step(r, new Promise((resolve, reject) => {
        window.folioMagazineFiles = resolve;
        script.onerror = () => reject(new Refusal(
          'This page was opened from the file system, where the browser fetches no files, and the ' +
          'magazine carries no folio-files.js. Open its folder or .zip with the buttons above, or ' +
          'serve the site from a web server.'));
        r.controller.signal.addEventListener('abort', () => reject(CANCELLED));
        script.src = new URL('folio-files.js', baseUrl).href;
        document.head.appendChild(script);
      }));
    } finally {
      window.folioMagazineFiles = () => {};
      script.remove();
    }
    clearTimeout(r.timer);
    const checked = checkManifest(bundle);
    if (!checked.ok) throw new Refusal(refusalSentence(checked, `in ${base}folio-files.js`));
    return checked.files.map(({ name, size }, i) => {
      const data = bundle.files[i].data;
      let binary;
      try {
        if (typeof data !== 'string') throw new Error('no data');
        binary = atob(data);
      } catch {
        throw new Refusal(`The magazine's file ${name} in ${base}folio-files.js is damaged.`);
      }
      checkSize(name, binary.length, size);
      const bytes = new Uint8Array(size);
      for (let k = 0; k < size; ++k) bytes[k] = binary.charCodeAt(k);
      return [name, bytes];
    });
  }

  // From the file system every page's origin is the same, so the page
  // takes only a folder below its own there: no scheme, no host, no path
  // from the top, no "..".
  function belowPage(address, url) {
    if (/^[a-z][a-z0-9+.-]*:|^[/\\]|\\/i.test(address)) return false;
    if (address.split('/').some((part) => /^(?:\.|%2e){2}$/i.test(part))) return false;
    const folder = location.pathname.slice(0, location.pathname.lastIndexOf('/') + 1);
    return url.protocol === 'file:' && url.host === location.host && url.pathname.startsWith(folder);
  }

  async function openPublished(r, address) {
    const base = plainText(address);
    let baseUrl;
    try {
      baseUrl = new URL(address.endsWith('/') ? address : `${address}/`, location.href);
    } catch {
      throw new Refusal(`The magazine address ${shown(address)} is not a valid address.`);
    }
    if (location.protocol === 'file:' && !belowPage(address, baseUrl))
      throw new Refusal(`The magazine address ${shown(address)} must be a folder below this page: opened from ` +
                        'the file system, the page takes no other.');
    if (baseUrl.origin !== location.origin)
      throw new Refusal(`The magazine must be on this page's own site; ${shown(address)} is not.`);
    notice.showNotice(`Loading the magazine from ${base}…`);
    if (location.protocol === 'file:') {
      await openEntries(r, await loadBundled(r, baseUrl, base), address);
      return;
    }
    const checked = await loadList(r, baseUrl, base);
    let done = 0;
    const arrived = (count) => {
      done += count;
      if (!r.controller.signal.aborted) notice.showProgress(done, checked.bytes);
    };
    notice.showProgress(0, checked.bytes);
    await openArriving(r, checked.files, {
      ask: (f) => ask(r, fileUrl(baseUrl, f)),
      load: (f, asked) => fetchFile(r, fileUrl(baseUrl, f), base, f, asked, arrived),
    }, address, FIRST_FILES);
    offline.keep([new URL('folio.json', baseUrl), ...checked.files.map((f) => fileUrl(baseUrl, f))]);
  }

  return { openPublished };
}
