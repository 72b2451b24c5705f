// The canvas that shows the reader's screen: fitted to the page in whole
// device pixels, drawn from the module's picture, saved as a screenshot,
// and put in full screen.
'use strict';

function folioScreen({ status }) {
  const WIDTH = 640, HEIGHT = 480;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const picture = context.createImageData(WIDTH, HEIGHT);
  const stage = document.getElementById('stage');
  let presentsInGraphics = 0;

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

  // The module has set the video mode `mode`.
  function videoMode(mode) {
    presentsInGraphics = 0;
    if (mode !== 0x101) clearScreen();
  }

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

  return { WIDTH, HEIGHT, canvas, stage, present, clearScreen, videoMode, screenshot, toggleFullscreen };
}
