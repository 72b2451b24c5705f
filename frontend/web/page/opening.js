// Opening a magazine: the last open asked wins. Every open (and Start
// again) is a request. A new one cancels the one before it: its loads are
// aborted, and at its next step it ends without a word, so that what was
// asked last is what runs. A request that fails throws a Refusal, whose
// sentence the page shows: over a running reader, which runs on under it
// (OK closes it), else as the page's error. What an open gives is written
// into the module's file system and the reader started on it. A published
// magazine's reader starts before all its files have come: from then on
// its request is the reader's arrival of files, which a later open ends
// only when it replaces the reader.
'use strict';

function folioOpening({ status, settings, notice, screen, reader }) {
  const { loadTimeoutMs } = settings;
  // What is opened may nest its files this deep and name them this long at
  // most: a magazine's archive has a folder or two, and deeper paths only
  // cost the module's file system time.
  const MAX_FOLDERS = 16;
  const MAX_PATH_BYTES = 1024;
  class Refusal extends Error {}
  const CANCELLED = new Error('cancelled');
  let request = null;
  let arrival = null;  // the request whose files still come into the running reader's folder
  let runCount = 0;
  let shownRoot = null;  // the folder of the magazine the reader runs on (or ran on last)

  function ask(open) {
    if (request !== arrival) request?.controller.abort();
    const r = request = { controller: new AbortController(), timer: 0, wholeTimer: 0, stalled: null, arriving: false };
    open(r).catch((error) => {
      if (error === CANCELLED || (request !== r && !r.arriving)) return;
      refuse(error instanceof Refusal ? error.message : `The reader failed: ${error}`);
    }).finally(() => {
      clearTimeout(r.timer);
      clearTimeout(r.wholeTimer);
      if (request === r) request = null;
    });
  }

  // Throws CANCELLED when a later request has replaced `r` (an arrival:
  // when a later open has replaced its reader).
  function current(r) {
    if (r.arriving ? r.controller.signal.aborted && !r.stalled : request !== r) throw CANCELLED;
  }

  // A new reader is to start: the files of the one before it stop coming.
  function endArrival() {
    arrival?.controller.abort();
    arrival = null;
    status.arriving = 0;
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

  function stall(r, sentence) {
    r.stalled ??= sentence;
    r.controller.abort();
  }

  // (Re)starts `r`'s time limit: when nothing comes for loadTimeoutMs, its
  // loads are aborted and `sentence` says so (a function: the sentence it
  // gives then).
  function watch(r, sentence) {
    clearTimeout(r.timer);
    r.timer = setTimeout(() => stall(r, typeof sentence === 'function' ? sentence() : sentence), loadTimeoutMs);
  }

  // Starts `r`'s limit for one whole file, which a trickle of bytes does
  // not put off: when it passes, `sentence` says so.
  function watchWhole(r, sentence, milliseconds) {
    clearTimeout(r.wholeTimer);
    r.wholeTimer = setTimeout(() => stall(r, sentence), milliseconds);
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

  const pathParts = (path) => path.split('/').filter((p) => p !== '' && p !== '.');

  // The Refusal of `what` (a sentence's subject) for an entry's path past
  // the limits, or null; checked before anything is written.
  function pathRefusal(path, what) {
    const folders = pathParts(path).length - 1;
    if (folders > MAX_FOLDERS) {
      return new Refusal(`${what} holds a file ${folders} folders deep, more than the ${MAX_FOLDERS} ` +
                         'the reader takes.');
    }
    const bytes = new TextEncoder().encode(path).length;
    if (bytes > MAX_PATH_BYTES)
      return new Refusal(`${what} holds a path of ${bytes} bytes, more than the ${MAX_PATH_BYTES} the reader takes.`);
    return null;
  }

  // The folder under `root` that holds the magazine: `root` itself, else
  // the shallowest folder in it that does, the first by name (in byte
  // order); null when none does. `written` are the parts of the paths
  // written. Only folders that hold a file by one of the reader's own
  // names can, so only those are asked: the search is as long as the list.
  let readersFiles = null;
  function findMagazine(root, written) {
    readersFiles ??= new Set(reader.magazineFiles());
    const caseless = (name) => name.replace(/[A-Z]/g, (c) => c.toLowerCase());
    const folders = new Map();
    for (const parts of written) {
      if (!readersFiles.has(caseless(parts[parts.length - 1]))) continue;
      const folder = parts.slice(0, -1);
      folders.set(folder.join('/'), folder);
    }
    const encoder = new TextEncoder();
    const bytewise = (a, b) => {
      for (let i = 0; i < Math.min(a.length, b.length); ++i) if (a[i] !== b[i]) return a[i] - b[i];
      return a.length - b.length;
    };
    const order = [...folders.values()].map((parts) => ({ parts, keys: parts.map((p) => encoder.encode(p)) }))
      .sort((a, b) => {
        if (a.parts.length !== b.parts.length) return a.parts.length - b.parts.length;
        for (let i = 0; i < a.keys.length; ++i) {
          const c = bytewise(a.keys[i], b.keys[i]);
          if (c !== 0) return c;
        }
        return 0;
      });
    for (const { parts } of order) {
      const folder = [root, ...parts].join('/');
      if (reader.holdsMagazine(folder)) return folder;
    }
    return null;
  }

  // The page's next turn: work that may run long goes in slices of
  // TURN_MS, so that the page answers between them.
  const TURN_MS = 10;
  const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

  // Removes a folder of the module's file system with all it holds, in slices.
  async function removeTree(FS, top) {
    const folders = [[top, false]];  // each with whether what it holds is gone
    let started = performance.now();
    while (folders.length > 0) {
      if (performance.now() - started > TURN_MS) {
        await nextTurn();
        started = performance.now();
      }
      const [dir, emptied] = folders.pop();
      if (emptied) {
        FS.rmdir(dir);
        continue;
      }
      folders.push([dir, true]);
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = `${dir}/${name}`;
        if (FS.isDir(FS.lstat(path).mode)) folders.push([path, false]);
        else FS.unlink(path);
      }
    }
  }

  // Writes `entries` under `root`, keeping their folders, in slices;
  // returns the parts of the paths written.
  async function writeEntries(r, FS, root, entries) {
    const folders = new Set();  // those made, so that each is looked at once
    const written = [];
    let started = performance.now();
    for (const [path, bytes] of entries) {
      if (performance.now() - started > TURN_MS) {
        await step(r, nextTurn());
        started = performance.now();
      }
      const parts = pathParts(path);
      if (parts.length === 0 || parts.includes('..')) continue;
      written.push(parts);
      let dir = root;
      for (const part of parts.slice(0, -1)) {
        dir += `/${part}`;
        if (folders.has(dir)) continue;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
        else if (!FS.isDir(FS.stat(dir).mode)) break;
        folders.add(dir);
      }
      try {
        FS.writeFile(`${root}/${parts.join('/')}`, bytes);
      } catch {
        // A name that is also a folder's: the folder stays.
      }
    }
    return written;
  }

  // Writes what was opened into a fresh folder of the module's file system
  // and starts the reader on the folder in it that holds the magazine; the
  // folder of the magazine before it is removed once its reader has ended.
  // `entries` are [path, bytes], each within pathRefusal's limits; `name`
  // names what was opened. What holds no magazine is refused before the
  // reader that runs is stopped, so that it runs on.
  function openEntries(r, entries, name) {
    current(r);
    return reader.inTurn(async () => {
      const m = await step(r, reader.modulePromise);
      const root = `/magazine-${++runCount}`;
      m.FS.mkdir(root);
      let written;
      try {
        written = await writeEntries(r, m.FS, root, entries);
      } catch (error) {
        await removeTree(m.FS, root);
        throw error;
      }
      entries.length = 0;  // their bytes are in the file system now
      const found = findMagazine(root, written);
      if (!found) {
        await removeTree(m.FS, root);
        throw new Refusal(reader.noMagazineSentence(name));
      }
      endArrival();
      try {
        await step(r, reader.stopRun());
      } catch (error) {
        await removeTree(m.FS, root);
        throw error;
      }
      if (shownRoot !== null) await removeTree(m.FS, shownRoot);
      shownRoot = root;
      status.opened = name;
      reader.startOn(found);
    });
  }

  // A published magazine's files still to come, by the module's folder
  // they come into: each folder's by their names in small ASCII letters
  // (the reader's lookups ignore letter case), with the reader's wishes.
  const arriving = new Map();
  const foldCase = (name) => name.replace(/[A-Z]/g, (c) => c.toLowerCase());
  function hearArrivals(m) {
    m.folioFileComing = (dir, name) => arriving.get(dir)?.coming.get(foldCase(name))?.size ?? -1;
    m.folioFileWanted = (dir, name) => {
      const folder = arriving.get(dir);
      if (!folder) return;
      folder.wanted.add(foldCase(name));
      folder.nudge();
    };
  }

  // Starts the reader on a published magazine as soon as its list of files
  // (`listed`: {name, size}, checked, plain names) is known, in a fresh
  // folder, and loads the files into it (`files.ask(file)` begins a file's
  // fetch, `files.load(file, asked)` gives its bytes, from that fetch or
  // else a fetch of its own), one at a time: those named in `first` asked
  // for at once, while the module is made ready, then those the reader asks
  // for, the rest once the reader has shown its first picture (or after a
  // second). The reader waits for a file it opens that has not come yet. A
  // file that cannot be loaded ends the reader, and its Refusal is the
  // page's error.
  function openArriving(r, listed, files, name, first) {
    current(r);
    const folder = { coming: new Map(listed.map((f) => [foldCase(f.name), f])), wanted: new Set(), nudge: () => {} };
    let root;
    const write = (m, file, bytes) => {
      m.FS.writeFile(`${root}/${file.name}`, bytes);
      folder.coming.delete(foldCase(file.name));
      if (arrival === r) status.arriving = folder.coming.size;
    };
    // One load at a time: its time limits are r's; with none under way,
    // waiting for the reader's next wish is no stall.
    let loading = 0;
    const load = (file, asked = null) => {
      ++loading;
      return files.load(file, asked).finally(() => {
        if (--loading > 0) return;
        clearTimeout(r.timer);
        clearTimeout(r.wholeTimer);
      });
    };
    const early = new Map();
    let chain = Promise.resolve();
    for (const key of new Set(first.map(foldCase))) {
      const file = folder.coming.get(key);
      if (!file) continue;
      const asked = files.ask(file);
      asked.catch(() => {});  // (its failure is its load's)
      chain = chain.then(() => load(file, asked));
      early.set(key, chain);
    }
    chain.catch(() => {});  // (its failure is refused below, or no one's when no reader starts)
    const started = reader.inTurn(async () => {
      const m = await step(r, reader.modulePromise);
      hearArrivals(m);
      root = `/magazine-${++runCount}`;
      m.FS.mkdir(root);
      arriving.set(root, folder);
      const gone = async () => {
        arriving.delete(root);
        await removeTree(m.FS, root);
      };
      const found = findMagazine(root, listed.map((f) => [f.name]));
      if (!found) {
        await gone();
        throw new Refusal(reader.noMagazineSentence(name));
      }
      // The files asked for first are in the folder before the reader
      // starts, as it opens them at once; one that cannot be loaded is
      // refused, and the reader that runs runs on.
      try {
        await step(r, chain);
        for (const [key, loaded] of early) write(m, folder.coming.get(key), await loaded);
      } catch (error) {
        await gone();
        throw error;
      }
      endArrival();
      try {
        await step(r, reader.stopRun());
      } catch (error) {
        await gone();
        throw error;
      }
      if (shownRoot !== null) await removeTree(m.FS, shownRoot);
      shownRoot = root;
      status.opened = name;
      status.arriving = folder.coming.size;
      r.arriving = true;
      arrival = r;
      reader.startOn(found);
      return m;
    });
    return started.then(async (m) => {
      let rest = false;
      const restBegins = () => { rest = true; folder.nudge(); };
      screen.nextPicture().then(restBegins);
      const restTimer = setTimeout(restBegins, 1000);
      try {
        while (folder.coming.size > 0) {
          const key = [...folder.wanted].find((k) => folder.coming.has(k)) ??
                      (rest ? folder.coming.keys().next().value : undefined);
          if (key === undefined) {
            await step(r, new Promise((resolve) => {
              folder.nudge = resolve;
              r.controller.signal.addEventListener('abort', resolve, { once: true });
            }));
            continue;
          }
          const file = folder.coming.get(key);
          const bytes = await load(file);
          current(r);
          write(m, file, bytes);
        }
      } catch (error) {
        if (error !== CANCELLED) await reader.stopRun();
        throw error;
      } finally {
        clearTimeout(restTimer);
        arriving.delete(root);
        if (arrival === r) {
          arrival = null;
          status.arriving = 0;
        }
      }
    });
  }

  return { Refusal, CANCELLED, TURN_MS, ask, step, watch, watchWhole, refusal, pathRefusal, openEntries, openArriving };
}
