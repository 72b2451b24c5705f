// The browser reader's page: opens a magazine (published beside the page,
// a folder, a dropped folder or .zip), writes its files into the module's
// file system, runs the reader and carries the page's input to it and its
// screen to the canvas.
'use strict';

(() => {
  const WIDTH = 640, HEIGHT = 480;
  // What is opened is refused past the limits of a published magazine
  // (manifest.js): a magazine is a few megabytes in a few hundred files, so
  // more is a damaged or hostile archive.
  const { MANIFEST_RULES, checkManifest, refusalSentence } = folioManifest;
  const MAX_FILES = MANIFEST_RULES.maxFiles;
  const MAX_MAGAZINE_BYTES = MANIFEST_RULES.maxBytes;
  const MEGABYTES = MAX_MAGAZINE_BYTES / (1 << 20);
  const LONG_PRESS_MS = 500;

  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const picture = context.createImageData(WIDTH, HEIGHT);
  const stage = document.getElementById('stage');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const progress = document.getElementById('progress');
  const restart = document.getElementById('restart');
  const dismiss = document.getElementById('dismiss');
  const consoleBox = document.getElementById('console');
  const delayInput = document.getElementById('delay-scale');

  // What tests and the benchmark read.
  const status = window.folio = {
    state: 'loading',  // loading, running, ended, error
    message: '',       // the page's last message: an error, or a failed open over a running reader
    opened: null,      // the name of what the reader runs on (or ran on last)
    frames: 0,
    sleptMs: 0,        // time the reader has handed back to the browser
    presentMs: 0,      // time spent drawing the screen into the canvas
    logoFrameMs: null,  // when the logo's first frame was drawn, from the page's start
    exitCode: null,
    runs: 0,
    onFrame: null,     // called at each frame's end (for measuring)
  };
  let presentsInGraphics = 0;

  function parseDelayScale(text) {
    const value = Number(text);
    return Number.isFinite(value) && value >= 0 && value <= 100 ? value : null;
  }
  let delayScale = parseDelayScale(params.get('delay-scale') ?? '1') ?? 1;
  delayInput.value = String(delayScale);
  const fps = params.get('fps') === '0' ? 0 : 70;
  // As folio's --strict, --mouse-buttons and the words after its options.
  const strict = params.get('strict') === '1';
  const mouseButtons = /^\d{1,5}$/.test(params.get('mouse-buttons') ?? '') ? Number(params.get('mouse-buttons')) : 2;
  const words = (params.get('words') ?? '').slice(0, 126);
  // How long a load of the published magazine may go with nothing coming
  // before it is given up, in seconds.
  const loadTimeout = Number(params.get('load-timeout'));
  const loadTimeoutMs = 1000 * (Number.isFinite(loadTimeout) && loadTimeout > 0 ? loadTimeout : 30);

  // --- Notices ---

  function showNotice(text, { error = false, restartable = false, dismissable = false } = {}) {
    noticeText.textContent = text;
    notice.classList.toggle('error', error);
    restart.hidden = !restartable;
    dismiss.hidden = !dismissable;
    progress.hidden = true;
    notice.hidden = false;
  }
  function hideNotice() { notice.hidden = true; }
  dismiss.addEventListener('click', hideNotice);
  function showProgress(done, total) {
    progress.hidden = false;
    progress.max = total;
    progress.value = done;
  }

  // --- The screen ---

  function fitCanvas() {
    const area = stage.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    // Whole device pixels per screen pixel, so that pixels stay square and crisp.
    const scale = Math.floor(Math.min(area.width * ratio / WIDTH, area.height * ratio / HEIGHT));
    let w, h;
    if (scale >= 1) {
      w = WIDTH * scale / ratio;
      h = HEIGHT * scale / ratio;
    } else {
      const s = Math.min(area.width / WIDTH, area.height / HEIGHT);
      w = WIDTH * s;
      h = HEIGHT * s;
    }
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
  }
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);
  fitCanvas();

  // The rectangle (x, y, w, h) of the module's 640 x 480 RGBA picture at
  // `pointer` has changed.
  function present(heap, pointer, x, y, w, h) {
    // The first picture after the mode set is black; the next is the
    // logo's first step of its fade-in.
    if (++presentsInGraphics === 2 && status.logoFrameMs === null) status.logoFrameMs = performance.now();
    const data = picture.data;
    if (w === WIDTH) {
      const start = y * WIDTH * 4;
      data.set(heap.subarray(pointer + start, pointer + start + h * WIDTH * 4), start);
    } else {
      for (let row = y; row < y + h; ++row) {
        const start = (row * WIDTH + x) * 4;
        data.set(heap.subarray(pointer + start, pointer + start + w * 4), start);
      }
    }
    context.putImageData(picture, 0, 0, x, y, w, h);
  }

  function clearScreen() {
    picture.data.fill(0);
    for (let i = 3; i < picture.data.length; i += 4) picture.data[i] = 255;
    context.putImageData(picture, 0, 0);
  }
  clearScreen();

  function screenshot() {
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      const stamp = new Date().toISOString().replace(/[:.]/g, '-');
      link.download = `folio-${stamp}.png`;
      link.href = URL.createObjectURL(blob);
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen?.();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('screenshot').addEventListener('click', screenshot);

  // --- Input: queued here, taken by the module at its frame ends and waits ---

  // Input beyond MAX_EVENTS waiting is dropped; a stop is not queued but
  // asked, so that it is never dropped, and the module takes it first.
  const MAX_EVENTS = 4096;
  const events = [];
  const EVENT = { move: 1, button: 2, key: 3, stop: 4, wheel: 5 };
  let stopAsked = false;
  function queue(kind, a = 0, b = 0, c = 0) {
    if (events.length < MAX_EVENTS) events.push([kind, a, b, c]);
  }
  function takeEvent() {
    if (!stopAsked) return events.shift();
    stopAsked = false;
    return [EVENT.stop, 0, 0, 0];
  }
  // Moves the pointer to a screen pixel, as the mouse would (for measuring).
  status.point = (x, y) => queue(EVENT.move, 2 * x + 1, 2 * y + 1);

  // Page pixels to mouse-driver units (twice the screen's pixels).
  function driverPosition(event) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((event.clientX - r.left) * 2 * WIDTH / r.width),
            Math.floor((event.clientY - r.top) * 2 * HEIGHT / r.height)];
  }
  function move(event) { queue(EVENT.move, ...driverPosition(event)); }

  let touch = null;  // the finger on the screen: its timer and whether it holds the right button
  canvas.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'touch' && (!touch || touch.id !== event.pointerId)) return;
    move(event);
  });
  canvas.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    try { canvas.setPointerCapture(event.pointerId); } catch { /* a pointer that is already gone */ }
    move(event);
    if (event.pointerType === 'touch') {
      if (touch) return;
      const t = touch = { id: event.pointerId, right: false, timer: 0 };
      t.timer = setTimeout(() => { t.right = true; queue(EVENT.button, 1, 1); }, LONG_PRESS_MS);
      return;
    }
    if (event.button === 0 || event.button === 2) queue(EVENT.button, event.button === 0 ? 0 : 1, 1);
  });
  function pointerUp(event) {
    if (event.pointerType === 'touch') {
      if (!touch || touch.id !== event.pointerId) return;
      clearTimeout(touch.timer);
      if (touch.right) {
        queue(EVENT.button, 1, 0);
      } else if (event.type === 'pointerup') {
        queue(EVENT.button, 0, 1);
        queue(EVENT.button, 0, 0);
      }
      touch = null;
      return;
    }
    if (event.button === 0 || event.button === 2) queue(EVENT.button, event.button === 0 ? 0 : 1, 0);
  }
  canvas.addEventListener('pointerup', pointerUp);
  canvas.addEventListener('pointercancel', pointerUp);
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  // The wheel scrolls the text, as in the window (not with strict=1).
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    if (event.deltaY !== 0 && status.state === 'running') queue(EVENT.wheel, event.deltaY < 0 ? 1 : -1);
  }, { passive: false });

  // The keys the reader's keyboard has, by their browser names, as the
  // module names them (the USB usage the PC keyboard's table is keyed by).
  let keyCodes = null;
  const MODIFIER = { shift: 1, ctrl: 2, alt: 4, meta: 8, capsLock: 16, numLock: 32 };
  function modifiersOf(event) {
    return (event.shiftKey ? MODIFIER.shift : 0) | (event.ctrlKey ? MODIFIER.ctrl : 0) |
           (event.altKey ? MODIFIER.alt : 0) | (event.metaKey ? MODIFIER.meta : 0) |
           (event.getModifierState('CapsLock') ? MODIFIER.capsLock : 0) |
           (event.getModifierState('NumLock') ? MODIFIER.numLock : 0);
  }

  const swallowed = new Set();  // the page's own keys: their releases stay here too
  function key(event, down) {
    if (event.target instanceof HTMLInputElement && event.target.type === 'number') return;
    if (down && !event.repeat) {
      if (event.code === 'F12') {
        swallowed.add(event.code);
        event.preventDefault();
        screenshot();
        return;
      }
      if ((event.code === 'Enter' || event.code === 'NumpadEnter') && event.altKey) {
        swallowed.add(event.code);
        event.preventDefault();
        toggleFullscreen();
        return;
      }
    }
    if (swallowed.has(event.code)) {
      if (!down) swallowed.delete(event.code);
      event.preventDefault();
      return;
    }
    const usage = keyCodes?.get(event.code);
    if (usage === undefined || status.state !== 'running') return;
    event.preventDefault();
    queue(EVENT.key, usage, down ? 1 : 0, modifiersOf(event));
  }
  window.addEventListener('keydown', (event) => key(event, true));
  window.addEventListener('keyup', (event) => key(event, false));

  delayInput.addEventListener('change', () => {
    const value = parseDelayScale(delayInput.value);
    if (value === null) {
      delayInput.value = String(delayScale);
      return;
    }
    delayScale = value;
  });

  // --- The module and the runs ---

  let module = null;
  let magazineDir = null;
  let runCount = 0;
  let running = null;  // the promise of the current run

  const modulePromise = createFolioModule({
    print: (text) => appendConsole(`${text}\n`),
    printErr: (text) => console.warn(text),
    folioTakeEvent: takeEvent,
    folioDelayScale: () => delayScale,
    folioPresent: present,
    folioConsole: appendConsole,
    folioVideoMode: (mode) => {
      presentsInGraphics = 0;
      if (mode !== 0x101) clearScreen();
    },
    folioFrameEnded: (frames, sleptMs, presentMs) => {
      status.frames = frames;
      status.sleptMs = sleptMs;
      status.presentMs = presentMs;
      if (status.onFrame) status.onFrame(frames);
    },
  }).then((m) => {
    module = m;
    keyCodes = new Map(Object.entries(JSON.parse(m.ccall('folio_key_codes', 'string', [], []))));
    return m;
  });

  function appendConsole(text) { consoleBox.textContent += text; }

  async function run() {
    const m = await modulePromise;
    status.state = 'running';
    status.exitCode = null;
    status.frames = 0;
    status.runs += 1;
    hideNotice();
    consoleBox.textContent = '';
    clearScreen();
    events.length = 0;
    stopAsked = false;
    canvas.focus?.();
    const code = await m.ccall('folio_run', 'number', ['string', 'number', 'number', 'number', 'string'],
                               [magazineDir, fps, strict ? 1 : 0, mouseButtons, words], { async: true });
    status.exitCode = code;
    status.state = 'ended';
    status.message = 'The reader has ended.';
    showNotice(code === 0 ? 'The reader has ended.' : `The reader has ended (exit code ${code}).`,
               { restartable: true });
  }

  // Ends the reader if it runs, as releasing Esc does, and waits for it.
  // The module is called only between runs: a call into it while the
  // reader waits inside it would run on the waiting reader's stack.
  async function stopRun() {
    while (running) {
      stopAsked = true;
      await running;
    }
  }

  // Starts the reader on magazineDir; `running` is set at once.
  function startRun() {
    if (running) return stopRun().then(startRun);
    running = run().finally(() => { running = null; });
    return running;
  }

  // The module's work between runs (writing what was opened, looking for
  // the magazine in it, starting the reader) takes turns, in the order asked.
  let turns = Promise.resolve();
  function inTurn(action) {
    const next = turns.then(action);
    turns = next.catch(() => {});
    return next;
  }

  // --- Opening: the last open asked wins ---

  // Every open (and Start again) is a request. A new one cancels the one
  // before it: its loads are aborted, and at its next step it ends without
  // a word, so that what was asked last is what runs. A request that fails
  // throws a Refusal, whose sentence the page shows: over a running reader,
  // which runs on under it (OK closes it), else as the page's error.
  class Refusal extends Error {}
  const CANCELLED = new Error('cancelled');
  let request = null;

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
    if (running) {
      showNotice(text, { error: true, dismissable: true });
      return;
    }
    status.state = 'error';
    showNotice(text, { error: true });
  }

  restart.addEventListener('click', () => ask((r) => inTurn(() => {
    current(r);
    startRun();
  })));

  // Writes what was opened into a fresh folder of the module's file system,
  // keeping its folders, and starts the reader on the folder in it that
  // holds the magazine. `entries` are [path, bytes]; `name` names what was
  // opened. Whether it holds a magazine the module tells, and only between
  // runs: so the reader that runs is ended first.
  function openEntries(r, entries, name) {
    current(r);
    return inTurn(async () => {
      const m = await step(r, modulePromise);
      await step(r, stopRun());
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
      const found = m.ccall('folio_find_magazine', 'string', ['string'], [root]);
      if (!found) throw new Refusal(m.ccall('folio_no_magazine_sentence', 'string', ['string'], [name]));
      magazineDir = found;
      status.opened = name;
      startRun();
    });
  }

  // --- Published beside the page: a folder with a manifest ---

  // The name of what a list of picked or dropped files came from: their
  // one top folder, or the one file.
  function sourceName(list) {
    const tops = new Set(list.map(({ path }) => path.split('/')[0]));
    return tops.size === 1 ? [...tops][0] : 'what was dropped';
  }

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
    showProgress(0, checked.bytes);
    const files = [];
    for (const f of checked.files) {
      files.push([f.name, await fetchFile(r, new URL(encodeURIComponent(f.name), baseUrl), f, (n) => {
        done += n;
        showProgress(done, checked.bytes);
      })]);
    }
    clearTimeout(r.timer);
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
    showNotice(`Loading the magazine from ${base}…`);
    const files = location.protocol === 'file:' ? await loadBundled(r, baseUrl, base)
                                                : await loadListed(r, baseUrl, base);
    await openEntries(r, files, base);
  }

  // --- From the reader's own disk: a folder, dropped folders and .zip archives ---

  const tooManyFiles = (what) => new Refusal(`${what} holds more than ${MAX_FILES} files: a magazine has far fewer.`);
  const tooManyBytes = (what) => new Refusal(`${what} is more than ${MEGABYTES} MB of files: a magazine is far smaller.`);

  // Reads picked or dropped files ([{path, file}]) and opens them.
  async function openFiles(r, list) {
    const name = sourceName(list);
    if (list.length > MAX_FILES) throw tooManyFiles(`"${name}"`);
    if (list.reduce((sum, { file }) => sum + file.size, 0) > MAX_MAGAZINE_BYTES) throw tooManyBytes(`"${name}"`);
    const entries = [];
    for (const { path, file } of list) {
      try {
        entries.push([path, new Uint8Array(await step(r, file.arrayBuffer()))]);
      } catch (error) {
        throw refusal(error, `The file ${path} cannot be read.`);
      }
    }
    await openEntries(r, entries, name);
  }

  // Unpacks a .zip in the page, refusing it as soon as it unpacks to more
  // than the limits, whatever sizes it claims.
  function unzip(bytes) {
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

  async function openZip(r, file) {
    if (file.size > MAX_MAGAZINE_BYTES)
      throw new Refusal(`The archive ${file.name} is more than ${MEGABYTES} MB: a magazine is far smaller.`);
    showNotice(`Unpacking ${file.name}…`);
    let entries;
    try {
      entries = await step(r, file.arrayBuffer().then((buffer) => unzip(new Uint8Array(buffer))));
    } catch (error) {
      if (error === CANCELLED || error instanceof Refusal) throw error;
      if (error.message === 'too large')
        throw new Refusal(`The archive ${file.name} unpacks to more than ${MEGABYTES} MB: it is not a magazine.`);
      if (error.message === 'too many')
        throw new Refusal(`The archive ${file.name} holds more than ${MAX_FILES} files: it is not a magazine.`);
      if (error.message === 'empty') throw new Refusal(`The archive ${file.name} is empty, or it is not a zip archive.`);
      throw new Refusal(`The archive ${file.name} is damaged: it cannot be unpacked.`);
    }
    await openEntries(r, entries, file.name);
  }

  function isZip(file) { return /\.zip$/i.test(file.name); }

  document.getElementById('folder').addEventListener('change', (event) => {
    const list = [...event.target.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
    event.target.value = '';
    if (list.length > 0) ask((r) => openFiles(r, list));
  });
  document.getElementById('zip').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) ask((r) => openZip(r, file));
  });

  // A dropped folder is read through the entries API, recursively.
  function readEntry(entry, path, out) {
    if (entry.isFile) {
      return new Promise((resolve, reject) => entry.file((file) => {
        out.push({ path: path + entry.name, file });
        resolve();
      }, reject));
    }
    if (!entry.isDirectory) return Promise.resolve();
    const reader = entry.createReader();
    return new Promise((resolve, reject) => {
      const batch = () => reader.readEntries(async (children) => {
        if (children.length === 0) { resolve(); return; }
        if (out.length + children.length > MAX_FILES) { reject(tooManyFiles(`"${entry.name}"`)); return; }
        try {
          for (const child of children) await readEntry(child, `${path}${entry.name}/`, out);
        } catch (error) {
          reject(error);
          return;
        }
        batch();
      }, reject);
      batch();
    });
  }

  async function openDropped(r, dropped, files) {
    const list = [];
    try {
      if (dropped.length > 0) {
        for (const entry of dropped) await step(r, readEntry(entry, '', list));
      } else {
        for (const file of files) list.push({ path: file.name, file });
      }
    } catch (error) {
      throw refusal(error, 'The dropped folder cannot be read.');
    }
    await openFiles(r, list);
  }

  stage.addEventListener('dragover', (event) => {
    event.preventDefault();
    stage.classList.add('drop');
  });
  stage.addEventListener('dragleave', () => stage.classList.remove('drop'));
  stage.addEventListener('drop', (event) => {
    event.preventDefault();
    stage.classList.remove('drop');
    const items = [...(event.dataTransfer.items || [])];
    const dropped = items.map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
    const files = [...(event.dataTransfer.files || [])];
    if (files.length === 1 && isZip(files[0]) && !(dropped[0] && dropped[0].isDirectory))
      ask((r) => openZip(r, files[0]));
    else
      ask((r) => openDropped(r, dropped, files));
  });

  ask((r) => openPublished(r, params.get('magazine') ?? 'magazine/'));
})();
