// The text panel's rows as text over the picture: each row real text,
// invisible but selectable, laid over the canvas row it is drawn in at
// whatever size the canvas has, so that the browser finds, selects, copies,
// reads aloud and translates it. Its links are links: in the Tab order, with
// a focus ring, Enter opening one as a click on it does (not with strict=1).
// A press on the text reaches the reader as a press on the picture does.
// A polite live region says each article as it opens.
'use strict';

function folioTextLayer({ settings, status, screen, input }) {
  const { WIDTH, HEIGHT, canvas, stage } = screen;
  const layer = document.getElementById('text-layer');
  const panel = document.getElementById('text-panel');
  const announcer = document.getElementById('announcer');

  // Where the reader draws its panel, in screen pixels, and its cells, as the module tells.
  const PANEL = { x: 0, y: 0, columns: 0, rows: 0, cellWidth: 0, cellHeight: 0 };
  const rows = [];
  function usePanel([x, y, columns, rowCount, cellWidth, cellHeight]) {
    Object.assign(PANEL, { x, y, columns, rows: rowCount, cellWidth, cellHeight });
    Object.assign(panel.style, {
      left: `${x}px`, top: `${y}px`, width: `${columns * cellWidth}px`, height: `${rowCount * cellHeight}px`,
      font: `${cellHeight}px/${cellHeight}px monospace`,
    });
    for (let r = 0; r < rowCount; ++r) {
      const row = document.createElement('div');
      row.className = 'text-row';
      row.style.top = `${r * cellHeight}px`;
      row.style.height = `${cellHeight}px`;
      const words = document.createElement('span');
      row.append(words);
      panel.append(row);
      rows.push(words);
    }
  }

  // The layer is laid out in screen pixels and scaled to the canvas's box.
  function place() {
    const s = stage.getBoundingClientRect();
    const c = canvas.getBoundingClientRect();
    layer.style.left = `${c.left - s.left - stage.clientLeft}px`;
    layer.style.top = `${c.top - s.top - stage.clientTop}px`;
    layer.style.transform = `scale(${c.width / WIDTH}, ${c.height / HEIGHT})`;
  }
  new ResizeObserver(place).observe(canvas);
  new ResizeObserver(place).observe(stage);
  window.addEventListener('resize', place);
  place();

  // The page the layer shows and the open article: their rows and links,
  // as the module told them; who wants to hear of each change.
  const shown = { page: null, links: [], topLine: 0, article: null, articleLinks: [], articleNumber: -1 };
  const listeners = [];
  let focusLinkNext = false;  // a link opened from the keyboard: the new page's first link gets the focus

  function linkElement(text, link) {
    const element = document.createElement('span');
    element.className = 'text-link';
    element.setAttribute('role', 'link');
    element.tabIndex = 0;
    element.textContent = text;
    element.folioLink = link;
    return element;
  }

  function linksByRow(runs, rowCount) {
    const byRow = Array.from({ length: rowCount }, () => []);
    for (const link of runs) if (link.row < rowCount) byRow[link.row].push(link);
    return byRow;
  }

  // A line's text with its links (left to right) as link elements.
  function lineParts(line, links) {
    // Each cell is one UTF-16 unit (the code pages have no character past U+FFFF).
    const parts = [];
    let at = 0;
    for (const link of links) {
      if (link.first > at) parts.push(line.slice(at, link.first));
      const text = line.slice(Math.max(link.first, at), link.last + 1);
      if (text.trim() !== '') parts.push(linkElement(text, link));
      at = Math.max(at, link.last + 1);
    }
    if (at < line.length) parts.push(line.slice(at));
    return parts;
  }

  function showPage(page, links) {
    const lines = page.split('\n');
    const byRow = linksByRow(runsOf(links), PANEL.rows);
    shown.links = byRow.flat();
    const focusWasHere = panel.contains(document.activeElement);
    for (let r = 0; r < PANEL.rows; ++r) {
      rows[r].replaceChildren(...lineParts(lines[r] ?? '', byRow[r]));
      rows[r].style.transform = '';
    }
    // Each row stretched to its cells: one layout for all the rows.
    const widths = rows.map((words) => words.offsetWidth);
    rows.forEach((words, r) => {
      const cells = (lines[r] ?? '').length;
      if (cells > 0 && widths[r] > 0) words.style.transform = `scaleX(${cells * PANEL.cellWidth / widths[r]})`;
    });
    if (focusLinkNext || (focusWasHere && !panel.contains(document.activeElement))) {
      focusLinkNext = false;
      const first = panel.querySelector('.text-link');
      (first ?? canvas).focus({ preventScroll: true });
    }
  }

  function announce(number, heading) {
    const name = number === 0 ? 'The editorial' : `Article ${number}`;
    announcer.textContent = heading ? `${name}: ${heading}` : name;
  }

  // What the module tells at each change of the panel's text.
  function panelText(update) {
    layer.lang = update.language;
    shown.page = update.page;
    shown.topLine = update.topLine;
    showPage(update.page, update.pageLinks);
    if (update.article !== null) {
      shown.article = update.article;
      shown.articleLinks = update.articleLinks;
      shown.articleNumber = update.articleNumber;
      announce(update.articleNumber, update.heading);
    }
    status.textVersion += 1;
    for (const listener of listeners) listener(update.article !== null);
  }

  // A new run: nothing shown yet.
  function clear() {
    for (const words of rows) words.replaceChildren();
    shown.page = null;
    shown.links = [];
    shown.article = null;
    shown.articleLinks = [];
    announcer.textContent = '';
  }

  // A link's cells as a run: row, first and last column, article.
  function runsOf(links) {
    const runs = [];
    for (let i = 0; i + 3 < links.length; i += 4)
      runs.push({ row: links[i], first: links[i + 1], last: links[i + 2], article: links[i + 3] });
    return runs;
  }

  // The screen pixel in the middle of a link's cells.
  function linkCentre(link) {
    const column = Math.floor((link.first + link.last) / 2);
    return [PANEL.x + column * PANEL.cellWidth + PANEL.cellWidth / 2,
            PANEL.y + link.row * PANEL.cellHeight + PANEL.cellHeight / 2];
  }

  // Presses on the text are the picture's: the canvas gets them as they
  // come, while the browser makes its selection of the text.
  const held = new Set();  // pointers pressed on the text
  function forward(event) {
    canvas.dispatchEvent(new PointerEvent(event.type, {
      clientX: event.clientX, clientY: event.clientY, button: event.button, buttons: event.buttons,
      pointerType: event.pointerType, isPrimary: event.isPrimary, bubbles: false,
      // An id no pointer has: the canvas cannot take the pointer from the text.
      pointerId: event.pointerId + 0x40000000,
    }));
  }
  panel.addEventListener('pointerdown', (event) => {
    held.add(event.pointerId);
    forward(event);
  });
  window.addEventListener('pointermove', (event) => {
    if (panel.contains(event.target) || (held.has(event.pointerId) && event.target !== canvas)) forward(event);
  }, true);
  for (const type of ['pointerup', 'pointercancel']) {
    window.addEventListener(type, (event) => {
      if (!held.delete(event.pointerId)) return;
      if (event.target !== canvas) forward(event);
    }, true);
  }
  // A click that selected nothing leaves the keyboard with the reader, as a click on the picture does.
  panel.addEventListener('click', () => {
    if (document.getSelection()?.isCollapsed ?? true) canvas.focus({ preventScroll: true });
  });
  panel.addEventListener('contextmenu', (event) => event.preventDefault());
  panel.addEventListener('wheel', (event) => {
    event.preventDefault();
    canvas.dispatchEvent(new WheelEvent('wheel', {
      deltaX: event.deltaX, deltaY: event.deltaY, deltaMode: event.deltaMode,
      clientX: event.clientX, clientY: event.clientY, cancelable: true,
    }));
  }, { passive: false });

  // Enter on a focused link clicks it, where a pointer would.
  panel.addEventListener('keydown', (event) => {
    const link = event.target.folioLink;
    if (!link || settings.strict || event.repeat || status.state !== 'running') return;
    if (event.key !== 'Enter' || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    focusLinkNext = true;
    input.clickAt(...linkCentre(link));
  });

  status.linkCentre = linkCentre;  // for tests
  return { usePanel, panelText, clear, shown, listeners, runsOf, linksByRow, lineParts, linkCentre, PANEL };
}
