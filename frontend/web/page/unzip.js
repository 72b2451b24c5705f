// Unpacks a .zip in the page into [path, bytes], refusing it as soon as it
// unpacks to more than the limits of a published magazine (manifest.js),
// whatever sizes it claims. It fails with an Error whose message is 'too
// many', 'too large', 'empty' or 'damaged'.
'use strict';

function folioUnzip(bytes) {
  const { maxFiles: MAX_FILES, maxBytes: MAX_MAGAZINE_BYTES } = folioManifest.MANIFEST_RULES;
  return new Promise((resolve, reject) => {
    const entries = [];
    let total = 0, failed = false, pending = 0, ended = false;
    const finish = () => { if (!failed && ended && pending === 0) resolve(entries); };
    const stop = (error) => { if (!failed) { failed = true; reject(error); } };
    const unzipper = new fflate.Unzip((file) => {
      if (failed) return;
      if (entries.length + pending >= MAX_FILES) { stop(new Error('too many')); return; }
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
          if (!file.name.endsWith('/')) entries.push([file.name, out]);
          --pending;
          finish();
        }
      };
      try { file.start(); } catch { stop(new Error('damaged')); }
    });
    unzipper.register(fflate.UnzipInflate);
    try {
      const step = 65536;
      for (let at = 0; at < bytes.length && !failed; at += step)
        unzipper.push(bytes.subarray(at, Math.min(at + step, bytes.length)), at + step >= bytes.length);
      if (bytes.length === 0) unzipper.push(new Uint8Array(0), true);
    } catch {
      stop(new Error('damaged'));
    }
    ended = true;
    if (!failed && entries.length === 0 && pending === 0) stop(new Error('empty'));
    finish();
    if (!failed && pending > 0) stop(new Error('damaged'));
  });
}
