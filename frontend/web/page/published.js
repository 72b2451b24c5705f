// Opening the magazine published beside the page: its folder's list of
// files (folio.json) and its files from a web server, or, from the file
// system, the same in folio-files.js.
'use strict';

function folioPublished({ settings, notice, opening, offline }) {
  const { loadTimeoutMs } = settings;
  const { checkManifest, refusalSentence } = folioManifest;
  const { Refusal, CANCELLED, step, watch, refusal, openEntries } = opening;

  // A file whose bytes are not as many as its list of files says.
  function checkSize(name, length, size) {
    if (length > size) throw new Refusal(`The magazine's file ${name} is larger than its list of files says.`);
    if (length < size) throw new Refusal(`The magazine's file ${name} is shorter than its list of files says.`);
  }

  async function fetchFile(r, url, { name, size }, onBytes) {
    let response;
    try {
      response = await step(r, fetch(url, { credentials: 'same-origin', signal: r.controller.signal }));
    } catch (error) {
      throw refusal(error, `The magazine's file ${name} cannot be loaded.`);
    }
    watch(r, r.stallSentence);
    if (!response.ok) throw new Refusal(`The magazine's file ${name} is missing.`);
    const out = new Uint8Array(size);
    let length = 0;
    const reader = response.body.getReader();
    for (;;) {
      let chunk;
      try {
        chunk = await step(r, reader.read());
      } catch (error) {
        throw refusal(error, `The magazine's file ${name} cannot be loaded.`);
      }
      if (chunk.done) break;
      watch(r, r.stallSentence);
      if (length + chunk.value.length > size) {
        reader.cancel();
        checkSize(name, length + chunk.value.length, size);
      }
      out.set(chunk.value, length);
      length += chunk.value.length;
      onBytes(chunk.value.length);
    }
    checkSize(name, length, size);
    return out;
  }

  // The magazine's list of files and its files, from a web server.
  async function loadListed(r, baseUrl, base) {
    r.stallSentence = `The magazine at ${base} stopped loading: nothing came for ${loadTimeoutMs / 1000} s.`;
    watch(r, r.stallSentence);
    let manifest;
    try {
      const response = await step(r, fetch(new URL('folio.json', baseUrl),
                                            { credentials: 'same-origin', signal: r.controller.signal }));
      if (!response.ok) throw new Error(String(response.status));
      manifest = await step(r, response.json());
    } catch (error) {
      throw refusal(error, `No magazine was found at ${base}: its list of files, folio.json, cannot be read.`);
    }
    const checked = checkManifest(manifest);
    if (!checked.ok) throw new Refusal(refusalSentence(checked, `at ${base}folio.json`));
    let done = 0;
    notice.showProgress(0, checked.bytes);
    const files = [];
    for (const f of checked.files) {
      files.push([f.name, await fetchFile(r, new URL(encodeURIComponent(f.name), baseUrl), f, (n) => {
        done += n;
        notice.showProgress(done, checked.bytes);
      })]);
    }
    clearTimeout(r.timer);
    offline.keep([new URL('folio.json', baseUrl), ...checked.files.map((f) => new URL(encodeURIComponent(f.name), baseUrl))]);
    return files;
  }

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

  async function openPublished(r, base) {
    let baseUrl;
    try {
      baseUrl = new URL(base.endsWith('/') ? base : `${base}/`, location.href);
    } catch {
      throw new Refusal(`The magazine address "${base}" is not a valid address.`);
    }
    if (baseUrl.origin !== location.origin || (location.protocol === 'file:' && baseUrl.protocol !== 'file:'))
      throw new Refusal(`The magazine must be on this page's own site; "${base}" is not.`);
    notice.showNotice(`Loading the magazine from ${base}…`);
    const files = location.protocol === 'file:' ? await loadBundled(r, baseUrl, base)
                                                : await loadListed(r, baseUrl, base);
    await openEntries(r, files, base);
  }

  return { openPublished };
}
