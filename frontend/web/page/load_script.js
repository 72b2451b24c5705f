// Loads a script of the site's when the page first needs it: a promise of
// its load, rejected when it cannot be loaded.
'use strict';

function folioLoadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.onload = () => resolve();
    script.onerror = () => reject(new Error(`${src} cannot be loaded`));
    script.src = src;
    document.head.appendChild(script);
  });
}
