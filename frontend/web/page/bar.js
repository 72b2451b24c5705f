// The bar's controls over the screen: the pickers, full screen, the
// screenshot, whole pixels only (also ?whole-pixels=1, and remembered), and
// the scale of the reader's delays (also given as ?delay-scale=). On a small
// screen they fold into one menu.
'use strict';

function folioBar({ params, screen }) {
  const delayInput = document.getElementById('delay-scale');

  function parseDelayScale(text) {
    const value = Number(text);
    return Number.isFinite(value) && value >= 0 && value <= 100 ? value : null;
  }
  let delayScale = parseDelayScale(params.get('delay-scale') ?? '1') ?? 1;
  delayInput.value = String(delayScale);

  const menu = document.getElementById('menu');
  const controls = document.getElementById('controls');
  function openMenu(open) {
    controls.classList.toggle('open', open);
    menu.setAttribute('aria-expanded', String(open));
  }
  menu.addEventListener('click', () => openMenu(!controls.classList.contains('open')));
  // A control used, or Escape, closes the menu; the focus goes back to its button.
  controls.addEventListener('click', (event) => {
    if (event.target instanceof HTMLButtonElement) openMenu(false);
  });
  controls.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !controls.classList.contains('open')) return;
    openMenu(false);
    menu.focus();
  });

  // The pickers are buttons that open their file dialogs.
  for (const [button, input] of [['open-folder', 'folder'], ['open-zip', 'zip']]) {
    const picker = document.getElementById(input);
    document.getElementById(button).addEventListener('click', () => picker.click());
  }

  document.getElementById('fullscreen').addEventListener('click', screen.toggleFullscreen);
  document.getElementById('screenshot').addEventListener('click', screen.screenshot);

  const wholeInput = document.getElementById('whole-pixels');
  const WHOLE_KEY = 'folio.wholePixels';
  const remembered = (() => {
    try { return localStorage.getItem(WHOLE_KEY); } catch { return null; }  // storage may be refused
  })();
  wholeInput.checked = (params.get('whole-pixels') ?? remembered) === '1';
  screen.setWholePixels(wholeInput.checked);
  wholeInput.addEventListener('change', () => {
    screen.setWholePixels(wholeInput.checked);
    try { localStorage.setItem(WHOLE_KEY, wholeInput.checked ? '1' : '0'); } catch { /* not remembered */ }
  });

  delayInput.addEventListener('change', () => {
    const value = parseDelayScale(delayInput.value);
    if (value === null) {
      delayInput.value = String(delayScale);
      return;
    }
    delayScale = value;
  });

  return { delayScale: () => delayScale };
}
