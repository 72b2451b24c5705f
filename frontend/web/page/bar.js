// The bar's controls over the screen: full screen, the screenshot, and the
// scale of the reader's delays (also given as ?delay-scale=).
'use strict';

function folioBar({ params, screen }) {
  const delayInput = document.getElementById('delay-scale');

  function parseDelayScale(text) {
    const value = Number(text);
    return Number.isFinite(value) && value >= 0 && value <= 100 ? value : null;
  }
  let delayScale = parseDelayScale(params.get('delay-scale') ?? '1') ?? 1;
  delayInput.value = String(delayScale);

  document.getElementById('fullscreen').addEventListener('click', screen.toggleFullscreen);
  document.getElementById('screenshot').addEventListener('click', screen.screenshot);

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
