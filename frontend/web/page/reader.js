// The module and the reader's runs in it: one run at a time, on the
// magazine last opened, its console shown under the screen. While a run
// waits inside the module, the page calls into it only for what never
// waits itself (looking for a magazine): a call that waited would suspend
// the module a second time, on top of the waiting reader.
'use strict';

// The module's code, asked for first thing as the page starts. From a
// server the browser compiles it (folio.wasm) as it streams in, beside
// everything else the page fetches; one that a server sends as another type
// than application/wasm is compiled once it has come. From the file system,
// where the page fetches nothing, its bytes come as a script. Gives
// { compiled } or { wasmBinary }.
function folioModuleCode() {
  if (location.protocol === 'file:') {
    return new Promise((resolve, reject) => {
      window.folioModuleBytes = (base64) => resolve({ wasmBinary: Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) });
      folioLoadScript('folio-wasm.js').catch(reject);
    });
  }
  return fetch('folio.wasm', { credentials: 'same-origin' }).then((response) => {
    if (!response.ok) throw new Error(`folio.wasm cannot be loaded (${response.status})`);
    const copy = response.clone();
    return WebAssembly.compileStreaming(response).catch(() => copy.arrayBuffer().then((b) => WebAssembly.compile(b)));
  }).then((compiled) => ({ compiled }));
}

// What the page shares with the module in the module's memory, at `at`
// (PageShared in web_main.cpp): views of the memory as words and as
// doubles, made anew when the memory has grown, and the indices of `at`
// in them (I, F).
function folioShared(module, at) {
  let words = null, doubles = null;
  function fresh() {
    const { buffer } = module.HEAPU8;
    if (words && words.buffer === buffer) return;
    words = new Int32Array(buffer, 0, buffer.byteLength >> 2);
    doubles = new Float64Array(buffer, 0, buffer.byteLength >> 3);
  }
  return {
    I: at >> 2,
    F: at >> 3,
    i32() { fresh(); return words; },
    f64() { fresh(); return doubles; },
  };
}

