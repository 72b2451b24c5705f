// Unpacks a .zip in the page into [path, bytes], refusing it as soon as it
// unpacks to more than the limits of a published magazine (manifest.js),
// whatever sizes it claims. It fails with the Refusal that checkPath gives
// for an entry's path, or an Error whose message is 'too many', 'too large',
// 'empty', 'damaged', 'not loaded' (the unzip library, fflate.js, which is
// loaded when the first archive is opened, could not be) or, once `signal`
// aborts, 'cancelled'.
'use strict';

let folioFflate = null;

function folioUnzip(bytes, options) {
  folioFflate ??= folioLoadScript('fflate.js').catch(() => {
    folioFflate = null;
    throw new Error('not loaded');
  });
  return folioFflate.then(() => folioUnzipLoaded(bytes, options));
}

function folioUnzipLoaded(bytes, { signal, checkPath, turnMs }) {
  const { maxFiles: MAX_FILES, maxBytes: MAX_MAGAZINE_BYTES } = folioManifest.MANIFEST_RULES;
  // The archive goes in slices this small, so that one slice unpacks to a
  // megabyte at most (deflate grows a byte to 1032 at most), and the
  // page gets its turn whenever unpacking has held it for turnMs or made
  // this much (what a turn leaves behind is freed in the page's own time).
  const SLICE = 1024;
  const TURN_BYTES = 2 << 20;
  return new Promise((resolve, reject) => {
    const entries = [];
    let total = 0, failed = false, pending = 0;
    const stop = (error) => { if (!failed) { failed = true; reject(error); } };
    const unzipper = new fflate.Unzip((file) => {
      if (failed) return;
      if (entries.length + pending >= MAX_FILES) { stop(new Error('too many')); return; }
      const refused = checkPath(file.name);
      if (refused) { stop(refused); return; }
      const chunks = [];
      ++pending;
      file.ondata = (error, data, final) => {
        if (failed) return;
        if (error) { stop(new Error('damaged')); return; }
        total += data.length;
        if (total > MAX_MAGAZINE_BYTES) { file.terminate(); stop(new Error('too large')); return; }
        chunks.push(data);
        if (final) {
          const out = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
          let at = 0;
          for (const c of chunks) { out.set(c, at); at += c.length; }
          chunks.length = 0;
          if (!file.name.endsWith('/')) entries.push([file.name, out]);
          --pending;
        }
      };
      try { file.start(); } catch { stop(new Error('damaged')); }
    });
    unzipper.register(fflate.UnzipInflate);

    let at = 0;
    function slices() {
      const started = performance.now(), startTotal = total;
      try {
        if (bytes.length === 0) unzipper.push(new Uint8Array(0), true);
        while (at < bytes.length && !failed && !signal.aborted) {
          const end = Math.min(at + SLICE, bytes.length);
          unzipper.push(bytes.subarray(at, end), end === bytes.length);
          at = end;
          if (at < bytes.length && (performance.now() - started > turnMs || total - startTotal > TURN_BYTES)) {
            setTimeout(slices, 0);
            return;
          }
        }
      } catch {
        stop(new Error('damaged'));
      }
      if (signal.aborted) stop(new Error('cancelled'));
      if (failed) return;
      if (entries.length === 0 && pending === 0) stop(new Error('empty'));
      else if (pending > 0) stop(new Error('damaged'));
      else resolve(entries);
    }
    slices();
  });
}
