// The page's input to the reader: the pointer, touch, the wheel and the
// keys, queued here and taken by the module at its frame ends and waits.
// F12 and Alt+Enter are the page's own keys (screenshot, full screen).
'use strict';

function folioInput({ status, screen }) {
  const { WIDTH, HEIGHT, canvas } = screen;
  const LONG_PRESS_MS = 500;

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
  function askStop() { stopAsked = true; }
  // A new run starts with nothing waiting.
  function clear() {
    events.length = 0;
    stopAsked = false;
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
  function useKeyCodes(codes) { keyCodes = codes; }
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
    const usage = keyCodes?.get(event.code);
    if (usage === undefined || status.state !== 'running') return;
    event.preventDefault();
    queue(EVENT.key, usage, down ? 1 : 0, modifiersOf(event));
  }
  window.addEventListener('keydown', (event) => key(event, true));
  window.addEventListener('keyup', (event) => key(event, false));

  return { takeEvent, askStop, clear, useKeyCodes };
}