// The module's script (folio.js) runs after the page's own, so that the
// page's fetches start first: by the time the document is parsed it has run.
function folioReader({ status, settings, notice, screen, input, bar, place, textLayer, readingView, moduleCode }) {
  const consoleBox = document.getElementById('console');
  let magazineDir = null;
  let running = null;  // the promise of the current run
  let module = null;   // once loaded

  function appendConsole(text) { consoleBox.textContent += text; }

  // The tab's title and the bar's name the open article by its heading.
  const titleBox = document.getElementById('title');
  function showTitle(heading) {
    document.title = titleBox.textContent = heading ? `Folio \u2014 ${heading}` : 'Folio';
  }

  // The frame report, which the module writes into its memory at each
  // frame end and the page reads when asked (status.frames, sleptMs,
  // presentMs); status.onFrame, while set, is called at each frame end,
  // the only time the module calls the page for a frame.
  let shared = null, onFrame = null;
  const REPORT = { frames: 0, sleptMs: 1, presentMs: 2 }, LISTENING = 9;
  for (const [name, at] of Object.entries(REPORT)) {
    Object.defineProperty(status, name, {
      enumerable: true,
      get: () => (shared ? shared.f64()[shared.F + at] : 0),
      set: (value) => { if (shared) shared.f64()[shared.F + at] = value; },
    });
  }
  function listen() { if (shared) shared.i32()[shared.I + LISTENING] = onFrame ? 1 : 0; }
  Object.defineProperty(status, 'onFrame', {
    enumerable: true,
    get: () => onFrame,
    set: (listener) => { onFrame = listener; listen(); },
  });

  const glue = typeof createFolioModule === 'function' ? Promise.resolve()
    : new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve, { once: true }));
  // The module's script sets its run-time up while the module compiles;
  // the instance is made once both are ready.
  const modulePromise = glue.then(() => new Promise((resolve, reject) => {
    createFolioModule({
      instantiateWasm(imports, receive) {
        moduleCode.then(({ compiled, wasmBinary }) => (compiled
          ? WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled))
          : WebAssembly.instantiate(wasmBinary, imports).then(({ instance, module }) => receive(instance, module))))
          .catch(reject);
        return {};
      },
      print: (text) => appendConsole(`${text}\n`),
      printErr: (text) => console.warn(text),
      folioDelayScale: bar.delayScale,
      folioPresent: screen.present,
      folioConsole: appendConsole,
      folioVideoMode: screen.videoMode,
      folioArticleShown: (heading) => showTitle(heading),
      folioPanelText: textLayer.panelText,
      folioFrameEnded: (frames) => { if (onFrame) onFrame(frames); },
      folioPlaceShown: place.placeShown,
    }).then(resolve, reject);
  })).then((m) => {
    module = m;
    shared = folioShared(m, m.ccall('folio_page_shared', 'number', [], []));
    input.useShared(shared);
    listen();
    input.useKeyCodes(new Map(Object.entries(JSON.parse(m.ccall('folio_key_codes', 'string', [], [])))));
    input.useScrollStep(m.ccall('folio_scroll_step_pixels', 'number', [], []));
    textLayer.usePanel(JSON.parse(m.ccall('folio_text_panel', 'string', [], [])));
    return m;
  });

  async function run() {
    const m = await modulePromise;
    status.state = 'running';
    status.exitCode = null;
    status.frames = status.sleptMs = status.presentMs = 0;
    status.runs += 1;
    notice.hideNotice();
    consoleBox.textContent = '';
    showTitle('');
    screen.clearScreen();
    input.clear();
    textLayer.clear();
    readingView.clear();
    screen.canvas.focus?.();
    const { fps, strict, mouseButtons, words, codePage, textLayer: layerOn } = settings;
    const at = place.startPlace();
    const code = await m.ccall('folio_run', 'number',
                               ['string', 'number', 'number', 'number', 'string', 'number', 'number', 'string', 'number'],
                               [magazineDir, fps, strict ? 1 : 0, mouseButtons, words, at?.article ?? -1, at?.row ?? 0,
                                codePage, layerOn ? 1 : 0],
                               { async: true });
    status.exitCode = code;
    status.state = 'ended';
    status.message = 'The reader has ended.';
    notice.showNotice(code === 0 ? 'The reader has ended.' : `The reader has ended (exit code ${code}).`,
                      { restartable: true });
  }

  // Ends the reader if it runs, as releasing Esc does, and waits for it.
  async function stopRun() {
    while (running) {
      input.askStop();
      await running;
    }
  }

  // Starts the reader on magazineDir; `running` is set at once.
  function startRun() {
    if (running) return stopRun().then(startRun);
    running = run().finally(() => { running = null; });
    return running;
  }

  // Starts the reader on the magazine in the module's folder `dir`.
  function startOn(dir) {
    magazineDir = dir;
    startRun();
  }

  function isRunning() { return running !== null; }

  // Calls the module's `call` on `text` and gives what it returns: through
  // the module's buffer, as ccall, while a run waits, would wait for the
  // run's end.
  function callWithText(call, text) {
    const bytes = new TextEncoder().encode(text);
    const at = module._folio_text_buffer(bytes.length);
    module.HEAPU8.set(bytes, at);  // (after the call, which may have grown the memory)
    return call(at);
  }
  // The text the module keeps at `pointer`.
  function textAt(pointer) {
    let end = pointer;
    while (module.HEAPU8[end] !== 0) ++end;
    return new TextDecoder().decode(module.HEAPU8.subarray(pointer, end));
  }
  // Whether the folder in the module's file system holds a magazine; the
  // names of the reader's own files, of which a magazine's folder holds
  // one; the sentence for something opened that holds none (with what it
  // quotes but printable ASCII as its codes). All are the module's own, and
  // never wait.
  function holdsMagazine(folder) { return callWithText(module._folio_holds_magazine, folder) !== 0; }
  function magazineFiles() { return JSON.parse(textAt(module._folio_magazine_files())); }
  function noMagazineSentence(name) {
    return folioManifest.printable(textAt(callWithText(module._folio_no_magazine_sentence, name)));
  }

  // The module's work between runs (writing what was opened, looking for
  // the magazine in it, starting the reader) takes turns, in the order asked.
  let turns = Promise.resolve();
  function inTurn(action) {
    const next = turns.then(action);
    turns = next.catch(() => {});
    return next;
  }

  return { modulePromise, startRun, startOn, stopRun, isRunning, inTurn, holdsMagazine, magazineFiles,
           noMagazineSentence };
}
