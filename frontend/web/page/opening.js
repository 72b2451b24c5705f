// Opening a magazine: the last open asked wins. Every open (and Start
// again) is a request. A new one cancels the one before it: its loads are
// aborted, and at its next step it ends without a word, so that what was
// asked last is what runs. A request that fails throws a Refusal, whose
// sentence the page shows: over a running reader, which runs on under it
// (OK closes it), else as the page's error. What an open gives is written
// into the module's file system and the reader started on it.
'use strict';

function folioOpening({ status, settings, notice, reader }) {
  const { loadTimeoutMs } = settings;
  class Refusal extends Error {}
  const CANCELLED = new Error('cancelled');
  let request = null;
  let runCount = 0;

  function ask(open) {
    request?.controller.abort();
    const r = request = { controller: new AbortController(), timer: 0, stalled: null };
    open(r).catch((error) => {
      if (request !== r) return;
      refuse(error instanceof Refusal ? error.message : `The reader failed: ${error}`);
    }).finally(() => {
      clearTimeout(r.timer);
      if (request === r) request = null;
    });
  }

  // Throws CANCELLED when a later request has replaced `r`.
  function current(r) {
    if (request !== r) throw CANCELLED;
  }

  // Awaits `promise` for `r`: CANCELLED when `r` was cancelled meanwhile,
  // its stall's Refusal when it stalled, else what the promise gives.
  async function step(r, promise) {
    try {
      const value = await promise;
      current(r);
      return value;
    } catch (error) {
      current(r);
      if (r.stalled) throw new Refusal(r.stalled);
      throw error;
    }
  }

  // (Re)starts `r`'s time limit: when nothing comes for loadTimeoutMs, its
  // loads are aborted and `sentence` says so.
  function watch(r, sentence) {
    clearTimeout(r.timer);
    r.timer = setTimeout(() => {
      r.stalled = sentence;
      r.controller.abort();
    }, loadTimeoutMs);
  }

  // An error of a step as the Refusal `sentence`, unless it is already a
  // cancel or a refusal.
  function refusal(error, sentence) {
    return error === CANCELLED || error instanceof Refusal ? error : new Refusal(sentence);
  }

  function refuse(text) {
    status.message = text;
    if (reader.isRunning()) {
      notice.showNotice(text, { error: true, dismissable: true });
      return;
    }
    status.state = 'error';
    notice.showNotice(text, { error: true });
  }

  notice.onRestart(() => ask((r) => reader.inTurn(() => {
    current(r);
    reader.startRun();
  })));

  // Writes what was opened into a fresh folder of the module's file system,
  // keeping its folders, and starts the reader on the folder in it that
  // holds the magazine. `entries` are [path, bytes]; `name` names what was
  // opened. What holds no magazine is refused before the reader that runs
  // is stopped, so that it runs on.
  function openEntries(r, entries, name) {
    current(r);
    return reader.inTurn(async () => {
      const m = await step(r, reader.modulePromise);
      const root = `/magazine-${++runCount}`;
      m.FS.mkdir(root);
      for (const [path, bytes] of entries) {
        const parts = path.split('/').filter((p) => p !== '' && p !== '.');
        if (parts.length === 0 || parts.includes('..')) continue;
        let dir = root;
        for (const part of parts.slice(0, -1)) {
          dir += `/${part}`;
          if (!m.FS.analyzePath(dir).exists) m.FS.mkdir(dir);
          else if (!m.FS.isDir(m.FS.stat(dir).mode)) break;
        }
        try {
          m.FS.writeFile(`${root}/${parts.join('/')}`, bytes);
        } catch {
          // A name that is also a folder's: the folder stays.
        }
      }
      const found = reader.findMagazine(root);
      if (!found) {
        removeTree(m.FS, root);
        throw new Refusal(reader.noMagazineSentence(name));
      }
      await step(r, reader.stopRun());
      status.opened = name;
      reader.startOn(found);
    });
  }

  function removeTree(fs, path) {
    if (fs.isDir(fs.stat(path).mode)) {
      for (const name of fs.readdir(path)) if (name !== '.' && name !== '..') removeTree(fs, `${path}/${name}`);
      fs.rmdir(path);
    } else {
      fs.unlink(path);
    }
  }

  return { Refusal, CANCELLED, ask, step, watch, refusal, openEntries };
}
