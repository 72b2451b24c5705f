// The reading view: the open article as text that flows, the whole of it,
// in the browser's own zoom and font size, its links working; shown with
// the bar's button or F2 (not with strict=1, where F2 is the reader's), left
// with its Back button, F2 or Escape for the picture as it was. On a narrow
// screen its button stands first in the bar, outside the menu.
'use strict';

function folioReadingView({ settings, status, screen, input, textLayer }) {
  const { shown, listeners } = textLayer;
  const view = document.getElementById('reading');
  const body = document.getElementById('reading-text');
  const button = document.getElementById('reading-view');
  const back = document.getElementById('reading-back');
  // Lines with no letter or digit (blanks, rules) end a paragraph; a line
  // that begins as an item of a list begins one.
  const WORDS = /[\p{L}\p{N}]/u;
  const ITEM = /^\s*[-*•·]\s/u;
  // How long a step of scrolling toward a link may take before the link is given up.
  const STEP_WAIT_MS = 3000;

  // The article's lines as paragraphs, each line's links as link elements;
  // its first paragraph as the heading.
  function render() {
    const lines = (shown.article ?? '').split('\n');
    const byRow = textLayer.linksByRow(textLayer.runsOf(shown.articleLinks ?? []), lines.length);
    const blocks = [];
    let paragraph = null;
    lines.forEach((line, row) => {
      if (!WORDS.test(line)) {
        paragraph = null;
        return;
      }
      if (!paragraph || ITEM.test(line)) {
        paragraph = document.createElement(blocks.length === 0 ? 'h2' : 'p');
        blocks.push(paragraph);
      } else {
        paragraph.append(' ');
      }
      const parts = textLayer.lineParts(line, byRow[row]);
      // Runs of blanks inside a line are the panel's layout, not the text's.
      paragraph.append(...parts.map((part) => (typeof part === 'string' ? part.replace(/\s+/g, ' ') : part)));
    });
    body.replaceChildren(...blocks);
    for (const link of body.querySelectorAll('.text-link')) link.textContent = link.textContent.trim();
  }

  function open() {
    if (shown.article === null) return;
    render();
    view.hidden = false;
    button.setAttribute('aria-pressed', 'true');
    back.focus({ preventScroll: true });
  }
  function close() {
    if (view.hidden) return;
    view.hidden = true;
    button.setAttribute('aria-pressed', 'false');
    screen.canvas.focus({ preventScroll: true });
  }
  function toggle() {
    if (view.hidden) open();
    else close();
  }

  // The next change of the panel's text, or false after `ms`.
  function nextChange(ms) {
    return new Promise((resolve) => {
      const listener = () => done(true);
      const done = (changed) => {
        clearTimeout(timer);
        listeners.splice(listeners.indexOf(listener), 1);
        resolve(changed);
      };
      const timer = setTimeout(() => done(false), ms);
      listeners.push(listener);
    });
  }

  // A link of the article, opened on the picture: scrolled onto the page
  // if it is not on it, then clicked.
  async function follow(link) {
    close();
    for (;;) {
      const row = link.row - shown.topLine;
      if (row >= 0 && row < textLayer.PANEL.rows) {
        input.clickAt(...textLayer.linkCentre({ ...link, row }));
        return;
      }
      const changed = nextChange(STEP_WAIT_MS);
      input.wheel(row < 0);
      if (!await changed) return;  // the text scrolls no further (strict=1 has no wheel)
    }
  }
  body.addEventListener('click', (event) => {
    const link = event.target.closest('.text-link')?.folioLink;
    if (link) follow(link);
  });
  body.addEventListener('keydown', (event) => {
    const link = event.target.folioLink;
    if (!link || event.key !== 'Enter' || event.repeat) return;
    event.preventDefault();
    follow(link);
  });

  button.addEventListener('click', toggle);
  back.addEventListener('click', close);
  view.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
    }
  });
  // F2 is the page's, press and release, wherever the focus is.
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (event) => {
      if (event.code !== 'F2' || settings.strict) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (type === 'keydown' && !event.repeat) toggle();
    }, true);
  }
  // The open article changed: the button offers it, an open view follows it.
  listeners.push((articleChanged) => {
    button.disabled = shown.article === null;
    if (articleChanged && !view.hidden) render();
  });

  function clear() {
    close();
    button.disabled = true;
  }

  return { open, close, clear };
}
