// The page's input to the reader: the pointer, touch, the wheel and the
// keys, queued in the module's memory and taken by it at its frame ends and waits.
// Keys reach the reader only while its screen has the focus (a click or a
// tap gives it); Tab always leaves it. F12 and Alt+Enter are the page's own
// keys (screenshot, full screen), wherever the focus is.
'use strict';

function folioInput({ status, screen }) {
  const { WIDTH, HEIGHT, canvas } = screen;
  const LONG_PRESS_MS = 500;
  // A finger that moves this far (CSS pixels) is a swipe, not a tap.
  const SWIPE_SLOP = 10;
  // A swipe's momentum: at most MAX_SPEED, kept while faster than MIN_SPEED
  // (screen pixels a millisecond), losing this part of its speed each millisecond.
  const MAX_SPEED = 5;
  const MIN_SPEED = 0.05;
  const FRICTION = 0.004;

  // The input waits in a ring in the module's memory, which the module
  // reads at its frame ends and waits without a call (PageShared in
  // web_main.cpp): events beyond MAX_EVENTS waiting are dropped; a stop is
  // not queued but asked beside the ring, so that it is never dropped, and
  // the module takes it first. Until the module has loaded, nothing waits.
  const MAX_EVENTS = 4096;  // the ring's size, a power of two
  const WRITTEN = 6, TAKEN = 7, STOP = 8, EVENTS = 10;  // its words
  const EVENT = { move: 1, button: 2, key: 3, wheel: 5 };  // 4, a stop, is asked beside the ring
  let shared = null;
  function useShared(memory) { shared = memory; }
  function queue(kind, a = 0, b = 0, c = 0) {
    if (!shared) return;
    const words = shared.i32(), base = shared.I;
    const written = words[base + WRITTEN];
    if (((written - words[base + TAKEN]) >>> 0) >= MAX_EVENTS) return;
    const at = base + EVENTS + 4 * (written & (MAX_EVENTS - 1));
    words[at] = kind;
    words[at + 1] = a;
    words[at + 2] = b;
    words[at + 3] = c;
    words[base + WRITTEN] = written + 1;
  }
  function askStop() { if (shared) shared.i32()[shared.I + STOP] = 1; }
  // A new run starts with nothing waiting.
  function clear() {
    if (shared) {
      const words = shared.i32();
      words[shared.I + TAKEN] = words[shared.I + WRITTEN];
      words[shared.I + STOP] = 0;
    }
    pressed.clear();
    stopMomentum();
  }
  // Moves the pointer to a screen pixel, as the mouse would (for measuring).
  status.point = (x, y) => queue(EVENT.move, 2 * x + 1, 2 * y + 1);
  // A left click on a screen pixel, as the mouse would make it there.
  function clickAt(x, y) {
    status.point(x, y);
    queue(EVENT.button, 0, 1);
    queue(EVENT.button, 0, 0);
  }

  // Page pixels to mouse-driver units (twice the screen's pixels).
  function driverPosition(event) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((event.clientX - r.left) * 2 * WIDTH / r.width),
            Math.floor((event.clientY - r.top) * 2 * HEIGHT / r.height)];
  }
  function move(event) { queue(EVENT.move, ...driverPosition(event)); }
  function screenPixelsOf(cssPixels) { return cssPixels * HEIGHT / canvas.getBoundingClientRect().height; }

  // A swipe scrolls the text as the wheel does, a step for each step's
  // height the finger travels: finger up, text down.
  let travelled = 0;  // screen pixels not yet given as a step
  let step = 0;       // the height of a step, once the module has said it
  function useScrollStep(pixels) { step = pixels; }
  function scrollBy(screenPixels) {
    travelled += screenPixels;
    while (step > 0 && Math.abs(travelled) >= step) {
      const up = travelled > 0;
      travelled -= up ? step : -step;
      if (status.state === 'running') queue(EVENT.wheel, up ? 1 : -1);
    }
  }
  let momentum = 0;  // its animation frame
  function stopMomentum() {
    cancelAnimationFrame(momentum);
    momentum = 0;
    travelled = 0;
  }
  function glide(speed) {
    speed = Math.max(-MAX_SPEED, Math.min(MAX_SPEED, speed));
    let last = performance.now();
    const frame = (now) => {
      const ms = Math.min(now - last, 100);
      last = now;
      scrollBy(speed * ms);
      speed *= Math.max(0, 1 - FRICTION * ms);
      momentum = Math.abs(speed) > MIN_SPEED ? requestAnimationFrame(frame) : 0;
    };
    momentum = requestAnimationFrame(frame);
  }

  // The finger on the screen: where it went down, whether it swipes or
  // holds the right button, its long-press timer, and its recent places
  // for the swipe's speed.
  let touch = null;
  canvas.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'touch') {
      move(event);
      return;
    }
    if (!touch || touch.id !== event.pointerId || touch.right) return;
    const dx = event.clientX - touch.x, dy = event.clientY - touch.y;
    if (!touch.swipe && Math.hypot(dx, dy) > SWIPE_SLOP) {
      touch.swipe = true;
      clearTimeout(touch.timer);
    }
    if (!touch.swipe) return;
    if (Math.abs(dy) >= Math.abs(dx)) scrollBy(screenPixelsOf(event.clientY - touch.lastY));
    touch.lastY = event.clientY;
    touch.track.push([event.timeStamp, event.clientY]);
    while (touch.track.length > 2 && event.timeStamp - touch.track[0][0] > 100) touch.track.shift();
  });
  canvas.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    canvas.focus({ preventScroll: true });
    try { canvas.setPointerCapture(event.pointerId); } catch { /* a pointer that is already gone */ }
    if (event.pointerType === 'touch') {
      if (touch) return;
      stopMomentum();
      move(event);
      const t = touch = { id: event.pointerId, right: false, swipe: false, timer: 0, x: event.clientX,
                          y: event.clientY, lastY: event.clientY, track: [[event.timeStamp, event.clientY]] };
      t.timer = setTimeout(() => { t.right = true; queue(EVENT.button, 1, 1); }, LONG_PRESS_MS);
      return;
    }
    move(event);
    if (event.button === 0 || event.button === 2) queue(EVENT.button, event.button === 0 ? 0 : 1, 1);
  });
  function pointerUp(event) {
    if (event.pointerType === 'touch') {
      if (!touch || touch.id !== event.pointerId) return;
      clearTimeout(touch.timer);
      if (touch.right) {
        queue(EVENT.button, 1, 0);
      } else if (touch.swipe) {
        const [[t0, y0]] = touch.track;
        const ms = event.timeStamp - t0;
        if (event.type === 'pointerup' && ms > 0) glide(screenPixelsOf(event.clientY - y0) / ms);
      } else if (event.type === 'pointerup') {
        // A tap: a left click where the finger went down.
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
  function useKeyCodes(codes) { keyCodes = codes; }
  const MODIFIER = { shift: 1, ctrl: 2, alt: 4, meta: 8, capsLock: 16, numLock: 32 };
  function modifiersOf(event) {
    return (event.shiftKey ? MODIFIER.shift : 0) | (event.ctrlKey ? MODIFIER.ctrl : 0) |
           (event.altKey ? MODIFIER.alt : 0) | (event.metaKey ? MODIFIER.meta : 0) |
           (event.getModifierState('CapsLock') ? MODIFIER.capsLock : 0) |
           (event.getModifierState('NumLock') ? MODIFIER.numLock : 0);
  }

  const swallowed = new Set();  // the page's own keys: their releases stay here too
  const pressed = new Set();    // the keys down that the reader has had
  function key(event, down) {
    if (down && !event.repeat) {
      if (event.code === 'F12') {
        swallowed.add(event.code);
        event.preventDefault();
        screen.screenshot();
        return;
      }
      if ((event.code === 'Enter' || event.code === 'NumpadEnter') && event.altKey) {
        swallowed.add(event.code);
        event.preventDefault();
        screen.toggleFullscreen();
        return;
      }
    }
    if (swallowed.has(event.code)) {
      if (!down) swallowed.delete(event.code);
      event.preventDefault();
      return;
    }
    // A key pressed on the screen is released there, wherever the focus went.
    if ((event.target !== canvas && !(pressed.has(event.code) && !down)) || event.code === 'Tab') return;
    const usage = keyCodes?.get(event.code);
    if (usage === undefined || status.state !== 'running') return;
    event.preventDefault();
    if (down) pressed.add(event.code);
    else pressed.delete(event.code);
    queue(EVENT.key, usage, down ? 1 : 0, modifiersOf(event));
  }
  window.addEventListener('keydown', (event) => key(event, true));
  window.addEventListener('keyup', (event) => key(event, false));

  // The reader's Back (or Forward): the keys the page gives them, Alt+Left
  // and Alt+Right, pressed and released.
  function goThroughHistory(forward) {
    const usage = keyCodes?.get(forward ? 'ArrowRight' : 'ArrowLeft');
    if (usage === undefined) return;
    queue(EVENT.key, usage, 1, MODIFIER.alt);
    queue(EVENT.key, usage, 0, MODIFIER.alt);
  }

  // A step of the wheel, up (toward the text's start) or down.
  function wheel(up) {
    if (status.state === 'running') queue(EVENT.wheel, up ? 1 : -1);
  }

  return { useShared, askStop, clear, clickAt, wheel, useKeyCodes, useScrollStep, goThroughHistory };
}
