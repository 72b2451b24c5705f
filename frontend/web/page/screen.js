// The canvas that shows the reader's screen: fitted to the room the page
// gives it, drawn from the module's picture, saved as a screenshot, and put
// in full screen.
'use strict';

function folioScreen({ status }) {
  const WIDTH = 640, HEIGHT = 480;
  // A whole number of device pixels per screen pixel is used when it fills
  // at least this part of the room; else a sharp fractional scale.
  const WHOLE_FILLS = 0.9;
  const RING = 2;  // CSS pixels kept around the picture for its focus ring
  const canvas = document.getElementById('screen');
  const view = canvas.getContext('2d');
  // The picture itself, 640 x 480; the canvas shows it scaled.
  const source = document.createElement('canvas');
  source.width = WIDTH;
  source.height = HEIGHT;
  const context = source.getContext('2d');
  const picture = context.createImageData(WIDTH, HEIGHT);
  const stage = document.getElementById('stage');
  let presentsInGraphics = 0;
  let wholePixels = false;
  let upscale = 1;  // canvas pixels per screen pixel
  status.picture = () => context.getImageData(0, 0, WIDTH, HEIGHT).data;

  // Copies a rectangle of the picture into the canvas, each pixel a block
  // of upscale x upscale.
  function show(x, y, w, h) {
    view.imageSmoothingEnabled = false;
    view.drawImage(source, x, y, w, h, x * upscale, y * upscale, w * upscale, h * upscale);
  }

  // How the picture fills `room` device pixels wide and high: its scale
  // (device pixels per screen pixel), the canvas's own pixels per screen
  // pixel, and whether the browser scales it smoothly. A whole scale is
  // sharp as it is; a fractional one is made sharp by a whole enlargement
  // (nearest neighbour) that the browser then reduces smoothly; below one
  // the reduction is smooth, so that no row of the glyphs is dropped.
  function scaling(roomWidth, roomHeight) {
    const fit = Math.min(roomWidth / WIDTH, roomHeight / HEIGHT);
    const whole = Math.floor(fit);
    if (whole >= 1 && (wholePixels || whole >= fit * WHOLE_FILLS)) return { scale: whole, upscale: 1, smooth: false };
    if (whole >= 1) return { scale: fit, upscale: whole + 1, smooth: true };
    return { scale: fit, upscale: 1, smooth: true };
  }
  let pictureWaiters = [];

  function fitCanvas() {
    const area = stage.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const fit = scaling(Math.max(0, area.width - 2 * RING) * ratio, Math.max(0, area.height - 2 * RING) * ratio);
    // Whole device pixels wide and high, so that the edges stay sharp.
    canvas.style.width = `${Math.max(1, Math.floor(WIDTH * fit.scale)) / ratio}px`;
    canvas.style.height = `${Math.max(1, Math.floor(HEIGHT * fit.scale)) / ratio}px`;
    canvas.classList.toggle('smooth', fit.smooth);
    if (fit.upscale !== upscale) {
      upscale = fit.upscale;
      canvas.width = WIDTH * upscale;
      canvas.height = HEIGHT * upscale;
      // (A canvas resized is clear, and black under the page's style.)
      if (!black) show(0, 0, WIDTH, HEIGHT);
    }
  }
  // (Its first call comes with the page's first layout, not before it: a
  // layout asked for while the page starts holds up its start.)
  new ResizeObserver(fitCanvas).observe(stage);
  window.addEventListener('resize', fitCanvas);  // a new device pixel ratio (a zoom) resizes nothing

  // Whole pixels only: the picture keeps a whole scale, leaving room unfilled.
  function setWholePixels(on) {
    wholePixels = on;
    fitCanvas();
  }

  // The rectangle (x, y, w, h) of the module's 640 x 480 RGBA picture at
  // `pointer` has changed.
  function present(heap, pointer, x, y, w, h) {
    // The first picture after the mode set is black; the next is the
    // logo's first step of its fade-in.
    if (++presentsInGraphics === 2) {
      if (status.logoFrameMs === null) status.logoFrameMs = performance.now();
      for (const resolve of pictureWaiters) resolve();
      pictureWaiters = [];
    }
    black = false;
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
    show(x, y, w, h);
  }

  // A promise of the next run's first picture (the logo's, as above).
  function nextPicture() { return new Promise((resolve) => pictureWaiters.push(resolve)); }

  // Whether the picture is all black since it was last cleared: clearing
  // it again draws nothing (the reader's start clears it three times).
  let black = false;
  function blackPicture() {
    black = true;
    // Opaque black, a pixel a word (RGBA in memory, alpha the high byte).
    new Uint32Array(picture.data.buffer).fill(0xFF000000);
    context.putImageData(picture, 0, 0);
  }
  function clearScreen() {
    if (black) return;
    blackPicture();
    show(0, 0, WIDTH, HEIGHT);
  }
  // The canvas starts clear, black under the page's style.
  blackPicture();

  // The module has set the video mode `mode`.
  function videoMode(mode) {
    presentsInGraphics = 0;
    if (mode !== 0x101) clearScreen();
  }

  function screenshot() {
    source.toBlob((blob) => {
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

  return { WIDTH, HEIGHT, canvas, stage, present, nextPicture, clearScreen, videoMode, screenshot, toggleFullscreen,
           setWholePixels };
}
