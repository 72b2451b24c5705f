// The browser reader's page: its settings from the address, the status
// that tests and the benchmark read, and its parts put together (the
// scripts before this one define them); then it opens the magazine
// published beside it.
'use strict';

(() => {
  const moduleCode = folioModuleCode();
  const params = new URLSearchParams(location.search);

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
    arriving: 0,       // the published magazine's files still to come into the running reader's folder
    runs: 0,
    onFrame: null,     // called at each frame's end (for measuring)
    place: null,       // the place the reader shows: { article, row }
    textVersion: 0,    // rises each time the text layer changes
  };

  // How long a load of the published magazine may go with nothing coming
  // before it is given up, in seconds.
  const loadTimeout = Number(params.get('load-timeout'));
  const settings = {
    fps: params.get('fps') === '0' ? 0 : 70,
    // As folio's --strict, --mouse-buttons and the words after its options.
    strict: params.get('strict') === '1',
    mouseButtons: /^\d{1,5}$/.test(params.get('mouse-buttons') ?? '') ? Number(params.get('mouse-buttons')) : 2,
    words: (params.get('words') ?? '').slice(0, 126),
    // As folio's --codepage; empty: guessed from the magazine's texts.
    codePage: (params.get('codepage') ?? '').slice(0, 16),
    // text-layer=0: the page's text is not laid over the picture (the picture alone, as measured against it).
    textLayer: params.get('text-layer') !== '0',
    loadTimeoutMs: 1000 * (Number.isFinite(loadTimeout) && loadTimeout > 0 ? loadTimeout : 30),
  };

  const parts = { params, status, settings, moduleCode };
  parts.notice = folioNotice(parts);
  parts.offline = folioOffline(parts);
  parts.screen = folioScreen(parts);
  parts.bar = folioBar(parts);
  parts.input = folioInput(parts);
  parts.place = folioPlace(parts);
  parts.textLayer = folioTextLayer(parts);
  parts.readingView = folioReadingView(parts);
  parts.reader = folioReader(parts);
  parts.opening = folioOpening(parts);
  const published = folioPublished(parts);
  folioLocalFiles(parts);

  parts.opening.ask((r) => published.openPublished(r, params.get('magazine') ?? 'magazine/'));
  // The tab's icon and the worker's own fetches wait for the first picture
  // (or a few seconds, when none comes).
  Promise.race([parts.screen.nextPicture(), new Promise((resolve) => setTimeout(resolve, 3000))]).then(() => {
    const icon = document.createElement('link');
    icon.rel = 'icon';
    icon.href = 'icon-192.png';
    document.head.append(icon);
    parts.offline.register();
  });
})();
